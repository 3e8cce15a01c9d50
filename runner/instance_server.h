#pragma once
// The first instance's end of the single-instance socket: reads "show" messages from later
// starts. A message counts only when it comes from the same user, fits kMaxShowMessageBytes and
// arrives whole within one second; anything else is dropped without a word. The arguments are
// untrusted text.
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

// "show" followed by NUL-separated arguments; invalid UTF-8 in an argument gives "" there.
std::optional<QStringList> parseShowMessage(const QByteArray &message);

class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    // A listening socket descriptor, or -1 to listen on the name.
    bool listen(std::intptr_t descriptor, const QString &name);

signals:
    void showRequested(QStringList arguments);

private:
    void accept();

    QLocalServer server_;
    int pending_ = 0;
};

}  // namespace qorv::runner
