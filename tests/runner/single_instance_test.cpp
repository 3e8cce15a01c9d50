// A second instance's hand-over against listeners that the test plays itself, each under an
// instance name of its own: a first instance that is busy for a moment, one that never takes the
// connection, and one that belongs to another user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runner/single_instance.h"

using namespace qorv::runner;
using namespace std::chrono_literals;

namespace {

std::string uniqueName(const char *what) { return "qorv.test." + std::to_string(::getpid()) + "." + what; }

socklen_t address(sockaddr_un &addr, const std::string &name) {
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int listenOn(const std::string &name, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const socklen_t len = address(addr, name);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Fills a backlog-0 listener's queue: one connection the listener has not accepted.
int fillQueue(const std::string &name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const socklen_t len = address(addr, name);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything one accepted connection writes until it closes its end; empty when none comes
// within 3 s.
std::string readAll(int listener) {
    pollfd l{listener, POLLIN, 0};
    if (::poll(&l, 1, 3000) != 1) return {};
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return {};
    std::string got;
    char buffer[4096];
    pollfd p{c, POLLIN, 0};
    while (::poll(&p, 1, 2000) == 1) {
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(c);
    return got;
}

}  // namespace

TEST(SingleInstanceHandOver, AFirstInstanceBusyForAMomentStillGetsTheLink) {
    const std::string name = uniqueName("busy");
    const int listener = listenOn(name, 0);
    ASSERT_GE(listener, 0);
    const int filler = fillQueue(name);
    ASSERT_GE(filler, 0);

    // The first instance is paused for 0.3 s with its queue full, then takes what waits.
    std::string fromFiller, fromSecond;
    std::thread first([&] {
        std::this_thread::sleep_for(300ms);
        ::close(filler);
        fromFiller = readAll(listener);
        fromSecond = readAll(listener);
    });
    const ShowResult result = SingleInstance::sendShow({"qorv://import?token=abcdefghijklmnopq"}, name);
    first.join();
    EXPECT_EQ(result, ShowResult::Delivered);
    EXPECT_EQ(fromSecond, std::string("show\0qorv://import?token=abcdefghijklmnopq", 42));
    ::close(listener);
}

TEST(SingleInstanceHandOver, AFirstInstanceThatNeverAcceptsIsAFailure) {
    const std::string name = uniqueName("stuck");
    const int listener = listenOn(name, 0);
    ASSERT_GE(listener, 0);
    const int filler = fillQueue(name);
    ASSERT_GE(filler, 0);
    EXPECT_EQ(SingleInstance::sendShow({"qorv://x"}, name), ShowResult::Unreachable);
    ::close(filler);
    ::close(listener);

    // Nobody holds the name at all.
    EXPECT_EQ(SingleInstance::sendShow({"qorv://x"}, uniqueName("nobody")), ShowResult::Unreachable);
    EXPECT_STRNE(showFailureText(ShowResult::Unreachable), "");
}

TEST(SingleInstanceHandOver, NothingIsWrittenToAnotherUsersListener) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const std::string name = uniqueName("foreign");
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int listener = listenOn(name, 16);
        if (listener < 0) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        const std::string got = readAll(listener);
        const std::size_t n = got.size();
        (void)!::write(report[1], &n, sizeof n);
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    EXPECT_EQ(SingleInstance::sendShow({"qorv://import?token=abcdefghijklmnopq"}, name), ShowResult::ForeignOwner);
    std::size_t received = 99;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0u);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = showFailureText(ShowResult::ForeignOwner);
    EXPECT_NE(text.find("another user's program holds the instance name"), std::string::npos);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}
