#include "runner/single_instance.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

namespace qorv::runner {
namespace {

socklen_t abstractAddress(sockaddr_un &addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t n = std::strlen(kInstanceName);
    std::memcpy(addr.sun_path + 1, kInstanceName, n);  // sun_path[0] = 0: abstract namespace
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

SingleInstance::Result SingleInstance::acquire() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return Result::Failed;
    }
    sockaddr_un addr;
    const socklen_t len = abstractAddress(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EADDRINUSE) return Result::Secondary;
        error_ = std::string("bind: ") + std::strerror(e);
        return Result::Failed;
    }
    if (::listen(fd, 16) != 0) {
        error_ = std::string("listen: ") + std::strerror(errno);
        ::close(fd);
        return Result::Failed;
    }
    handle_ = fd;
    return Result::Primary;
}

std::intptr_t SingleInstance::takeServerDescriptor() {
    const std::intptr_t fd = handle_;
    handle_ = -1;
    return fd;
}

bool SingleInstance::sendShow(const std::vector<std::string> &arguments) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    const socklen_t len = abstractAddress(addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0;
    if (!ok && errno == EAGAIN) {
        // The first instance's backlog is full: give it a moment.
        pollfd p{fd, POLLOUT, 0};
        ok = ::poll(&p, 1, 1000) == 1;
    }
    if (ok) {
        const std::string message = encodeShowMessage(arguments);
        ok = writeAll(fd, message.data(), message.size());
        ::shutdown(fd, SHUT_WR);
        // Wait (briefly) for the first instance to take it, so the popup comes up before we exit.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
    ::close(fd);
    return ok;
}

bool SingleInstance::peerIsSameUser(std::intptr_t socketDescriptor) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return len == sizeof cred && cred.uid == ::geteuid();
}

}  // namespace qorv::runner
