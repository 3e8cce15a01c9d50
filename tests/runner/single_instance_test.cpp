// A second instance's hand-over against listeners that the test plays itself, each under an
// instance name of its own: a first instance that is busy for a moment, one that never takes the
// connection, and one that belongs to another user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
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

// What a first instance does with one connection, for the listeners the tests play.
enum class Serve { Answer, ReadOnly, CloseAtOnce };

// Accepts one connection (none within 3 s gives ""), reads what it writes up to the message's end
// mark or until it closes its end, answers as the runner does when told to, and closes.
std::string serveOne(int listener, Serve how = Serve::Answer) {
    pollfd l{listener, POLLIN, 0};
    if (::poll(&l, 1, 3000) != 1) return {};
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return {};
    std::string got;
    if (how != Serve::CloseAtOnce) {
        const std::string end("\0\xFF", 2);
        char buffer[4096];
        pollfd p{c, POLLIN, 0};
        while (!got.ends_with(end) && ::poll(&p, 1, 2000) == 1) {
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        if (how == Serve::Answer) (void)!::send(c, &kShowAcknowledgement, 1, MSG_NOSIGNAL);
        // Until the second start has gone.
        while (::poll(&p, 1, 2000) == 1 && ::read(c, buffer, sizeof buffer) > 0) {}
    }
    ::close(c);
    return got;
}
std::string readAll(int listener) { return serveOne(listener); }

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
    EXPECT_EQ(fromSecond, std::string("show\0qorv://import?token=abcdefghijklmnopq\0\xFF", 44));
    ::close(listener);
}

TEST(SingleInstanceHandOver, AFirstInstanceBetweenBindAndListenStillGetsTheLink) {
    // Bound but not yet listening: connecting is refused until listen() comes.
    const std::string name = uniqueName("starting");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const socklen_t len = address(addr, name);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), len), 0);
    std::atomic<bool> listening = false;
    std::string got;
    std::thread first([&] {
        std::this_thread::sleep_for(300ms);
        listening = ::listen(fd, 16) == 0;
        got = serveOne(fd);
    });
    const ShowResult result = SingleInstance::sendShow({"qorv://late"}, name);
    first.join();
    ASSERT_TRUE(listening);
    EXPECT_EQ(result, ShowResult::Delivered);
    EXPECT_EQ(got, std::string("show\0qorv://late\0\xFF", 18));
    ::close(fd);
}

TEST(SingleInstanceHandOver, NoAnswerFromTheFirstInstanceIsAFailure) {
    // Each leaves the link unhandled; only the first instance's answer says it was taken.
    struct Case {
        const char *name;
        Serve how;
        bool received;
    } cases[] = {
        {"accepts and closes at once", Serve::CloseAtOnce, false},
        {"reads the whole message but does not answer", Serve::ReadOnly, true},
    };
    for (const Case &c : cases) {
        const std::string name = uniqueName(c.name[0] == 'a' ? "closes" : "silent");
        const int listener = listenOn(name, 16);
        ASSERT_GE(listener, 0);
        std::string got;
        std::thread first([&] { got = serveOne(listener, c.how); });
        EXPECT_EQ(SingleInstance::sendShow({"qorv://import?token=abcdefghijklmnopq"}, name), ShowResult::NoAnswer)
            << c.name;
        first.join();
        EXPECT_EQ(!got.empty(), c.received) << c.name;
        ::close(listener);
    }

    // One that never even reads: the message waits in the socket, unanswered.
    const std::string name = uniqueName("deaf");
    const int listener = listenOn(name, 16);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(SingleInstance::sendShow({"qorv://import?token=abcdefghijklmnopq"}, name), ShowResult::NoAnswer);
    ::close(listener);
    EXPECT_NE(std::string(showFailureText(ShowResult::NoAnswer)).find("did not answer"), std::string::npos);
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
