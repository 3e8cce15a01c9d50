/*
 * Runs installDesktopArchive from start to end on real archives in a temporary folder, with
 * FakeSystem in place of the machine. In the Linux tests the hand-off script and the payload's
 * installer really run: the installer writes a ready marker, the client is terminated, and the
 * script removes the work folder. The Windows tests script the tools and create the marker files
 * while the installer polls. An attempt ends in true, false or an exception, and the tests check
 * which folders and processes each ending leaves behind.
 */
#include "app/updates/desktop_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "base/digest.h"
#include "support/run_task.h"
#include "test_archives.h"

namespace qorv {
namespace {

using test::TestEntry;
using test::TestFormat;

// What a payload installer does once it has taken over: mark it, then wait for the old client.
const QByteArray kTakeOver = "printf ready >\"$3\"\nwhile kill -0 \"$2\" 2>/dev/null; do sleep 0.05; done\n";

// The machine as the installer sees it: the client "runs" from the packaged location as a normal
// user, and the elevation command is a fake in the test's folder; scripts and tools run for real.
class FakeSystem : public InstallSystem {
public:
    explicit FakeSystem(QString temp) : temp_(std::move(temp)) {}
    ~FakeSystem() override {
        // An attempt that was refused may leave the client running, so it is ended here before its
        // QProcess is destroyed.
        client.kill();
        client.waitForFinished();
    }

    QString runningPlatform() override { return platform; }
    QString executablePath() override { return executable; }
    QString tempFolder() override { return temp_; }
    QStringList elevationCandidates() override { return elevation; }
    // The "client" is a real process that ends when terminated: the installer waits for it.
    std::int64_t ownPid() override {
        // Started on first use; later calls return the same process while it runs. Its 30 seconds
        // also limit how long a take-over loop can wait if the client is never terminated.
        if (client.state() == QProcess::NotRunning) {
            client.start("sleep", {"30"});
            client.waitForStarted();
        }
        return client.processId();
    }
    void terminate(int code) override {
        terminated.push_back(code);
        client.kill();
        // Waiting also reaps the child. A killed process that nobody has reaped still answers kill
        // -0, and the installer's loop would go on waiting for it.
        client.waitForFinished();
    }
    Task<ProcessResult> run(QString program, QStringList arguments) override {
        // Recorded before the hook runs, so onRun sees the current program as the last entry. User
        // and architecture get fixed answers, which keeps the tests independent of the account and
        // machine they run on.
        ran << program;
        if (onRun) onRun();
        if (program == u"/usr/bin/id") co_return ProcessResult{0, uid};
        if (program == u"/usr/bin/uname") co_return ProcessResult{0, "x86_64\n"};
        if (auto scripted = scriptedRun) co_return scripted(program, arguments);
        ProcessResult real = co_await InstallSystem::run(program, arguments);
        co_return real;
    }
    Task<std::optional<std::int64_t>> startDetached(QString program, QStringList arguments) override {
        // Joined with spaces for text checks only; the real start below gets the arguments as a
        // list.
        started << program + u' ' + arguments.join(u' ');
        if (detached) co_return detached(arguments);
        const std::optional<std::int64_t> pid = co_await InstallSystem::startDetached(program, arguments);
        co_return pid;
    }
    bool processAlive(std::int64_t pid) override { return alive ? alive(pid) : InstallSystem::processAlive(pid); }
    Task<bool> removeFolder(QString path) override {
        // Recorded even when the removal is refused, so a test can tell a failed attempt from
        // none.
        removed << path;
        if (keepFolders) co_return false;
        const bool done = co_await InstallSystem::removeFolder(path);
        co_return done;
    }
    Task<> pause(std::chrono::milliseconds delay) override {
        ++pauses;
        // Returning at once lets the Windows tests go through thousands of polls without real
        // delays.
        if (instantPauses) co_return;
        co_await InstallSystem::pause(delay);
    }

    QString platform = QStringLiteral("linux");
    // Lies in the packaged location. A path elsewhere makes the installer ask for a manual
    // installation.
    QString executable = QStringLiteral("/usr/lib/qorv/client/qorv_client");
    // Output of the id tool with its line end: 1000 is a normal user, 0 is root, who needs no
    // elevation.
    QByteArray uid = "1000\n";
    QStringList elevation;
    // When set, answers every tool other than id and uname; otherwise they run for real.
    std::function<ProcessResult(QString, QStringList)> scriptedRun;
    std::function<std::optional<std::int64_t>(QStringList)> detached;
    std::function<bool(std::int64_t)> alive;
    std::function<void()> onRun;
    bool instantPauses = false;
    bool keepFolders = false;  // removeFolder fails and leaves everything
    QStringList ran, started, removed;
    std::vector<int> terminated;
    int pauses = 0;
    QProcess client;

private:
    QString temp_;
};

QString writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    // Creates missing parent folders, so callers can name files in folders that do not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

class DesktopInstallTest : public ::testing::Test {
protected:
    // The temp folder's name holds spaces, a quote, a dollar sign, backticks and the text __PID__.
    // Every script built from this path has to quote it properly and must not replace the last
    // part as if it were a placeholder.
    DesktopInstallTest() : system(dir.path() + "/tmp it's $x `y` __PID__") {
        QDir().mkpath(system.tempFolder());
        // The first candidate does not exist and has to be skipped. The second only executes its
        // arguments, so the payload's installer runs with the test's own rights, and its folder
        // name has a quote too.
        system.elevation = {dir.path() + "/no/pkexec",
                            writeFile(dir.path() + "/bin it's/pkexec", "#!/bin/sh\nexec \"$@\"\n", true)};
    }

    // A Linux release whose installer copies the payload's usr into the test's install root.
    QString linuxRelease(const QByteArray &installerBody, const QString &folder = "qorv-update-ab12") {
        const QByteArray installer = "#!/bin/sh\n# --gui-update\n" + installerBody;
        // The folder name matters: its qorv-update- prefix is what allows the download folder to
        // be deleted after a hand-off.
        artifact = writeFile(dir.path() + '/' + folder + "/QORV-61.tar.gz",
                             test::writeArchive(TestFormat::tarGz, test::linuxPayload("0.1.60", 61, installer)));
        QFile f(artifact);
        f.open(QIODevice::ReadOnly);
        // Hashed from the file as written, so the digest check passes unless a test changes sha
        // afterwards.
        sha = QString::fromStdString(sha256Hex(f.readAll()));
        return artifact;
    }

    bool install(const QString &platform = "linux") {
        // Build 61 and version 0.1.60 match the payload; artifact and sha are whatever the test
        // set last.
        return test::runTask(installDesktopArchive(artifact, 61, sha, platform, "0.1.60", &system));
    }

    QStringList workFolders() {
        // Gives bare folder names, relative to the temp folder.
        return QDir(system.tempFolder()).entryList({"qorv-installer-*"}, QDir::Dirs | QDir::Hidden);
    }

    // The script removes the work folder after the client has stopped waiting.
    bool workFoldersGone() {
        // Waits up to 100 times 50 ms, so five seconds, and stops as soon as the folder is gone.
        for (int i = 0; i < 100 && !workFolders().isEmpty(); ++i) QThread::msleep(50);
        return workFolders().isEmpty();
    }

    // Has to come before system: its path is needed to construct system, and in teardown the
    // client is ended before this folder is deleted.
    QTemporaryDir dir;
    FakeSystem system;
    QString artifact, sha;
};

TEST_F(DesktopInstallTest, InstallsThroughTheLinuxHandOff) {
    const QString root = dir.path() + "/installed root";
    // The installer's third argument is the marker's path, so cutting off /ready gives the work
    // folder. The take-over part comes last because its marker tells the client to quit, which
    // must not happen before the files are copied.
    linuxRelease("set -e\nwork=\"${3%/ready}\"\nmkdir -p '" + root.toUtf8() + "'\ncp -R \"$work/payload/usr\" '" +
                 root.toUtf8() + "/'\n" + kTakeOver);
    EXPECT_TRUE(install());
    EXPECT_EQ(system.terminated, std::vector<int>{0});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(artifact).path())) << "the download folder is deleted";
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/lib/qorv/client/qorv_client"));
    // The script deletes the folder only after the installer has ended, which can be after
    // install() returned, hence the wait.
    EXPECT_TRUE(workFoldersGone());
    ASSERT_EQ(system.started.size(), 1);
    EXPECT_TRUE(system.started[0].startsWith("/bin/sh "));
}

TEST_F(DesktopInstallTest, AnInstallerResultDecidesBetweenManualAndFailed) {
    // Status 126 stands for an installation the user has to do by hand, so the archive is kept.
    // Another nonzero status, such as 3 below, is a plain failure.
    linuxRelease("exit 126\n");
    EXPECT_THROW(install(), LinuxManualInstallRequired);
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(artifact)) << "kept for the manual installation";

    linuxRelease("exit 3\n");
    EXPECT_FALSE(install());
    EXPECT_TRUE(workFolders().isEmpty());
    // Neither failure may end the running client.
    EXPECT_TRUE(system.terminated.empty());
}

TEST_F(DesktopInstallTest, AScriptThatDiesWithoutAMarkerEndsTheWait) {
    // The fake pkexec replaces itself with the installer, so the installer's parent is the
    // hand-off script. Killing that means no marker is written, and the wait can end only by
    // noticing that the process is gone.
    linuxRelease("kill -9 $PPID\nsleep 1\n");
    EXPECT_FALSE(install());
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(DesktopInstallTest, ManualWhenNotPackagedOrWithoutElevation) {
    linuxRelease(kTakeOver);
    system.executable = "/home/me/qorv/qorv_client";
    EXPECT_THROW(install(), LinuxManualInstallRequired);
    // The refusal comes before any script is started.
    EXPECT_TRUE(system.started.isEmpty());
    system.executable = "/usr/lib/qorv/client/qorv_client";
    system.elevation = {dir.path() + "/none"};
    EXPECT_THROW(install(), LinuxManualInstallRequired);
    EXPECT_TRUE(system.started.isEmpty());
    EXPECT_TRUE(workFolders().isEmpty());
    // The candidate list still holds no usable command, so only the user id makes this attempt
    // succeed. The refusals above kept the archive, which is why it can be reused.
    system.uid = "0\n";  // root needs no elevation
    EXPECT_TRUE(install());
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(DesktopInstallTest, RefusalsTouchNothingOrCleanUp) {
    linuxRelease(kTakeOver);
    EXPECT_FALSE(install("macos")) << "not the running OS";
    // The platform is compared before the first tool runs.
    EXPECT_TRUE(system.ran.isEmpty());
    sha = QString(64, u'0');
    EXPECT_FALSE(install());
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_TRUE(system.started.isEmpty());

    artifact = writeFile(dir.path() + "/qorv-update-cd/QORV-61.tar.gz",
                         test::writeArchive(TestFormat::tarGz, {TestEntry::link("usr/l", "/etc")}));
    // The digest is taken again from the new archive, so the attempt gets past that check and
    // fails on the link entry, which is reported as an exception instead of false.
    QFile f(artifact);
    f.open(QIODevice::ReadOnly);
    sha = QString::fromStdString(sha256Hex(f.readAll()));
    EXPECT_THROW(install(), UpdateFormatError);
    EXPECT_TRUE(workFolders().isEmpty());
}

// The installer waits for this process to end: once it has taken over, a download folder that
// will not go must not keep the old client running or report the installation as failed.
TEST_F(DesktopInstallTest, AHandOffEndsTheClientEvenWhenTheDownloadFolderStays) {
    linuxRelease(kTakeOver);
    system.keepFolders = true;
    EXPECT_TRUE(install());
    EXPECT_EQ(system.terminated, std::vector<int>{0});
    // The client tries to remove the download folder only. After a hand-off the work folder
    // belongs to the script, whose installer may still be using it.
    EXPECT_EQ(system.removed, QStringList{QFileInfo(artifact).absolutePath()});
    EXPECT_TRUE(QFileInfo::exists(artifact));
    EXPECT_TRUE(workFoldersGone()) << "the script still cleans up after the installer";
}

// Reading, hashing and decoding the artifact happen off the UI thread: events posted before the
// attempt are handled before the first tool of the hand-off runs, and the outcome is the same.
TEST_F(DesktopInstallTest, TheUiThreadTurnsWhileTheArtifactIsVerified) {
    linuxRelease(kTakeOver);
    bool turned = false;
    // Queued, so it runs only when the event loop turns. If verification held this thread until
    // the first tool, the flag would still be false at that moment.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&turned] { turned = true; }, Qt::QueuedConnection);
    bool turnedBeforeFirstTool = false;
    system.onRun = [&] {
        // The fake records a program before calling this hook, so a size of one means the first
        // tool is about to run.
        if (system.ran.size() == 1) turnedBeforeFirstTool = turned;
    };
    EXPECT_TRUE(install());
    EXPECT_TRUE(turnedBeforeFirstTool);
    EXPECT_EQ(system.terminated, std::vector<int>{0});
}

TEST_F(DesktopInstallTest, OnlyTheDownloadsOwnFolderIsDeleted) {
    // The archive's direct parent is named plain, without the prefix, so nothing is deleted
    // although the folder above it would match.
    linuxRelease(kTakeOver, "qorv-update-user/plain");
    EXPECT_TRUE(install());
    EXPECT_TRUE(QFileInfo::exists(artifact)) << "an ancestor's name does not count";
    EXPECT_TRUE(workFoldersGone());
}

// Windows cannot run here: the tools and the script are scripted, the flow and markers are real.
class WindowsFlowTest : public DesktopInstallTest {
protected:
    // Runs after the base constructor, so it replaces the Linux setup. Artifact and sha are built
    // here as a zip and linuxRelease is not used.
    void SetUp() override {
        system.platform = "windows";
        system.instantPauses = true;
        const std::vector<TestEntry> entries{TestEntry::file("qorv_client.exe"), TestEntry::file("qorv-client-daemon.exe"),
                                             TestEntry::file("install-windows-service.ps1"),
                                             TestEntry::file("release-version.txt", "0.1.60\n")};
        artifact = writeFile(dir.path() + "/qorv-update-w1/QORV-61.zip", test::writeArchive(TestFormat::zip, entries));
        QFile f(artifact);
        f.open(QIODevice::ReadOnly);
        sha = QString::fromStdString(sha256Hex(f.readAll()));
        // "Expand-Archive": the entries land in the payload folder.
        system.scriptedRun = [this, entries](QString program, QStringList arguments) {
            // The fourth argument is the command text; value() gives an empty string instead of
            // failing when there are fewer.
            expandCommand = arguments.value(3);
            // Takes the first work folder, so an earlier attempt in the same test must have
            // removed its own.
            const QString work = QDir(system.tempFolder()).absoluteFilePath(workFolders().value(0));
            for (const auto &e : entries) writeFile(work + "/payload/" + e.name, e.data);
            // Makes the unpacked payload differ from the verified archive by one file.
            if (extraFile) writeFile(work + "/payload/sneaked.dll", "x");
            return ProcessResult{program.endsWith("powershell.exe") ? 0 : 1, {}};
        };
        // Any process id will do, because the alive hook below answers without looking at it.
        system.detached = [this](QStringList) -> std::optional<std::int64_t> { return 777; };
        system.alive = [this](std::int64_t) {
            const QString work = QDir(system.tempFolder()).absoluteFilePath(workFolders().value(0));
            // Each liveness question counts as one poll, and the marker file appears on poll
            // number markerAfter. At -1 it never appears.
            if (++polls == markerAfter) writeFile(work + '/' + marker, marker.toUtf8());
            // With scriptLivesFor at 5, polls 1 to 4 report a living script and poll 5 the first
            // dead one.
            return polls < scriptLivesFor;
        };
    }

    QString marker = "ready";
    int markerAfter = 3, polls = 0, scriptLivesFor = 1'000'000;
    bool extraFile = false;
    QString expandCommand;
};

TEST_F(WindowsFlowTest, ReadyHandsOffAfterALongConsentPrompt) {
    markerAfter = 2000;  // past 600 polls while the script lives
    EXPECT_TRUE(install("windows"));
    EXPECT_EQ(system.terminated, std::vector<int>{0});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(artifact).path()));
    // The script never really ran, so the work folder is still there and its content can be read.
    const QString work = QDir(system.tempFolder()).absoluteFilePath(workFolders().value(0));
    QFile script(work + "/update.ps1");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The file starts with a UTF-8 byte order mark, without which Windows PowerShell would read
    // non-ASCII characters in the system code page.
    EXPECT_TRUE(script.readAll().startsWith("\xEF\xBB\xBF$ErrorActionPreference"));
    EXPECT_TRUE(expandCommand.startsWith("Expand-Archive -LiteralPath '")) << expandCommand.toStdString();
    // In a single-quoted PowerShell string a quote is written twice, while dollar signs and
    // backticks stand for themselves. The __PID__ in the folder name has to survive unchanged.
    EXPECT_TRUE(expandCommand.contains("it''s $x `y` __PID__")) << expandCommand.toStdString();
    ASSERT_EQ(system.started.size(), 1);
    EXPECT_TRUE(system.started[0].contains("-NoProfile -ExecutionPolicy Bypass -File "));
}

TEST_F(WindowsFlowTest, FailedOrSilentScriptsAreRefusals) {
    marker = "failed";
    EXPECT_FALSE(install("windows"));
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(artifact));

    // The counter runs on between attempts, so it is reset for markerAfter and scriptLivesFor to
    // count from the start again.
    polls = 0;
    marker = "none";
    markerAfter = -1;
    scriptLivesFor = 5;
    EXPECT_FALSE(install("windows"));
    // A dead script gets 600 polls for a late marker. Poll 5 is the first of them, so the last is
    // 604.
    EXPECT_EQ(polls, 5 + 600 - 1);
    EXPECT_TRUE(workFolders().isEmpty());

    polls = 0;
    marker = "ready";
    markerAfter = 2;
    scriptLivesFor = 1'000'000;
    extraFile = true;
    EXPECT_FALSE(install("windows")) << "a file that is not in the archive";
    // None of the three attempts in this test ended the client.
    EXPECT_TRUE(system.terminated.empty());
}

}  // namespace
}  // namespace qorv
