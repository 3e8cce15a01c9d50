// The real program as a process, with the stub application in its data folder. Runs inside its
// own network namespace (see isolated.sh), so its single-instance name meets no other runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runner/link_channel.h"
#include "runner/single_instance.h"
#include "support/needs_root.h"
#include "support/run_task.h"

using namespace qorv;
using namespace std::chrono_literals;

namespace {

QProcessEnvironment offscreenEnvironment(const QString &stubDir = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!stubDir.isEmpty()) env.insert(QStringLiteral("QORV_STUB_DIR"), stubDir);
    return env;
}

// A program folder: the program, the plug-in and a data folder, each optional.
struct ProgramDir {
    QTemporaryDir dir;
    QString program() const { return dir.path() + QStringLiteral("/qorv_client"); }
    QString events() const { return dir.path() + QStringLiteral("/events"); }

    explicit ProgramDir(bool withData = true, bool withApp = true, bool withPlugin = true) {
        QFile::copy(QStringLiteral(RUNNER_PROGRAM), program());
        QFile(program()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (withPlugin) QFile::copy(QStringLiteral(CORE_PLUGIN), dir.path() + QStringLiteral("/libqorv_core_plugin.so"));
        if (withData) QDir(dir.path()).mkdir(QStringLiteral("data"));
        if (withData && withApp) QFile::copy(QStringLiteral(STUB_APP), dir.path() + QStringLiteral("/data/libapp.so"));
    }

    std::unique_ptr<QProcess> start(QStringList args = {}, const QString &cwd = {}) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(offscreenEnvironment(dir.path()));
        p->setWorkingDirectory(cwd.isEmpty() ? QDir::tempPath() : cwd);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program(), args);
        p->waitForStarted();
        return p;
    }

    // The core plug-in is a stand-in whose loading takes `ms`: the first instance holds the
    // instance name and serves it while it still loads.
    void slowPlugin(int ms) const {
        const QString plugin = dir.path() + QStringLiteral("/libqorv_core_plugin.so");
        QFile::remove(plugin);
        QFile::copy(QStringLiteral(SLOW_PLUGIN), plugin);
        QFile delay(dir.path() + QStringLiteral("/plugin-delay"));
        delay.open(QIODevice::WriteOnly);
        delay.write(QByteArray::number(ms));
    }

    QStringList eventLines() const {
        QFile f(events());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    int count(const QString &prefix) const {
        int n = 0;
        for (const QString &l : eventLines()) n += l.startsWith(prefix);
        return n;
    }
    bool waitFor(const QString &prefix, int times = 1, std::chrono::milliseconds limit = 15s) const {
        return test::waitUntil([&] { return count(prefix) >= times; }, limit);
    }
    void command(const QString &line) const {
        QFile f(dir.path() + QStringLiteral("/commands"));
        f.open(QIODevice::Append);
        f.write((line + u'\n').toUtf8());
    }
};

int finish(QProcess &p, int ms = 15000) {
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// Connects to the first instance's socket and writes `bytes` as it is told.
int connectRaw() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = runner::kInstanceName;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), offsetof(sockaddr_un, sun_path) + 1 + name.size()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A process's command line as any local user reads it ("" once it has ended).
std::string commandLineOf(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds the instance name as a first instance would, without being one.
int listenOnInstanceName() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = runner::kInstanceName;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), offsetof(sockaddr_un, sun_path) + 1 + name.size()) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The first instance holds the instance name, seen without connecting to it.
bool instanceNameHeld() {
    std::ifstream in("/proc/net/unix");
    const std::string name = std::string(" @") + runner::kInstanceName;
    for (std::string line; std::getline(in, line);)
        if (line.ends_with(name)) return true;
    return false;
}

const QString kSecretLink = QStringLiteral("qorv://import?url=https%3A%2F%2Fexample.test%2Fsub%2Fsecret-token");

// The system call a process is blocked in, or -1 while it runs (or has gone).
long blockedSyscall(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    in >> first;
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(first);
}

// A second start blocks in poll() only while it waits for the first instance's answer, after its
// message went out whole.
bool waitsForTheAnswer(qint64 pid) {
    const long call = blockedSyscall(pid);
#ifdef SYS_poll
    if (call == SYS_poll) return true;
#endif
    return call == SYS_ppoll;
}

// The state letter of /proc/<pid>/stat ('T' stopped, 'Z' gone but not reaped), or 0.
char processState(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat(std::istreambuf_iterator<char>(in), {});
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '\0';
}

}  // namespace

TEST(RunnerProcess, AFirstStartKeepsItsLinkOutOfItsCommandLine) {
    ProgramDir d;
    auto first = d.start({QStringLiteral("--first"), kSecretLink});
    ASSERT_TRUE(d.waitFor(QStringLiteral("started")));
    EXPECT_EQ(d.count(QStringLiteral("started args=--first|") + kSecretLink), 1) << "the app still gets the link";
    const std::string cmdline = commandLineOf(first->processId());
    EXPECT_NE(cmdline.find("qorv_client"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find("--first"), std::string::npos) << "other arguments stay";
    EXPECT_EQ(cmdline.find("secret-token"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("qorv:"), std::string::npos) << cmdline;
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, ASecondStartHidesItsLinkAndSaysSoWhenTheFirstDoesNotAnswer) {
    // The test holds the instance name and plays the first instance.
    struct Case {
        const char *name;
        bool read, answer;
        int exitCode;
    } cases[] = {
        {"answers", true, true, 0},
        {"reads but does not answer", true, false, 1},
        {"accepts and closes at once", false, false, 1},
    };
    for (const Case &c : cases) {
        const int listener = listenOnInstanceName();
        ASSERT_GE(listener, 0) << c.name;
        ProgramDir d;
        QProcess second;
        second.setProcessEnvironment(offscreenEnvironment(d.dir.path()));
        second.start(d.program(), {kSecretLink});
        ASSERT_TRUE(second.waitForStarted());

        pollfd l{listener, POLLIN, 0};
        ASSERT_EQ(::poll(&l, 1, 15000), 1) << c.name;
        const int conn = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(conn, 0);
        // It connects only after wiping its command line, and is still running now.
        const std::string cmdline = commandLineOf(second.processId());
        EXPECT_NE(cmdline.find("qorv_client"), std::string::npos) << c.name << ": " << cmdline;
        EXPECT_EQ(cmdline.find("secret-token"), std::string::npos) << c.name << ": " << cmdline;
        std::string got;
        if (c.read) {
            char buffer[4096];
            pollfd p{conn, POLLIN, 0};
            while (!got.ends_with(std::string("\0\xFF", 2)) && ::poll(&p, 1, 5000) == 1) {
                const ssize_t n = ::read(conn, buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            EXPECT_NE(got.find("secret-token"), std::string::npos) << c.name << ": the link itself is handed over";
        }
        if (c.answer) (void)!::send(conn, &runner::kShowAcknowledgement, 1, MSG_NOSIGNAL);
        if (!c.read) ::close(conn);

        EXPECT_EQ(finish(second), c.exitCode) << c.name;
        if (c.read) ::close(conn);
        ::close(listener);
        const QString err = QString::fromUtf8(second.readAllStandardError());
        EXPECT_EQ(err.contains(QStringLiteral("did not answer")), c.exitCode != 0) << c.name << ": " << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("secret-token"))) << c.name;
    }
}

TEST(RunnerProcess, AFirstInstanceStoppedThenKilledLeavesTheSecondStartSayingSo) {
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));
    ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);

    QProcess second;
    second.setProcessEnvironment(offscreenEnvironment(d.dir.path()));
    second.start(d.program(), {kSecretLink});
    EXPECT_EQ(finish(second), 1) << "the stopped first instance never read the link";
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("did not answer"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("secret-token")));

    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    finish(*first);
    EXPECT_EQ(d.count(QStringLiteral("link ")), 0);
    // Starting again, as the message asks, finds no instance in the way.
    auto again = d.start({kSecretLink});
    ASSERT_TRUE(d.waitFor(QStringLiteral("started"), 2));
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*again), 0);
}

TEST(RunnerProcess, AFirstInstanceStoppedThenContinuedDoesNotTakeTheLinkItsStartGaveUpOn) {
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));
    ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);
    auto second = d.start({QStringLiteral("qorv://given-up")});
    EXPECT_EQ(finish(*second), 1);
    ::kill(static_cast<pid_t>(first->processId()), SIGCONT);

    // Its user was told to try again: this start's link is the one that arrives, once.
    auto retry = d.start({QStringLiteral("qorv://retried")});
    EXPECT_EQ(finish(*retry), 0);
    ASSERT_TRUE(d.waitFor(QStringLiteral("link qorv://retried")));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(d.eventLines().filter(QStringLiteral("link ")).join(u'|').toStdString(), "link qorv://retried");

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, AStartStoppedAfterSendingHasItsLinkTakenExactlyWhenItReadsTheAnswer) {
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));
    const auto firstPid = static_cast<pid_t>(first->processId());
    // Continued long after the answer came (past the time a first instance once watched an
    // unread answer), it reads the answer then: exit 0, and its link arrives. Killed instead, it
    // never read it: its link does not arrive.
    struct Case {
        const char *name;
        bool continued;
    } cases[] = {{"continued after 6 s", true}, {"killed", false}};
    int n = 0;
    for (const Case &c : cases) {
        bool held = false;
        // A loaded machine may let a start give up before it was caught waiting: then it tried
        // again, as its user would.
        for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            const QString link = QStringLiteral("qorv://stopped/%1").arg(n++);
            // The first instance is stopped for a moment, so that the start waits for the answer.
            ::kill(firstPid, SIGSTOP);
            auto second = d.start({link});
            const auto pid = static_cast<pid_t>(second->processId());
            held = test::waitUntil([&] { return waitsForTheAnswer(pid) || second->state() == QProcess::NotRunning; }, 10s) &&
                   waitsForTheAnswer(pid) && ::kill(pid, SIGSTOP) == 0 &&
                   test::waitUntil([&] { return processState(pid) == 'T' || processState(pid) == 'Z'; }, 5s) &&
                   processState(pid) == 'T';
            ::kill(firstPid, SIGCONT);
            if (!held) {
                ::kill(pid, SIGCONT);
                const int code = finish(*second);
                std::this_thread::sleep_for(300ms);
                EXPECT_EQ(d.count(QStringLiteral("link ") + link), code == 0 ? 1 : 0) << c.name << " exited " << code;
                continue;
            }
            // The first instance answers now, into a start that is stopped.
            std::this_thread::sleep_for(c.continued ? 6s : 300ms);
            if (c.continued) {
                ::kill(pid, SIGCONT);
                EXPECT_EQ(finish(*second), 0) << c.name;
                EXPECT_TRUE(d.waitFor(QStringLiteral("link ") + link)) << c.name;
            } else {
                ::kill(pid, SIGKILL);
                EXPECT_EQ(finish(*second), -2) << c.name;
            }
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(d.count(QStringLiteral("link ") + link), c.continued ? 1 : 0) << c.name;
        }
        EXPECT_TRUE(held) << c.name << ": no start was caught waiting for its answer";
    }
    // Nothing held a place: a start now is answered.
    auto after = d.start({QStringLiteral("qorv://after")});
    EXPECT_EQ(finish(*after), 0);
    ASSERT_TRUE(d.waitFor(QStringLiteral("link qorv://after")));

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, EveryStartThatExitsZeroHasItsLinkArriveOnceWhileTheFirstIsStillLoading) {
    ProgramDir d;
    d.slowPlugin(1500);
    auto first = d.start();
    ASSERT_TRUE(test::waitUntil(instanceNameHeld, 15s));
    // More starts at once than links may wait for the app.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 20; ++i) starts.push_back(d.start({QStringLiteral("qorv://race/%1").arg(i)}));
    std::vector<int> codes;
    for (auto &p : starts) codes.push_back(finish(*p, 30000));
    const auto delivered = static_cast<std::size_t>(std::count(codes.begin(), codes.end(), 0));
    ASSERT_TRUE(d.waitFor(QStringLiteral("started")));
    EXPECT_TRUE(d.waitFor(QStringLiteral("link "), static_cast<int>(delivered)));
    std::this_thread::sleep_for(300ms);
    const QStringList lines = d.eventLines();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_TRUE(codes[i] == 0 || codes[i] == 1) << i << ": " << codes[i];
        const QString link = QStringLiteral("link qorv://race/%1").arg(i);
        EXPECT_EQ(lines.count(link), codes[i] == 0 ? 1 : 0) << link.toStdString() << " exited " << codes[i];
    }
    EXPECT_GE(delivered, 1u);
    EXPECT_LE(delivered, runner::kMaxWaitingLinks);
    EXPECT_EQ(d.count(QStringLiteral("started")), 1);

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, ASecondStartHandsOverItsLinkShowsThePopupAndExitsZero) {
    ProgramDir d;
    auto first = d.start({QStringLiteral("--first")});
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged"))) << d.eventLines().join(u'\n').toStdString();
    EXPECT_EQ(d.count(QStringLiteral("started args=--first")), 1);

    auto second = d.start({QStringLiteral("qorv://import?token=abcdefghijklmnopq"), QStringLiteral("--other")});
    EXPECT_EQ(finish(*second), 0);
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged"), 2));
    ASSERT_TRUE(d.waitFor(QStringLiteral("link qorv://import?token=abcdefghijklmnopq")));
    EXPECT_EQ(d.count(QStringLiteral("link ")), 1) << "only links of the app's scheme";
    EXPECT_EQ(d.count(QStringLiteral("started")), 1) << "the second start created nothing";

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, ASecondStartIsAnsweredWhileTheFirstIsStillStarting) {
    ProgramDir d;
    // The first instance's app takes three seconds to start, longer than a second start waits.
    QFile delay(d.dir.path() + QStringLiteral("/start-delay"));
    ASSERT_TRUE(delay.open(QIODevice::WriteOnly));
    delay.write("3000");
    delay.close();
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("entry")));

    auto second = d.start({QStringLiteral("qorv://import?token=abcdefghijklmnopq")});
    EXPECT_EQ(finish(*second), 0);
    ASSERT_TRUE(d.waitFor(QStringLiteral("link qorv://import?token=abcdefghijklmnopq")));
    EXPECT_EQ(d.count(QStringLiteral("started")), 1);

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, QuitReleasesTheLockAndSoDoesAKill) {
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
    EXPECT_EQ(d.count(QStringLiteral("quitting")), 1);

    auto again = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("started"), 2)) << "a new instance starts at once";
    ::kill(static_cast<pid_t>(again->processId()), SIGKILL);
    finish(*again);

    auto third = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("started"), 3)) << "no stale lock after a crash";
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*third), 0);
}

TEST(RunnerProcess, TenConcurrentStartsLeaveOneRunner) {
    ProgramDir d;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 10; ++i) starts.push_back(d.start());
    ASSERT_TRUE(d.waitFor(QStringLiteral("started")));
    // The nine others hand over and leave; under sanitizers on a loaded machine that takes a while,
    // so wait for them together (bounded) before looking at who is left.
    const auto stillRunning = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto &p) { return p->state() != QProcess::NotRunning; });
    };
    QElapsedTimer clock;
    clock.start();
    while (stillRunning() > 1 && clock.elapsed() < 90'000)
        for (auto &p : starts)
            if (p->state() != QProcess::NotRunning) p->waitForFinished(20);
    int exited = 0;
    QProcess *survivor = nullptr;
    for (auto &p : starts) {
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitCode(), 0);
            ++exited;
        } else {
            survivor = p.get();
        }
    }
    EXPECT_EQ(exited, 9);
    EXPECT_EQ(d.count(QStringLiteral("started")), 1);
    ASSERT_TRUE(survivor);
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*survivor), 0);
}

TEST(RunnerProcess, MissingPiecesExitOneWithAMessageAndReleaseTheLock) {
    struct Case {
        const char *name;
        bool data, app, plugin;
        bool corrupt;
    } cases[] = {
        {"no data folder", false, false, true, false},
        {"no application library", true, false, true, false},
        {"a corrupt application library", true, true, true, true},
        {"no plug-in", true, true, false, false},
    };
    for (const Case &c : cases) {
        ProgramDir d(c.data, c.app, c.plugin);
        if (c.corrupt) {
            QFile f(d.dir.path() + QStringLiteral("/data/libapp.so"));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write("not a library");
        }
        QProcess p;
        p.setProcessEnvironment(offscreenEnvironment());
        p.start(d.program(), {});
        ASSERT_TRUE(p.waitForFinished(15000)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), 1) << c.name;
        EXPECT_TRUE(p.readAllStandardError().contains("qorv_client: ")) << c.name;
    }
    // The lock went with them.
    ProgramDir good;
    auto runner = good.start();
    ASSERT_TRUE(good.waitFor(QStringLiteral("started")));
    good.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*runner), 0);
}

TEST(RunnerProcess, ALibraryPlantedInTheWorkingDirectoryIsIgnored) {
    ProgramDir planted;  // its data/libapp.so would log "started" into its own folder
    ProgramDir bare(/*withData=*/true, /*withApp=*/false);
    QProcess p;
    p.setProcessEnvironment(offscreenEnvironment(planted.dir.path()));
    p.setWorkingDirectory(planted.dir.path());
    p.start(bare.program(), {});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(planted.count(QStringLiteral("started")), 0);
}

TEST(RunnerProcess, ForeignOversizedAndSlowShowMessagesAreIgnored) {
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));

    // Oversized: 64 KiB + 1 byte.
    {
        const int fd = connectRaw();
        ASSERT_GE(fd, 0);
        std::string big = "show";
        big.push_back('\0');
        big += "qorv://big";
        big.resize(runner::kMaxShowMessageBytes + 1, 'x');
        ::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
    // Slow: half a message, then nothing for longer than the read limit.
    const int slow = connectRaw();
    ASSERT_GE(slow, 0);
    ::send(slow, "sho", 3, MSG_NOSIGNAL);
    // Not "show" at all.
    {
        const int fd = connectRaw();
        ::send(fd, "hello", 5, MSG_NOSIGNAL);
        ::close(fd);
    }
    // From another user, where this test may change users (root).
    bool foreignTried = false;
    if (test::canBecomeAnotherUser()) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            // Written raw: the program's own hand-over would not write to another user's listener.
            const int fd = connectRaw();
            const char message[] = "show\0qorv://foreign";
            ::_exit(fd >= 0 && ::send(fd, message, sizeof message - 1, MSG_NOSIGNAL) > 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        foreignTried = WIFEXITED(status) && WEXITSTATUS(status) != 2;
    }
    std::this_thread::sleep_for(1500ms);
    ::send(slow, "w", 1, MSG_NOSIGNAL);
    ::close(slow);

    // A good one after all of them: the only one that counts.
    ASSERT_EQ(runner::SingleInstance::sendShow({"qorv://good"}), runner::ShowResult::Delivered);
    ASSERT_TRUE(d.waitFor(QStringLiteral("link qorv://good")));
    EXPECT_EQ(d.count(QStringLiteral("link ")), 1) << d.eventLines().join(u'\n').toStdString();
    EXPECT_EQ(d.count(QStringLiteral("placementChanged")), 2);
    if (!foreignTried) test::privilegeMissing("a message from another uid (needs root outside a user namespace)");

    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}

TEST(RunnerProcess, ASecondStartGivesNothingToAnotherUsersListenerAndSaysSo) {
    QORV_NEEDS_PRIVILEGE(test::canBecomeAnotherUser(), "no second user to listen as (needs root outside a user namespace)");
    // Another user's program holds the name: it listens, then reports what reached it.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        ::close(ready[0]);
        ::close(report[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string name = runner::kInstanceName;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), offsetof(sockaddr_un, sun_path) + 1 + name.size()) != 0 ||
            ::listen(fd, 16) != 0)
            ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        // Everything any connection writes within 5 s.
        long total = 0;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            const int c = ::accept(fd, nullptr, nullptr);
            char buffer[4096];
            pollfd q{c, POLLIN, 0};
            while (::poll(&q, 1, 500) == 1) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0) break;
                total += n;
            }
            ::close(c);
        }
        (void)!::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    // Only the child writes: a child that dies early ends these reads instead of blocking them.
    ::close(ready[1]);
    ::close(report[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not come up";

    ProgramDir d;
    QProcess second;
    second.setProcessEnvironment(offscreenEnvironment(d.dir.path()));
    second.start(d.program(), {QStringLiteral("qorv://import?url=https%3A%2F%2Fexample.test%2Fsub%2Fsecret-token")});
    ASSERT_TRUE(second.waitForFinished(15000));
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("another user's program holds the instance name"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("secret-token"))) << "the link stays out of the message";
    EXPECT_EQ(d.count(QStringLiteral("started")), 0) << "a second start makes nothing";

    long received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0) << "not a byte reached the other user's program";
    int status = 0;
    ::waitpid(squatter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], report[0]}) ::close(fd);
}

TEST(RunnerProcess, ThePopupFollowsTheAppsChannelCalls) {
    // No system tray offscreen: the popup sits bottom-right, and the app is told of it once.
    ProgramDir d;
    auto first = d.start();
    ASSERT_TRUE(d.waitFor(QStringLiteral("placementChanged")));
    d.command(QStringLiteral("placement"));
    ASSERT_TRUE(d.waitFor(QStringLiteral("placement ")));
    d.command(QStringLiteral("sync connecting"));
    ASSERT_TRUE(d.waitFor(QStringLiteral("synced connecting")));
    d.command(QStringLiteral("resize 300"));
    ASSERT_TRUE(d.waitFor(QStringLiteral("resized")));
    d.command(QStringLiteral("geometry"));
    ASSERT_TRUE(d.waitFor(QStringLiteral("geometry"), 2));
    const QStringList lines = d.eventLines();
    EXPECT_TRUE(lines.filter(QStringLiteral("geometry")).back().contains(QStringLiteral(" 340 300 visible=1")))
        << lines.join(u'\n').toStdString();
    d.command(QStringLiteral("quit"));
    EXPECT_EQ(finish(*first), 0);
}
