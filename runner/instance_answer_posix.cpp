#include "runner/instance_answer.h"

#include <chrono>
#include <utility>

#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/log.h"
#include "runner/single_instance.h"

namespace qorv::runner {
namespace {

// How often the answer is looked at: often while the second start waits for it (it reads it as
// soon as it comes), less often once it has held it for longer than it waits when it runs (it is
// stopped or starved; its link arrives a moment after it reads).
constexpr std::chrono::milliseconds kAnswerCheckInterval{5};
constexpr std::chrono::milliseconds kHeldAnswerCheckInterval{100};

// Owns the connection's descriptor while the answer is watched. The second start shuts its
// writing end after its message, so the end of our reading stream says nothing; what tells is our
// side's send queue: the byte leaves it when the peer reads it, and also when the peer closes
// without reading it, which the kernel marks as a reset first (SO_ERROR ECONNRESET). While the
// byte is in the queue the peer holds the connection, however long: it may still read it.
class AnswerWatch final : public QObject {
public:
    AnswerWatch(int fd, QObject *owner, std::function<void(bool)> done) : QObject(owner), fd_(fd), done_(std::move(done)) {
        connect(&check_, &QTimer::timeout, this, &AnswerWatch::look);
        check_.start(kAnswerCheckInterval);
        QTimer::singleShot(kShowAnswerLimit, this, [this] { check_.setInterval(kHeldAnswerCheckInterval); });
    }
    ~AnswerWatch() override {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void look() {
        if (!done_) return;
        int unsent = 0;
        if (::ioctl(fd_, SIOCOUTQ, &unsent) != 0) {
            // Nothing can be told any more; what cannot be shown to be read was not taken.
            QORV_WARN() << "single-instance answer: the send queue cannot be read";
            return finish(false);
        }
        if (unsent > 0) return;
        // Read only after the queue: the reset is marked before the closing peer drops the byte.
        int error = 0;
        socklen_t size = sizeof error;
        const bool reset = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
        finish(!reset);
    }
    void finish(bool taken) {
        check_.stop();
        ::close(std::exchange(fd_, -1));
        deleteLater();
        std::exchange(done_, nullptr)(taken);
    }

    int fd_;
    std::function<void(bool)> done_;
    QTimer check_;
};

}  // namespace

bool showSenderWaits(QLocalSocket *socket) {
    if (socket->state() != QLocalSocket::ConnectedState) return false;
    // A peer that closed its end hangs up ours; one that only shut its writing end does not.
    pollfd p{static_cast<int>(socket->socketDescriptor()), 0, 0};
    ::poll(&p, 1, 0);
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void answerShowMessage(QLocalSocket *socket, QObject *owner, std::function<void(bool taken)> done) {
    // A descriptor of our own, watched without reading: the socket's own reading would take a
    // reset (an answer left unread) for a plain end of stream.
    const int fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    socket->abort();
    socket->deleteLater();
    if (fd < 0) {
        done(false);
        return;
    }
    // One byte into a socket that holds nothing of ours: it fits, or the peer is gone.
    if (::send(fd, &kShowAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        ::close(fd);
        done(false);
        return;
    }
    new AnswerWatch(fd, owner, std::move(done));
}

}  // namespace qorv::runner
