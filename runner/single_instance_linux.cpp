/*
 * Uses one abstract Unix socket as both the lock and the message channel. acquire() binds and
 * listens, and a start that finds the name taken becomes secondary. sendShow() connects, checks
 * the peer's user, writes the message, closes its writing end and waits for one answering byte.
 * The listening descriptor belongs to the object until takeServerDescriptor() gives it away, after
 * which the destructor has nothing to close.
 */
#include "runner/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

namespace qorv::runner {
namespace {

// In the abstract namespace every byte within the length belongs to the name, so the length must
// end exactly where the name does; passing sizeof addr would mean another name, padded with NULs.
// The 21-byte default name gives 2 + 1 + 21 = 24.
socklen_t abstractAddress(sockaddr_un &addr, std::string_view name = kInstanceName) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // One byte of sun_path goes to the leading NUL; a name longer than the rest is cut.
    const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.data(), n);  // sun_path[0] = 0: abstract namespace
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLOUT, 0};
        // The second applies to each wait and not to the whole message, so a slow reader that
        // keeps taking bytes is not cut off.
        if (::poll(&p, 1, 1000) <= 0) return false;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where SIGPIPE would end the
        // process. A send may take only part of the data, hence the loop.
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

// The one-byte answer, within kShowAnswerLimit.
bool awaitAcknowledgement(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kShowAnswerLimit;
    for (;;) {
        // Computed anew on each pass, so interruptions do not stretch the limit: one after 400 ms
        // leaves 600 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A count of 0 means the peer closed without answering; that and any other byte count as
        // no answer.
        return n == 1 && answer == kShowAcknowledgement;
    }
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
    // The bind is the atomic claim: of two simultaneous starts, the kernel lets one have the name.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        // Only this error proves that another holder exists; the rest are reported as failures.
        if (e == EADDRINUSE) return Result::Secondary;
        error_ = std::string("bind: ") + std::strerror(e);
        return Result::Failed;
    }
    // Up to the backlog, connections wait here before the server accepts any, so an early second
    // start need not fail.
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
    // Forgotten here so that the destructor does not close a descriptor the server now owns.
    handle_ = -1;
    return fd;
}

ShowResult SingleInstance::sendShow(const std::vector<std::string> &arguments, std::string_view name) {
    // Non-blocking, so that connecting to a full queue returns EAGAIN at once and cannot outlast
    // the deadline.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return ShowResult::Failed;
    sockaddr_un addr;
    const socklen_t len = abstractAddress(addr, name);
    // A full queue (EAGAIN) leaves the socket unconnected, and a first instance between bind and
    // listen refuses: either way only trying again helps, until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + kShowConnectLimit;
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0) break;
        const int e = errno;
        if (e != EINTR && e != EAGAIN && e != ECONNREFUSED) {
            ::close(fd);
            return ShowResult::Unreachable;
        }
        // Checked after an attempt, so at least one is always made.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return ShowResult::Unreachable;
        }
        // The pause keeps the retries to roughly a hundred within the one-second limit; an
        // interrupted call is repeated at once.
        if (e != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nothing, not even the message's first byte, goes to another user's listener (on the
    // connecting side SO_PEERCRED names whoever called listen()).
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        return ShowResult::ForeignOwner;
    }
    const std::string message = encodeShowMessage(arguments);
    const bool written = writeAll(fd, message.data(), message.size());
    ::shutdown(fd, SHUT_WR);
    // Only the first instance's answer says it read the message: a listener that died, closed or
    // never reads leaves the link unhandled, and the user must hear of it.
    const bool answered = written && awaitAcknowledgement(fd);
    ::close(fd);
    // A message that could not be written whole is also reported as NoAnswer.
    return answered ? ShowResult::Delivered : ShowResult::NoAnswer;
}

bool SingleInstance::peerIsSameUser(std::intptr_t socketDescriptor) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // A peer whose user cannot be read counts as another user's, so nothing is sent to it.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return len == sizeof cred && cred.uid == ::geteuid();
}

}  // namespace qorv::runner
