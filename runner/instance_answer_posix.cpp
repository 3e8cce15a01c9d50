#include "runner/instance_answer.h"

#include <utility>

#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runner/single_instance.h"

namespace qorv::runner {
namespace {

// How often the answer is looked at: the second start reads it as soon as it comes.
constexpr std::chrono::milliseconds kAnswerCheckInterval{5};

// Owns the connection's descriptor while the answer is watched. The second start shuts its
// writing end after its message, so the end of our reading stream says nothing; what tells is our
// side's send queue: the byte leaves it when the peer reads it, and also when the peer closes
// without reading it, which the kernel marks as a reset first (SO_ERROR ECONNRESET).
class AnswerWatch final : public QObject {
public:
    AnswerWatch(int fd, QObject *owner, std::function<void(bool)> done) : QObject(owner), fd_(fd), done_(std::move(done)) {
        connect(&check_, &QTimer::timeout, this, [this] { look(false); });
        check_.start(kAnswerCheckInterval);
        // Past the limit the peer has neither read it nor gone.
        QTimer::singleShot(kShowAnswerWatchLimit, this, [this] { look(true); });
    }
    ~AnswerWatch() override {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void look(bool last) {
        if (!done_) return;
        int unsent = -1;
        const bool left = ::ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent == 0;
        if (!left && !last) return;
        // Read only after the queue: the reset is marked before the closing peer drops the byte.
        int error = 0;
        socklen_t size = sizeof error;
        const bool reset = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
        check_.stop();
        ::close(std::exchange(fd_, -1));
        deleteLater();
        std::exchange(done_, nullptr)(left && !reset);
    }

    int fd_;
    std::function<void(bool)> done_;
    QTimer check_;
};

}  // namespace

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
