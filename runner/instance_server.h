#pragma once
// The first instance's end of the single-instance socket: reads "show" messages from later
// starts. A message counts only when it comes from the same user, fits kMaxShowMessageBytes and
// arrives whole (up to its end mark, or the end of the stream) within one second. A message with
// its end mark is answered with the acknowledgement byte only when its start still waits and the
// inbox has room for it, and goes into the inbox only once the second start has taken that answer
// (it exits 0 then, and 1 otherwise), however long that takes. One that ended with the stream
// comes from an earlier version's start, which waits for no answer: it goes into the inbox when
// there is room. Anything else is dropped unanswered.
// The arguments are untrusted text. It may live on a thread of its own (with an event loop).
#include <chrono>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace qorv::runner {

inline constexpr std::chrono::milliseconds kShowReadLimit{1000};
inline constexpr int kMaxPendingShowConnections = 8;

// "show" followed by NUL-separated arguments and the optional end mark; invalid UTF-8 in an
// argument gives "" there.
std::optional<QStringList> parseShowMessage(const QByteArray &message);
// The buffer holds a message up to its end mark.
bool showMessageEnded(const QByteArray &buffer);

class ShowInbox;

class InstanceServer : public QObject {
    Q_OBJECT
public:
    // `inbox` outlives the server.
    explicit InstanceServer(ShowInbox &inbox, QObject *parent = nullptr);
    ~InstanceServer() override;

    // A listening socket descriptor, or -1 to listen on the name.
    bool listen(std::intptr_t descriptor, const QString &name);

private:
    void accept();

    ShowInbox &inbox_;
    QLocalServer server_;
    int pending_ = 0;
};

}  // namespace qorv::runner
