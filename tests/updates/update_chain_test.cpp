// The whole update road on this machine: a manifest signed at test time with a real minisign key,
// served with its artifact from the loopback HTTPS fixture, read by the real watcher, the
// artifact downloaded and verified, unpacked by the desktop installer and handed to the Linux
// hand-off script, which a fake payload installer and a fake elevation command complete. Each
// fault ends in its state and in the text the update gate shows for it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/screens/settings_version.h"
#include "app/screens/update_controls.h"
#include "app/screens/update_gate.h"
#include "app/updates/desktop_install.h"
#include "app/updates/release_download.h"
#include "app/updates/release_fetch.h"
#include "app/updates/update_watch.h"
#include "app/widgets/label.h"
#include "app/widgets/panel.h"
#include "base/digest.h"
#include "base/json.h"
#include "minisign_signer.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"
#include "updates_install/test_archives.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using test::ScriptedResponse;

// The installer's view of the machine: the client "runs" packaged as a normal user, elevation is
// a fake that runs its arguments; the scripts, the archive tools and the files are real.
class ChainSystem final : public InstallSystem {
public:
    // The folder lies inside the test's own temporary directory, so leftover work folders can be
    // looked for there.
    explicit ChainSystem(QString temp) : temp_(std::move(temp)) {}
    ~ChainSystem() override {
        client_.kill();
        client_.waitForFinished();
    }
    QString runningPlatform() override { return u"linux"_s; }
    QString executablePath() override { return u"/usr/lib/qorv/client/qorv_client"_s; }
    QString tempFolder() override { return temp_; }
    // Returns the public list below, which a test can replace before it installs.
    QStringList elevationCandidates() override { return elevation; }
    std::int64_t ownPid() override {
        // A real process standing in for the client: the payload installer waits for it to end.
        if (client_.state() == QProcess::NotRunning) {
            // Started on the first call; later calls give the same pid while it runs. The 30 s are
            // an upper bound, so a payload installer waiting for this pid cannot wait forever if
            // terminate() is not called.
            client_.start(u"sleep"_s, {u"30"_s});
            client_.waitForStarted();
        }
        return client_.processId();
    }
    void terminate(int code) override {
        // Records the exit code instead of ending the test process.
        terminated.push_back(code);
        client_.kill();
        // Waiting also reaps the process. Without it a zombie would remain, "kill -0" would keep
        // succeeding and the payload installer would go on waiting.
        client_.waitForFinished();
    }
    Task<ProcessResult> run(QString program, QStringList arguments) override {
        // The answers for user id and machine are fixed, so the outcome does not depend on who
        // runs the tests or on which processor. Other commands run for real.
        if (program == u"/usr/bin/id") co_return ProcessResult{0, "1000\n"};
        if (program == u"/usr/bin/uname") co_return ProcessResult{0, "x86_64\n"};
        ProcessResult real = co_await InstallSystem::run(program, arguments);
        co_return real;
    }

    QStringList elevation;
    // Exit codes in the order of the calls. Empty means that the client was never asked to end.
    std::vector<int> terminated;

private:
    QString temp_;
    QProcess client_;
};

// Creates the parent folders, replaces an existing file and returns the path, so the call can
// stand inside a list.
QString writeExecutable(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    // Closed before anyone runs it, as Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The members are public because the fault table holds functions that take an UpdateChainTest
// reference, and protected members could not be reached through it from a derived test.
class UpdateChainTest : public ::testing::Test {
public:
    void SetUp() override {
        QORV_REQUIRE_MINISIGN();
        QDir().mkpath(system.tempFolder());
        QDir().mkpath(downloads());
        // The home widget takes ownership. showGate() adds its view to this layout and would find
        // a null pointer without it.
        new QVBoxLayout(screen.home);
        // The fake elevation command replaces itself with the command it is given, without any
        // change of rights.
        system.elevation = {writeExecutable(dir.path() + u"/bin/pkexec"_s, "#!/bin/sh\nexec \"$@\"\n")};
        // The payload's installer: copies usr into the install root, marks the take-over, then
        // waits for the old client to end.
        const QByteArray installer = "#!/bin/sh\n# --gui-update\nset -e\nwork=\"${3%/ready}\"\nmkdir -p '" +
                                     installRoot().toUtf8() + "'\ncp -R \"$work/payload/usr\" '" +
                                     installRoot().toUtf8() +
                                     "/'\nprintf ready >\"$3\"\nwhile kill -0 \"$2\" 2>/dev/null; do sleep 0.05; done\n";
        // The script above gets the client's pid as its second argument and the path of the ready
        // file as its third. It cuts "/ready" off that path to find the work folder that holds the
        // payload. The archive has to exist before a manifest is built, because the manifest
        // states its size and, in most cases, its digest.
        artifact = test::writeArchive(test::TestFormat::tarGz, test::linuxPayload(u"0.1.60"_s, 61, installer));
        server.route(u"/dl/QORV-61.tar.gz"_s, ScriptedResponse::text(200, artifact, "application/gzip"));
        // The mirror has nothing to offer, and the fault test checks that it is not even asked.
        server.route(u"/mirror/QORV-61.tar.gz"_s, ScriptedResponse::text(404, "gone"));
    }

    // The space in the name is deliberate: it shows up missing quotes in a script that handles the
    // path.
    QString installRoot() const { return dir.path() + u"/installed root"_s; }
    QString downloads() const { return dir.path() + u"/downloads"_s; }

    // The manifest of build 61 for this artifact (or another digest), signed, under /r/.../stable.
    QByteArray manifest(const QString &sha256) const {
        Json m;
        m["version"] = "0.1.60";
        m["released_at"] = "2026-12-01T10:00:00Z";
        m["build"] = 61;
        // Above the installed build 59 set in makeWatcher(), which makes the update mandatory and
        // brings up the gate.
        m["min_supported_build"] = 61;
        m["notes"] = Json{{"en", "Faster start."}};
        m["platforms"]["linux"] = Json{{"url", server.url(u"/dl/QORV-61.tar.gz"_s).toString().toStdString()},
                                       {"mirror", server.url(u"/mirror/QORV-61.tar.gz"_s).toString().toStdString()},
                                       {"sha256", sha256.toStdString()},
                                       {"size", artifact.size()}};
        return QByteArray::fromStdString(dumpJson(m));
    }
    // Body and signature come separately, so a case can publish a pair that does not belong
    // together. Only the stable channel is served.
    void publish(const QByteArray &body, const QByteArray &signature) {
        server.route(u"/r/client/stable/manifest.json"_s, ScriptedResponse::text(200, body, "application/json"));
        server.route(u"/r/client/stable/manifest.json.sig"_s, ScriptedResponse::text(200, signature));
    }
    // Signs the very bytes it serves. With a digest that is not the artifact's, the manifest is
    // still properly signed and the fault shows only in the download.
    void publishSigned(const QString &sha256) {
        const QByteArray body = manifest(sha256);
        publish(body, test::sharedSigner().sign(body));
    }
    QString realDigest() const { return QString::fromStdString(sha256Hex(artifact)); }

    // The real watcher on the fixture's bases and trust, with the real download and installer.
    void makeWatcher() {
        UpdateWatch::Deps deps;
        // Shared by the watchers of one test, so what one stores is there for the next. The
        // manifests here carry the same release time, and an equal time does not count as a
        // rollback.
        deps.preferences = prefs;
        deps.clock = &clock;
        deps.installedBuild = 59;
        const QString base = server.origin() + u"/r"_s;
        // Takes the base by value, because the function outlives this call inside the watcher.
        deps.fetch = [base](std::optional<QString> seen) {
            ReleaseFetchOptions o;
            o.hosts = QStringList{base};
            // The release time handed in by the watcher becomes the floor below which a manifest
            // is refused as a rollback.
            o.seenReleasedAt = std::move(seen);
            o.targetPlatform = u"linux"_s;
            o.targetArchitecture = u"amd64"_s;
            o.publicKey = test::sharedSigner().publicKey();
            o.extraCaCertificates = test::testCaCertificates();
            o.openTimeout = milliseconds(3000);
            o.headTimeout = milliseconds(3000);
            o.bodyInactivity = milliseconds(1000);
            o.bodyTotal = milliseconds(5000);
            return fetchSignedRelease(std::move(o));
        };
        deps.install = [this](UpdateOffer offer, std::int64_t installed) {
            InstallOptions o;
            o.installedBuild = installed;
            // Passes a plain pointer, so the system object has to live longer than the installer
            // made here.
            o.desktopInstall = desktopInstaller(&system);
            const QString folder = downloads();
            o.download = [folder](UpdateOffer of) {
                DownloadOptions d;
                d.directory = folder;
                d.extraCaCertificates = test::testCaCertificates();
                d.openTimeout = milliseconds(3000);
                d.headTimeout = milliseconds(3000);
                d.chunkTimeout = milliseconds(500);
                return downloadReleaseArtifact(std::move(of), std::move(d));
            };
            // Notes the link instead of starting a desktop program, and reports success.
            o.open = [this](QUrl uri) {
                opened << uri;
                return true;
            };
            return installRelease(std::move(offer), std::move(o));
        };
        // Replaces and destroys an earlier watcher. A gate view that still points to the old one
        // must be gone by then.
        watch = std::make_unique<UpdateWatch>(std::move(deps));
    }

    void check() {
        SharedFuture<> done = watch->checkNow();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test
        // carries on with its own checks.
        ASSERT_TRUE(test::waitUntil([&] { return done.isReady(); }, std::chrono::seconds(20)));
        test::UiHarness::pump();
    }

    // The gate as the home page shows it, over the watcher.
    UpdateGateView *showGate() {
        // The home widget owns the view, but a test may delete it earlier.
        auto *view = new UpdateGateView({.watch = watch.get(), .openSettings = [] {}}, screen.home);
        screen.home->layout()->addWidget(view);
        test::UiHarness::pump();
        return view;
    }
    QString gateStatus() const {
        auto *status = screen.root->findChild<Label *>(u"update-status"_s);
        // Gives an empty string both when the label is missing and when it is hidden. isVisibleTo
        // asks about the label relative to the root, so it works even if the root window itself is
        // not shown.
        return status && status->isVisibleTo(screen.root.get()) ? status->text() : QString();
    }
    void install() {
        auto *button = screen.root->findChild<UpdateButton *>(u"update-now"_s);
        ASSERT_TRUE(button && button->isEnabled());
        button->click();
        // Waiting for "not busy" alone could end at once, before the click has started any work.
        // The request for the artifact proves that the installation began.
        ASSERT_TRUE(test::waitUntil([&] { return installs() && !watch->view().busy; }, std::chrono::seconds(30)));
        test::UiHarness::pump();
    }
    bool installs() const {
        // Looks at the server's log, so an old request counts until clearLog() is called. Requests
        // to the mirror do not count.
        for (const auto &r : server.requests()) {
            if (r.path.startsWith("/dl/")) return true;
        }
        return false;
    }
    static QStringList left(const QString &folder, const QString &pattern) {
        // Hidden entries are included, so a leftover file with a leading dot is found too.
        return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The hand-off script removes its work folder once the client stopped waiting.
    bool workFoldersGone() {
        // Polls for at most 100 * 50 ms = 5 s and then reports what is there.
        for (int i = 0; i < 100 && !left(system.tempFolder(), u"qorv-installer-*"_s).isEmpty(); ++i) QThread::msleep(50);
        return left(system.tempFolder(), u"qorv-installer-*"_s).isEmpty();
    }

    QTemporaryDir dir;
    // Has to follow dir, since members are initialised in the order of their declaration and this
    // one needs the path.
    ChainSystem system{dir.path() + u"/tmp"_s};
    test::HttpsServer server;
    QByteArray artifact;
    // A fixed time nine days after the release time in the manifest, so the real date has no
    // influence.
    VirtualClock clock{QDateTime::fromString(u"2026-12-10T12:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch()};
    std::shared_ptr<test::MemoryPreferences> prefs = std::make_shared<test::MemoryPreferences>();
    test::UiHarness screen;
    // Declared after the system, the clock and the server, and so destroyed before them. The
    // watcher holds plain pointers to the first two.
    std::unique_ptr<UpdateWatch> watch;
    QList<QUrl> opened;
};

TEST_F(UpdateChainTest, ASignedReleaseInstallsThroughTheLinuxHandOff) {
    publishSigned(realDigest());
    makeWatcher();
    check();
    ASSERT_TRUE(watch->view().offer);
    EXPECT_EQ(watch->view().offer->build, 61);
    EXPECT_TRUE(watch->view().showGate) << "below the minimum supported build";
    UpdateGateView *gate = showGate();
    ASSERT_TRUE(gate->gate());

    install();
    // Exactly one call, with exit code 0.
    EXPECT_EQ(system.terminated, std::vector<int>{0}) << "the client ends once the hand-off took over";
    EXPECT_FALSE(watch->view().problem);
    // This file comes from the payload, so its presence shows that the script really ran the
    // payload's installer.
    EXPECT_TRUE(QFileInfo::exists(installRoot() + u"/usr/lib/qorv/client/qorv_client"_s));
    EXPECT_TRUE(left(downloads(), u"*"_s).isEmpty()) << "the download folder is deleted after the hand-off";
    EXPECT_TRUE(workFoldersGone());
    EXPECT_EQ(gateStatus(), QString());
}

TEST_F(UpdateChainTest, EachFaultEndsInItsStateAndText) {
    struct Case {
        const char *label;
        std::function<void(UpdateChainTest &)> arrange;
        // Whether the manifest itself passes. If so, the fault appears during the installation; if
        // not, the check already fails and nothing is offered.
        bool offered;
    };
    // The first two cases break the link between manifest and signature: one flips a byte, the
    // other uses a good signature made over a manifest with another digest. The last two are
    // signed correctly and fail on the artifact, once by its digest and once by its length.
    const std::vector<Case> cases = {
        {"bad signature",
         [](UpdateChainTest &t) {
             const QByteArray body = t.manifest(t.realDigest());
             t.publish(body, test::flipSignatureByte(test::sharedSigner().sign(body), 1, 20));
         },
         false},
        {"signature of another manifest",
         [](UpdateChainTest &t) {
             t.publish(t.manifest(t.realDigest()), test::sharedSigner().sign(t.manifest(QString(64, u'b'))));
         },
         false},
        {"wrong hash", [](UpdateChainTest &t) { t.publishSigned(QString(64, u'b')); }, true},
        {"truncated download",
         [](UpdateChainTest &t) {
             t.publishSigned(t.realDigest());
             auto cut = ScriptedResponse::text(200, t.artifact, "application/gzip");
             cut.closeAfterBodyBytes = t.artifact.size() / 2;
             // Replaces the good artifact route, and nothing puts it back. A case added after this
             // one would have to route the artifact again.
             t.server.route(u"/dl/QORV-61.tar.gz"_s, cut);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, a download from an earlier case would satisfy installs() and install()
        // could stop waiting too soon.
        server.clearLog();
        c.arrange(*this);
        makeWatcher();
        check();
        if (!c.offered) {
            EXPECT_FALSE(watch->view().offer);
            EXPECT_TRUE(watch->view().checkFailed);
            // A failed check must not lock the user out, so the gate stays away.
            EXPECT_FALSE(UpdateGateView::wanted(watch->view()));
            // What the version page says instead.
            auto *row = new SettingsVersion(*watch, screen.home);
            row->deleteLater();
            auto *page = new VersionPage(*watch, screen.home);
            auto *status = page->findChild<Label *>(u"update-version-status"_s);
            ASSERT_TRUE(status);
            EXPECT_EQ(status->text(), u"Could not check for updates. Try again."_s);
            page->deleteLater();
            // A manifest that fails its signature must not lead to any request for the artifact it
            // names.
            EXPECT_FALSE(installs());
            continue;
        }
        ASSERT_TRUE(watch->view().offer);
        UpdateGateView *gate = showGate();
        install();
        // Both artifact faults end in the same general problem, unlike the missing elevation in
        // the test below.
        EXPECT_EQ(watch->view().problem, UpdateProblem::failed);
        EXPECT_EQ(gateStatus(), u"The update could not be installed."_s);
        auto *button = screen.root->findChild<UpdateButton *>(u"update-now"_s);
        EXPECT_TRUE(button->isEnabled()) << "a failed attempt can be retried";
        EXPECT_TRUE(system.terminated.empty());
        EXPECT_TRUE(left(downloads(), u"*"_s).isEmpty()) << "nothing of a refused download is kept";
        EXPECT_TRUE(left(system.tempFolder(), u"qorv-installer-*"_s).isEmpty()) << "never reached the installer";
        EXPECT_FALSE(QFileInfo::exists(installRoot()));
        for (const auto &r : server.requests()) EXPECT_FALSE(r.path.startsWith("/mirror/")) << "never after a 200 answer";
        // Deleted before the next round, because makeWatcher() destroys the watcher this view
        // points to.
        delete gate;
    }
}

TEST_F(UpdateChainTest, WithoutElevationTheArchiveIsKeptForAManualInstallation) {
    publishSigned(realDigest());
    // No such file exists, so there is no command to elevate with, although download and
    // verification succeed.
    system.elevation = {dir.path() + u"/no/pkexec"_s};
    makeWatcher();
    check();
    showGate();
    install();
    EXPECT_EQ(watch->view().problem, UpdateProblem::manualInstall);
    EXPECT_EQ(gateStatus(), u"Archive downloaded. Extract it and run sudo ./install.sh."_s);
    ASSERT_EQ(opened.size(), 1) << "the downloaded archive is shown to the user";
    // Here the download folder must survive, in contrast to the successful hand-off, because the
    // user still needs the archive.
    EXPECT_TRUE(QFileInfo(opened[0].toLocalFile()).isFile());
    // The client keeps running, as nothing has taken over from it.
    EXPECT_TRUE(system.terminated.empty());
    EXPECT_FALSE(QFileInfo::exists(installRoot()));
}

}  // namespace
}  // namespace qorv
