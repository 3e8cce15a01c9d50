// A second instance's hand-over against listeners that the test plays itself, each under an
// instance name of its own: a first instance that is busy for a moment, one that never takes the
// connection, and one that belongs to another user. Then the first instance's real server against
// second starts, real and played: what it answers is what reaches the window, once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QThread>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "runner/instance_server.h"
#include "runner/link_channel.h"
#include "runner/show_inbox.h"
#include "runner/single_instance.h"
#include "support/needs_root.h"
#include "support/run_task.h"

using namespace qorv::runner;
namespace engine = qorv::engine;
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
enum class Serve { Answer, ReadOnly, CloseAtOnce, WrongByte };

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
        if (how == Serve::WrongByte) (void)!::send(c, "\x15", 1, MSG_NOSIGNAL);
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
        {"reads the whole message and answers another byte", Serve::WrongByte, true},
    };
    for (const Case &c : cases) {
        const std::string name = uniqueName(c.how == Serve::CloseAtOnce ? "closes" : c.how == Serve::ReadOnly ? "silent" : "wrong");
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

// The rule of the tests that need root or a second user (support/needs_root.h), of which the
// next one is the first here: in the root run of the suites a missing privilege fails them.
TEST(PrivilegedTests, InTheRootRunAMissingPrivilegeFailsInsteadOfSkipping) {
    const QByteArray before = qgetenv("QORV_TEST_ROOT_RUN");
    const bool was = qEnvironmentVariableIsSet("QORV_TEST_ROOT_RUN");
    qputenv("QORV_TEST_ROOT_RUN", "1");
    EXPECT_FATAL_FAILURE(QORV_NEEDS_PRIVILEGE(false, "no second user here"), "no second user here");
    EXPECT_NONFATAL_FAILURE(qorv::test::privilegeMissing("no second user here"), "no second user here");
    if (was)
        qputenv("QORV_TEST_ROOT_RUN", before);
    else
        qunsetenv("QORV_TEST_ROOT_RUN");
}

TEST(SingleInstanceHandOver, NothingIsWrittenToAnotherUsersListener) {
    QORV_NEEDS_PRIVILEGE(qorv::test::canBecomeAnotherUser(), "needs root to listen as another user");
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
    // Only the child writes: a child that dies early ends these reads instead of blocking them.
    ::close(ready[1]);
    ::close(report[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not come up";
    EXPECT_EQ(SingleInstance::sendShow({"qorv://import?token=abcdefghijklmnopq"}, name), ShowResult::ForeignOwner);
    std::size_t received = 99;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0u);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = showFailureText(ShowResult::ForeignOwner);
    EXPECT_NE(text.find("another user's program holds the instance name"), std::string::npos);
    for (int fd : {ready[0], report[0]}) ::close(fd);
}

namespace {

// The first instance's server on a thread of its own, as the program runs it, listening on a
// name of the test's; what reaches the window comes to `received` once receive() was called.
struct FirstInstance {
    std::string name;
    ShowInbox inbox;
    QThread thread;
    InstanceServer *server = new InstanceServer(inbox);
    QObject window;
    std::vector<QStringList> received;

    explicit FirstInstance(const char *what) : name(uniqueName(what)) {
        const int fd = listenOn(name, 16);
        server->moveToThread(&thread);
        thread.start();
        bool listening = false;
        QMetaObject::invokeMethod(server, [&] { listening = server->listen(fd, {}); }, Qt::BlockingQueuedConnection);
        EXPECT_TRUE(listening);
    }
    ~FirstInstance() {
        inbox.close();
        QMetaObject::invokeMethod(server, [s = server] { delete s; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void receive() {
        inbox.setReceiver(&window, [this](const QStringList &arguments) { received.push_back(arguments); });
    }
    // Lets queued hand-overs reach the window.
    void settle() { QTest::qWait(50); }
    ShowResult show(std::vector<std::string> arguments) { return SingleInstance::sendShow(arguments, name); }

    int connectRaw() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr;
        const socklen_t len = address(addr, name);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), len), 0);
        return fd;
    }
};

void sendRaw(int fd, std::string_view bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
// The answer byte, or -1 when none came within `ms`.
int answerWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, ms) != 1 || ::recv(fd, &c, 1, 0) != 1) return -1;
    return static_cast<unsigned char>(c);
}

}  // namespace

TEST(InstanceServer, AnAnsweredHandOverWaitsForTheWindowAndArrivesOnceWhileItIsThere) {
    FirstInstance first("early");
    // The window is not there yet (the first instance is still loading): answered all the same.
    EXPECT_EQ(first.show({"qorv://import?token=abcdefghijklmnopq", "--verbose"}), ShowResult::Delivered);
    EXPECT_EQ(first.show({}), ShowResult::Delivered);
    first.settle();
    EXPECT_TRUE(first.received.empty());

    first.receive();
    ASSERT_TRUE(qorv::test::waitUntil([&] { return first.received.size() == 2; }, 5s));
    EXPECT_EQ(first.received[0], (QStringList{"qorv://import?token=abcdefghijklmnopq", "--verbose"}));
    EXPECT_EQ(first.received[1], QStringList{});
    // The link waits for the app; the message without one no longer takes a place.
    EXPECT_EQ(first.inbox.taken(), 1u);

    EXPECT_EQ(first.show({"qorv://later"}), ShowResult::Delivered);
    ASSERT_TRUE(qorv::test::waitUntil([&] { return first.received.size() == 3; }, 5s));
    first.settle();
    EXPECT_EQ(first.received.size(), 3u);
    EXPECT_EQ(first.received[2], QStringList{"qorv://later"});

    // The window is going: nothing more is answered that it could not receive.
    first.inbox.close();
    EXPECT_EQ(first.show({"qorv://too-late"}), ShowResult::NoAnswer);
}

TEST(InstanceServer, PastTheWaitingBoundASecondStartIsNotAnswered) {
    FirstInstance first("bound");
    for (std::size_t i = 0; i < kMaxWaitingLinks; ++i)
        ASSERT_EQ(first.show({"qorv://link/" + std::to_string(i)}), ShowResult::Delivered) << i;
    // Every place is taken: no answer rather than a link that would be dropped.
    EXPECT_EQ(first.show({"qorv://one-too-many"}), ShowResult::NoAnswer);
    EXPECT_EQ(first.show({}), ShowResult::NoAnswer);

    // The app takes one: room for one link, not for two.
    first.inbox.linkDelivered();
    EXPECT_EQ(first.show({"qorv://a", "qorv://b"}), ShowResult::NoAnswer);
    EXPECT_EQ(first.show({"qorv://a"}), ShowResult::Delivered);

    first.receive();
    ASSERT_TRUE(qorv::test::waitUntil([&] { return first.received.size() == kMaxWaitingLinks + 1; }, 5s));
    first.settle();
    EXPECT_EQ(first.received.size(), kMaxWaitingLinks + 1);
    EXPECT_EQ(first.received.back(), QStringList{"qorv://a"});
}

TEST(InstanceServer, OnlyAnAnswerTheSecondStartTookCounts) {
    const std::string message("show\0qorv://x\0\xFF", 15);
    // A start that sent its message and waits for the answer, which it has in its socket now.
    const auto sendAndAwait = [&](int fd) {
        sendRaw(fd, message);
        ::shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 3000), 1);
    };
    struct Case {
        const char *name;
        std::function<void(FirstInstance &first, int &fd)> play;
        bool taken;
    } cases[] = {
        // It gave up before the answer came: writing the answer fails.
        {"gone before the answer", [&](FirstInstance &, int &fd) { sendRaw(fd, message); }, false},
        // Its whole message was there, but so was its close, when the server came to it.
        {"gone before the server looked",
         [&](FirstInstance &first, int &fd) {
             // Its thread is held while the start writes and goes.
             auto held = std::make_shared<std::atomic<int>>(0);
             QMetaObject::invokeMethod(first.server, [held] {
                 *held = 1;
                 while (*held == 1) std::this_thread::sleep_for(1ms);
             });
             while (*held == 0) std::this_thread::sleep_for(1ms);
             sendRaw(fd, message);
             ::shutdown(fd, SHUT_WR);
             ::close(std::exchange(fd, -1));
             *held = 2;
         },
         false},
        // It gave up with the answer in its socket, unread.
        {"gone with the answer unread", [&](FirstInstance &, int &fd) { sendAndAwait(fd); }, false},
        {"held the answer unread for a while, then gone",
         [&](FirstInstance &, int &fd) {
             sendAndAwait(fd);
             std::this_thread::sleep_for(100ms);
         },
         false},
        {"read the answer, then closed",
         [&](FirstInstance &, int &fd) {
             sendAndAwait(fd);
             EXPECT_EQ(answerWithin(fd, 0), 0x06);
         },
         true},
        // Stopped after sending (Ctrl-Z, a frozen process) and continued long after: it reads the
        // answer then, and exits 0.
        {"held the answer unread for long, then read it",
         [&](FirstInstance &, int &fd) {
             sendAndAwait(fd);
             std::this_thread::sleep_for(6s);
             EXPECT_EQ(answerWithin(fd, 0), 0x06);
         },
         true},
        // An earlier version's start: no end mark, the message ends with the stream, no answer read.
        {"older start, message ended by the stream",
         [&](FirstInstance &, int &fd) { sendRaw(fd, std::string("show\0qorv://x", 13)); }, true},
    };
    for (const Case &c : cases) {
        FirstInstance first("taken");
        first.receive();
        int fd = first.connectRaw();
        c.play(first, fd);
        if (fd >= 0) ::close(fd);
        // A real start after it, so that the server has finished with the one played.
        ASSERT_EQ(first.show({"qorv://after"}), ShowResult::Delivered) << c.name;
        const auto count = [&](const QString &link) { return std::count(first.received.begin(), first.received.end(), QStringList{link}); };
        ASSERT_TRUE(qorv::test::waitUntil([&] { return count("qorv://after") == 1 && count("qorv://x") == (c.taken ? 1 : 0); }, 5s))
            << c.name;
        // Long enough for a wrong answer of the watch, which looks every few milliseconds now.
        QTest::qWait(200);
        EXPECT_EQ(count("qorv://x"), c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(first.received.size(), c.taken ? 2u : 1u) << c.name;
        // A message not taken gave its place back.
        EXPECT_EQ(first.inbox.taken(), c.taken ? 2u : 1u) << c.name;
    }
}

TEST(InstanceServer, AMessageInPiecesIsAnsweredOnlyWhenItsEndCame) {
    FirstInstance first("pieces");
    first.receive();
    const int fd = first.connectRaw();
    sendRaw(fd, std::string("show\0qorv://pie", 15));
    EXPECT_EQ(answerWithin(fd, 300), -1) << "answered a message cut short";
    sendRaw(fd, std::string("ces\0\xFF", 5));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(answerWithin(fd, 3000), 0x06);
    ::close(fd);
    ASSERT_TRUE(qorv::test::waitUntil([&] { return !first.received.empty(); }, 5s));
    first.settle();
    EXPECT_EQ(first.received, std::vector<QStringList>{QStringList{"qorv://pieces"}});
}

TEST(LinkChannel, HandedOverLinksGiveTheirPlacesBackWhenTheAppHasThem) {
    engine::MessageTransport transport;
    ShowInbox inbox;
    LinkChannel links(transport.nativeMessenger(), [&] { inbox.linkDelivered(); });
    ASSERT_TRUE(inbox.reserve({"qorv://one", "qorv://two"}));
    links.deliver("qorv://one");
    links.deliver("qorv://two");
    EXPECT_EQ(inbox.taken(), 2u) << "the app does not listen yet";

    engine::EventChannel app(transport.appMessenger(), kLinksChannel);
    std::vector<std::string> got;
    engine::EventSubscription subscription = app.receiveBroadcastStream().listen([&](const engine::EncodableValue &event) {
        if (const auto *text = event.getIf<std::string>()) got.push_back(*text);
    });
    ASSERT_TRUE(qorv::test::waitUntil([&] { return got.size() == 2; }, 5s));
    EXPECT_EQ(got, (std::vector<std::string>{"qorv://one", "qorv://two"}));
    EXPECT_EQ(inbox.taken(), 0u);
}
