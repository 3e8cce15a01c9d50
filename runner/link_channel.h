#pragma once
// Deep links handed over by later starts reach the app as events of "vexil.client/links" (the
// app's incoming-link stream listens there; the launch link itself comes with the arguments).
// Links that arrive before the app listens wait, a few at most, and are sent on "listen";
// `delivered` hears of each link that reached the app or was dropped (the oldest, past the bound).
#include <deque>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/event_channel.h"

namespace qorv::runner {

inline constexpr const char *kLinksChannel = "vexil.client/links";
inline constexpr std::size_t kMaxWaitingLinks = 16;

// The arguments that are links of the app's own scheme ("qorv:", any letter case).
QStringList forwardedLinks(const QStringList &arguments);

class LinkChannel {
public:
    explicit LinkChannel(engine::BinaryMessenger messenger, std::function<void()> delivered = {});
    ~LinkChannel();
    void deliver(const QString &link);

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
    engine::EventChannel channel_;
};

}  // namespace qorv::runner
