#include "core_plugin/service_connection.h"
#include "core_plugin/plugin_error.h"

#if !defined(__linux__)
#error "the peer credential check is written for Linux (SO_PEERCRED)"
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace qorv::plugin {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left, rounded up so that a few microseconds do not turn into "no time at all".
int millisecondsLeft(ServiceDeadline deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool setSendTimeout(int fd, ServiceDeadline until) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
    // A zero timeout means "block forever" to the kernel.
    if (left.count() <= 0) return false;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Waits until the descriptor is ready for `events` or the deadline passes (false).
bool waitReady(int fd, short events, ServiceDeadline deadline) {
    for (;;) {
        const int ms = millisecondsLeft(deadline);
        if (ms == 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, ms);
        if (r > 0) return true;  // readiness, hang-up or error: the next call reports which
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

ServiceConnection::ServiceConnection(const ServiceTarget &target, ServiceDeadline deadline)
    : deadline_(deadline) {
    // The compiled-in path is a file in a root-owned directory; the abstract namespace (a leading
    // zero byte) could be taken by anyone, so a path with a zero byte is never used.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (target.endpoint.empty() || target.endpoint.size() >= sizeof addr.sun_path ||
        target.endpoint.find('\0') != std::string::npos)
        throw ServiceUnavailable();
    std::memcpy(addr.sun_path, target.endpoint.data(), target.endpoint.size());

    // Not inherited by the programs that the client starts (installers, hand-off scripts).
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) throw ServiceUnavailable();

    // A blocking connect waits while the listener's backlog is full; SO_SNDTIMEO bounds that wait
    // (EAGAIN when it runs out). Absent or refused endpoints fail at once.
    const ServiceDeadline connectUntil = std::min(deadline, Clock::now() + target.connectLimit);
    for (;;) {
        if (!setSendTimeout(fd.get(), connectUntil)) throw ServiceUnavailable();
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) break;
        if (errno == EISCONN) break;
        if (errno != EINTR) throw ServiceUnavailable();
    }

    // The trust check: the credentials of the process that called listen() on the endpoint.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.pid <= 0)
        fail("untrusted service");
    if (cred.uid != target.expectedUid) fail("service must run as LocalSystem");

    // From here on every wait goes through poll() against the exchange's deadline.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) fail("IPC write");
    handle_ = fd.release();
}

ServiceConnection::~ServiceConnection() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void ServiceConnection::writeAll(const char *data, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        // The deadline covers the whole exchange, also a peer that takes the bytes slowly.
        if (millisecondsLeft(deadline_) == 0) fail("IPC write");
        // MSG_NOSIGNAL: a service that has gone away must not kill the client with SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLOUT, deadline_)) fail("IPC write");
            continue;
        }
        fail("IPC write");
    }
}

void ServiceConnection::readExact(char *data, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        if (millisecondsLeft(deadline_) == 0) fail("IPC read");
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLIN, deadline_)) fail("IPC read");
            continue;
        }
        fail("IPC read");  // the end of the stream, or an error
    }
}

}  // namespace qorv::plugin
