// The home controller's openers, tray sync, settings dispatch, routing summary and reachability,
// over the controller fakes.
#include <gtest/gtest.h>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/records/tun_config.h"
#include "app/l10n/lookup.h"
#include "controller/controller_test_util.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;

// Records every opener with the controller's panelOpen at the moment it opened; each waits for
// its completer.
class PanelDialogs final : public HomeDialogs {
public:
    // Takes a callback instead of the controller, because the dialogs are made before the
    // controller is started and the flag has to be read anew at each opening.
    explicit PanelDialogs(std::function<bool()> panelOpen) : panelOpen_(std::move(panelOpen)) {}
    // Agrees at once and leaves no record, so a replacement doesn't wait for the test.
    Task<bool> confirmReplace() override { co_return true; }
    // Records the question and declines it at once. Nothing is left pending, so a test that
    // reaches this has no panel to close.
    Task<bool> confirmRemove() override {
        opened.push_back({"remove", panelOpen_()});
        co_return false;
    }
    Task<std::optional<QString>> enterManually() override {
        opened.push_back({"manual", panelOpen_()});
        co_return std::nullopt;
    }
    Task<std::optional<QString>> scan() override {
        opened.push_back({"scan", panelOpen_()});
        co_return std::nullopt;
    }
    // Leaves no record, so a controller that called this overload would fail the size checks on
    // opened. The overload with a request is the one the tests watch.
    Task<std::optional<QString>> openSettings() override { co_return std::nullopt; }
    // The flag is read on entry, before the wait, so the record shows whether the controller had
    // raised panelOpen by the time it called the dialog.
    Task<std::optional<QString>> openSettings(SettingsRequest request) override {
        opened.push_back({"settings", panelOpen_()});
        requests.push_back(request);
        auto wait = hold();
        co_return co_await wait;
    }
    Task<> openDetails(HomeController &) override { co_await holdVoid("details"); }
    Task<> openNoAccess() override { co_await holdVoid("noAccess"); }
    Task<> openLanguage() override { co_await holdVoid("language"); }
    void closeRoutesAboveFirst() override {}
    void toast(ControllerMessage message) override { toasts.push_back(message.key); }

    // Completes the open panel (the last one opened) with the result.
    void close(std::optional<QString> result = std::nullopt) {
        // The completer is taken out before it is completed. If completing resumes the controller
        // at once and that opens another panel, hold() stores a new completer, which a later reset
        // would wipe. With nothing pending the call does nothing, so tests may call it whether or
        // not a panel followed.
        auto c = std::move(pending_);
        pending_.reset();
        if (c) c->complete(result);
    }
    // Affects the panels that go through holdVoid(): details, noAccess and language. The settings
    // panel waits on hold() directly and ignores it.
    void failNext() { failNext_ = true; }

    struct Opened {
        std::string what;
        bool panelOpen;
    };
    std::vector<Opened> opened;
    // Filled in step with the "settings" records in opened, so requests[0] belongs to the first
    // settings panel.
    std::vector<SettingsRequest> requests;
    std::vector<MessageKey> toasts;

private:
    // Keeps one completer at a time. Opening a second panel over a waiting one would replace it,
    // and close() could then no longer answer the first.
    SharedFuture<std::optional<QString>> hold() {
        pending_ = std::make_shared<Completer<std::optional<QString>>>();
        return pending_->future();
    }
    Task<> holdVoid(const char *what) {
        opened.push_back({what, panelOpen_()});
        // The record is made before the throw, so a failed opening still counts as opened. The
        // exchange clears the flag, so one opening fails and the next works again.
        if (std::exchange(failNext_, false)) throw std::runtime_error("panel failed");
        auto wait = hold();
        // The value passed to close() is dropped here, because these panels return nothing.
        co_await wait;
    }
    std::function<bool()> panelOpen_;
    std::shared_ptr<Completer<std::optional<QString>>> pending_;
    bool failNext_ = false;
};

// A bridge that counts the tray maps it is handed.
class TrayBridge final : public DesktopBridge {
public:
    // Keeps no callback. The tests feed tray actions to the controller through its probe instead.
    ListenHandle listenActions(std::function<void(QString)>) override { return {}; }
    Task<> quitApp() override { co_return; }
    Task<> syncTrayState(DesktopTrayState state) override {
        // The state is stored before the failure is raised, so sent counts attempts and not
        // successes.
        sent.push_back(std::move(state));
        if (failing) throw std::runtime_error("runner gone");
        co_return;
    }
    std::vector<DesktopTrayState> sent;
    bool failing = false;
};

// Starts a controller that has a stored link, with the fake dialogs and tray in place. The
// panelOpen callback captures this, so a Fixture must stay where it was built and not be copied.
struct Fixture {
    ControllerHarness h;
    std::shared_ptr<PanelDialogs> dialogs;
    std::shared_ptr<TrayBridge> tray = std::make_shared<TrayBridge>();
    Fixture() {
        // started() is asked first, so that home() isn't touched before the controller exists.
        dialogs = std::make_shared<PanelDialogs>([this] { return h.started() && h.home().isPanelOpen(); });
        h.deps.dialogs = dialogs;
        h.deps.bridge = tray;
        // The link and the dependencies are set before start(), so that the controller comes up
        // with them.
        h.storeLink();
        h.start();
    }
};

// Follows the flag through one opening: down before it, already up when the dialog is entered,
// still up while the panel waits, and down once its result has been handled. A new Fixture per
// case keeps opened at one record.
TEST(HomeOpeners, PanelOpenExactlyWhileEachPanelIsUp) {
    struct Case {
        const char *what;
        std::function<void(HomeController &)> open;
    };
    for (const Case &c : {Case{"details", [](HomeController &home) { home.openDetails(); }},
                          Case{"noAccess", [](HomeController &home) { home.openNoAccess(); }},
                          Case{"language", [](HomeController &home) { home.openLanguage(); }},
                          Case{"settings", [](HomeController &home) { home.openSettings(); }}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        EXPECT_FALSE(f.h.home().isPanelOpen());
        c.open(f.h.home());
        f.h.settle();
        ASSERT_EQ(f.dialogs->opened.size(), 1u);
        EXPECT_EQ(f.dialogs->opened[0].what, c.what);
        EXPECT_TRUE(f.dialogs->opened[0].panelOpen);
        EXPECT_TRUE(f.h.home().isPanelOpen());
        f.dialogs->close();
        f.h.settle();
        EXPECT_FALSE(f.h.home().isPanelOpen());
    }
}

// The exception leaves the opener by another path than a normal close, and the flag has to drop on
// that path too. If it stayed up, the tray's openSettings action would be ignored from then on.
TEST(HomeOpeners, FailingOpenerClearsPanelOpen) {
    Fixture f;
    f.dialogs->failNext();
    f.h.home().openDetails();
    f.h.settle();
    EXPECT_FALSE(f.h.home().isPanelOpen());
}

// The same action is sent twice, once under the language page and once after it has closed. The
// record count stays at 1 the first time and goes to 2 the second, so the open panel is what made
// the difference.
TEST(HomeOpeners, TrayOpenSettingsIgnoredWhileAnyPanelIsUp) {
    Fixture f;
    f.h.home().openLanguage();
    f.h.settle();
    f.h.probe()._onDesktopAction(QStringLiteral("openSettings"));
    f.h.settle();
    EXPECT_EQ(f.dialogs->opened.size(), 1u);  // the language page only
    f.dialogs->close();
    f.h.settle();
    f.h.probe()._onDesktopAction(QStringLiteral("openSettings"));
    f.h.settle();
    ASSERT_EQ(f.dialogs->opened.size(), 2u);
    EXPECT_EQ(f.dialogs->opened[1].what, "settings");
    f.dialogs->close();  // the settings panel answers before the test ends
    f.h.settle();
}

// The settings panel answers with a word and the controller turns it into the next step. For
// "forget" the record reads "remove", because the step that follows is the confirmation, which the
// fake declines. An unknown word such as "other" opens nothing.
TEST(HomeOpeners, SettingsResultsReachTheirAction) {
    struct Case {
        const char *result;
        const char *next;  // the opener that follows, "" for none
    };
    for (const Case &c : {Case{"manual", "manual"}, Case{"scan", "scan"}, Case{"forget", "remove"},
                          Case{"language", "language"}, Case{"other", ""}}) {
        SCOPED_TRACE(c.result);
        Fixture f;
        f.h.home().openSettings();
        f.h.settle();
        f.dialogs->close(QString::fromLatin1(c.result));
        f.h.settle();
        if (*c.next) {
            ASSERT_EQ(f.dialogs->opened.size(), 2u);
            EXPECT_EQ(f.dialogs->opened[1].what, c.next);
        } else {
            EXPECT_EQ(f.dialogs->opened.size(), 1u);
        }
        // Needed for the "language" case, whose page is still waiting. The other cases have
        // nothing pending, and close() then does nothing.
        f.dialogs->close();
        f.h.settle();
    }
}

TEST(HomeOpeners, SettingsPasteReadsTheClipboardAfterThePanelClosed) {
    Fixture f;
    f.h.home().openSettings();
    f.h.settle();
    ASSERT_EQ(f.dialogs->requests.size(), 1u);
    // The request carries the stored link, from which the settings can tell that there is an
    // access.
    EXPECT_EQ(f.dialogs->requests[0].link, ControllerHarness::link());
    f.dialogs->close(QStringLiteral("paste"));
    f.h.settle();
    // Exactly one read: the clipboard isn't touched when the settings open and then again for the
    // paste.
    EXPECT_EQ(f.h.clipboard->reads, 1);
    EXPECT_FALSE(f.h.home().isPanelOpen());
}

// A refusal and an error from the core lead to the same message, so the user gets the manual hint
// whenever the tile wasn't added.
TEST(HomeOpeners, QuickTileToastsByOutcome) {
    struct Case {
        const char *name;
        std::function<void(test::FakeQorvCorePlatform &)> script;
        MessageKey expect;
    };
    for (const Case &c : {Case{"added", [](auto &core) { core.reply("requestQuickTile", true); }, MessageKey::quickTileAdded},
                          Case{"refused", [](auto &core) { core.reply("requestQuickTile", false); },
                               MessageKey::quickTileManual},
                          Case{"fails", [](auto &core) { core.fail("requestQuickTile", "CORE_ERROR"); },
                               MessageKey::quickTileManual}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The reply is scripted before the panel answers, because the controller calls the core as
        // soon as it handles "tile".
        c.script(*f.h.core);
        f.h.home().openSettings();
        f.h.settle();
        f.dialogs->close(QStringLiteral("tile"));
        f.h.settle();
        ASSERT_EQ(f.dialogs->toasts.size(), 1u);
        EXPECT_EQ(f.dialogs->toasts[0], c.expect);
    }
}

// Checks the mapping from controller state to tray texts by calling trayState() directly, so no
// frame or send is involved. Without a link the toggle reads "Open QORV", with or without an
// error. Disconnecting shares the "connecting" tray phase but has its own status text, and a
// connecting phase with the reconnecting flag becomes "reconnecting".
TEST(TraySync, MapByState) {
    auto en = lookupL10n(QStringLiteral("en"));
    struct Case {
        const char *name;
        bool link;
        Phase phase;
        bool reconnecting;
        bool error;
        const char *trayPhase, *status, *toggle;
    };
    for (const Case &c : {
             Case{"no link", false, Phase::idle, false, false, "idle", "Not connected", "Open QORV"},
             Case{"no link, error", false, Phase::idle, false, true, "error", "No connection", "Open QORV"},
             Case{"disconnecting", true, Phase::disconnecting, false, false, "connecting", "Disconnecting…", "Disconnect"},
             Case{"connecting", true, Phase::connecting, false, false, "connecting", "Connecting…", "Disconnect"},
             Case{"reconnecting", true, Phase::connecting, true, false, "reconnecting", "Restoring…", "Disconnect"},
             Case{"error after connected", true, Phase::idle, false, true, "error", "No connection", "Connect"},
             Case{"connected", true, Phase::connected, false, false, "connected", "Connected", "Disconnect"},
         }) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto p = f.h.probe();
        // The fixture always starts with a link, so the cases without one remove it here.
        if (!c.link) p.subscription().reset();
        p.phase() = c.phase;
        p.reconnecting() = c.reconnecting;
        if (c.error) p.errorMessage() = ControllerMessage{MessageKey::errorCore, std::nullopt};
        const DesktopTrayState state = f.h.home().trayState(*en, {});
        // The expected texts go through fromUtf8 because some contain an ellipsis, which takes
        // several bytes.
        EXPECT_EQ(state.phase, QString::fromUtf8(c.trayPhase));
        EXPECT_EQ(state.statusText, QString::fromUtf8(c.status));
        EXPECT_EQ(state.toggleLabel, QString::fromUtf8(c.toggle));
        EXPECT_EQ(state.hasSubscription, c.link);
    }
}

// Follows the number of sends as builds come in: 1 after the first, 2 after three changes in one
// frame, still 2 after twenty unchanged builds, and 6 after four changes of the look, each with a
// frame of its own.
TEST(TraySync, OneSendPerChangedFrame) {
    Fixture f;
    auto en = lookupL10n(QStringLiteral("en"));
    auto ar = lookupL10n(QStringLiteral("ar"));
    HomeController &home = f.h.home();
    const HomeController::TrayLook look;
    // The first build always sends.
    home.syncDesktopTray(*en, look);
    f.h.settle();
    ASSERT_EQ(f.tray->sent.size(), 1u);
    // Several builds in one frame: one send, with the last map.
    auto p = f.h.probe();
    // Three different phases are set before the frame ends. The one send that follows must carry
    // the last of them, and the first two are never sent.
    p.phase() = Phase::connecting;
    home.syncDesktopTray(*en, look);
    p.phase() = Phase::connected;
    home.syncDesktopTray(*en, look);
    p.phase() = Phase::disconnecting;
    home.syncDesktopTray(*en, look);
    EXPECT_EQ(f.tray->sent.size(), 1u);  // only after the frame
    f.h.settle();
    ASSERT_EQ(f.tray->sent.size(), 2u);
    EXPECT_EQ(f.tray->sent[1].statusText, QStringLiteral("Disconnecting…"));
    // Builds without a change (a burst of statistics events): nothing.
    for (int i = 0; i < 20; ++i) {
        home.syncDesktopTray(*en, look);
        f.h.settle();
    }
    EXPECT_EQ(f.tray->sent.size(), 2u);
    // The look alone counts: language, theme, direction, reduced motion.
    home.syncDesktopTray(*ar, look);
    f.h.settle();
    home.syncDesktopTray(*ar, {.appearance = QStringLiteral("light")});
    f.h.settle();
    home.syncDesktopTray(*ar, {.appearance = QStringLiteral("light"), .reducedMotion = true});
    f.h.settle();
    home.syncDesktopTray(*ar, {.appearance = QStringLiteral("light"), .reducedMotion = true, .rtl = true});
    f.h.settle();
    EXPECT_EQ(f.tray->sent.size(), 6u);
    // A change and its undo within one frame: nothing to send.
    p.phase() = Phase::idle;
    // The phase goes from disconnecting to idle and back before the frame, so the map at the end
    // equals the last one sent. The comparison has to be made when the frame ends, since comparing
    // at each build would send the idle map.
    home.syncDesktopTray(*ar, {.appearance = QStringLiteral("light"), .reducedMotion = true, .rtl = true});
    p.phase() = Phase::disconnecting;
    home.syncDesktopTray(*ar, {.appearance = QStringLiteral("light"), .reducedMotion = true, .rtl = true});
    f.h.settle();
    EXPECT_EQ(f.tray->sent.size(), 6u);
}

// The count of 2 is one failed attempt, which the fake stores before it throws, and one good one.
// The second call changes the look, so that there is a new map to send.
TEST(TraySync, FailedSendIsSwallowedAndTheNextChangeSends) {
    Fixture f;
    auto en = lookupL10n(QStringLiteral("en"));
    f.tray->failing = true;
    f.h.home().syncDesktopTray(*en, {});
    f.h.settle();
    f.tray->failing = false;
    f.h.home().syncDesktopTray(*en, {.dark = true});
    f.h.settle();
    EXPECT_EQ(f.tray->sent.size(), 2u);
}

// ---- routing summary

struct RoutingFixture : Fixture {
    // A profile the summary describes (one path group as the final route) and the builder accepts.
    QString raw = QStringLiteral(
        R"({"outbounds":[{"type":"urltest","tag":"select","outbounds":["a","b"]}],)"
        R"("route":{"rules":[{"action":"sniff"}],"final":"select"}})");
    // Digest of the configuration built from raw, which is what the controller has to arrive at
    // again. Members are initialised in the order they are declared, so raw must stay above this
    // line.
    QString config = profileSha256(buildTunConfig(raw, std::nullopt));
    // The base has already started the controller. This puts it in the state of a running tunnel:
    // connected, with a cached profile and an owner that names the session "s1" and the digests of
    // both the configuration and the raw profile.
    RoutingFixture() {
        auto p = h.probe();
        p.phase() = Phase::connected;
        p.cachedProfile() = DownloadedProfile(wallTimeFromMs(0), raw, ControllerHarness::link(), 12h);
        p.routingOwner() = RoutingOwner{config, profileSha256(raw), QStringLiteral("s1")};
    }
};

// Each block starts from a state that gives a summary and changes one thing, so a missing summary
// can be put down to that change. The first block changes nothing.
TEST(RoutingSummary, AttachedTunnelNeedsTheRebuiltConfiguration) {
    {
        RoutingFixture f;
        // Shows that the profile itself can be summarised. Otherwise the negative cases would pass
        // for the wrong reason.
        ASSERT_TRUE(ProfileRoutingSummary::fromProfile(f.raw).has_value());
        EXPECT_TRUE(f.h.home().verifiedRoutingSummary().has_value());
    }
    {
        RoutingFixture f;
        // As long as a SHA-256 in hex, so it has the right form and is rejected for its value.
        f.h.probe().routingOwner()->configSha256 = QString(64, QLatin1Char('b'));
        EXPECT_FALSE(f.h.home().verifiedRoutingSummary().has_value());
    }
    {
        RoutingFixture f;
        f.h.probe().foreground() = false;
        EXPECT_FALSE(f.h.home().verifiedRoutingSummary().has_value());
    }
}

// The two sessions differ in nothing but their id. "other" doesn't match the owner's "s1" and
// gives no summary, while "s1" does.
TEST(RoutingSummary, AppliedSessionMustMatchTheOwner) {
    RoutingFixture f;
    auto p = f.h.probe();
    const WallTime t = wallTimeFromMs(0);
    p.applied() = std::make_shared<AppliedProfileSession>(QStringLiteral("other"), ControllerHarness::link(), f.raw,
                                                          profileSha256(f.raw), std::nullopt, f.config, t, t, 12h);
    EXPECT_FALSE(f.h.home().verifiedRoutingSummary().has_value());
    p.applied() = std::make_shared<AppliedProfileSession>(QStringLiteral("s1"), ControllerHarness::link(), f.raw,
                                                          profileSha256(f.raw), std::nullopt, f.config, t, t, 12h);
    EXPECT_TRUE(f.h.home().verifiedRoutingSummary().has_value());
}

TEST(RoutingSummary, ComputedOncePerConfiguration) {
    RoutingFixture f;
    ASSERT_TRUE(f.h.home().verifiedRoutingSummary().has_value());
    // A cache entry for the same owner answers without rebuilding: make the cached answer
    // recognisable and see it come back.
    auto p = f.h.probe();
    ASSERT_TRUE(p.routingSummaryCache().has_value());
    // Emptying the cached summary marks it. If the next call rebuilt the configuration it would
    // find a summary again, so an empty answer proves that it came from the cache.
    p.routingSummaryCache()->summary.reset();
    EXPECT_FALSE(f.h.home().verifiedRoutingSummary().has_value());
    // Another configuration digest computes again.
    p.routingOwner()->configSha256 = QString(64, QLatin1Char('c'));
    EXPECT_FALSE(f.h.home().verifiedRoutingSummary().has_value());
    // The answer is empty in both cases, so the result alone can't show a new computation. The
    // digest in the cache can: it now holds the new value.
    EXPECT_EQ(p.routingSummaryCache()->configSha256, QString(64, QLatin1Char('c')));
}

// ---- reachability

struct ProbeLog {
    struct Tcp {
        QString host;
        int port;
        bool tls;
    };
    // One entry for each TCP probe that was reached, in call order; connection counts the general
    // check. A refused target leaves both as they were.
    std::vector<Tcp> tcp;
    int connection = 0;
};

// Both probes answer true, so any other result means that the target was refused before a probe
// ran. The coroutine bodies reach log through their closures, so the probes have to outlive the
// tasks started from them.
HomeController::ReachabilityProbes fakeProbes(std::shared_ptr<ProbeLog> log) {
    HomeController::ReachabilityProbes probes;
    probes.connection = [log]() -> Task<std::optional<bool>> {
        ++log->connection;
        co_return true;
    };
    probes.tcp = [log](QString host, int port, bool tls) -> Task<std::optional<bool>> {
        log->tcp.push_back({host, port, tls});
        co_return true;
    };
    return probes;
}

// Three ways to pick a target. A resource id uses the destination given at the call, here
// h.example port 8443 without TLS; a domain is tried on port 443 with TLS; with neither, the
// general connection check runs.
TEST(Reachability, ProbeTargets) {
    auto log = std::make_shared<ProbeLog>();
    const auto probes = fakeProbes(log);
    auto resource = HomeController::reachabilityProbe(std::nullopt, 7, probes);
    EXPECT_EQ(test::runTask(resource(ProbeDestination{QStringLiteral("h.example"), 8443})), true);
    auto address = HomeController::reachabilityProbe(QStringLiteral("d.example"), std::nullopt, probes);
    EXPECT_EQ(test::runTask(address(std::nullopt)), true);
    auto connect = HomeController::reachabilityProbe(std::nullopt, std::nullopt, probes);
    EXPECT_EQ(test::runTask(connect(std::nullopt)), true);
    ASSERT_EQ(log->tcp.size(), 2u);
    EXPECT_EQ(log->tcp[0].host, QStringLiteral("h.example"));
    EXPECT_EQ(log->tcp[0].port, 8443);
    EXPECT_FALSE(log->tcp[0].tls);
    EXPECT_EQ(log->tcp[1].host, QStringLiteral("d.example"));
    EXPECT_EQ(log->tcp[1].port, 443);
    EXPECT_TRUE(log->tcp[1].tls);
    EXPECT_EQ(log->connection, 1);
    // A resource without a ticket destination, or with one that is not a plain endpoint, never
    // reaches a socket.
    EXPECT_EQ(test::runTask(resource(std::nullopt)), std::nullopt);
    // A line break inside the host would end a header line if the host were copied into a request,
    // so it isn't a plain endpoint. In the next case the port 70000 is above the highest port,
    // 65535.
    EXPECT_EQ(test::runTask(resource(ProbeDestination{QStringLiteral("h.example\r\nX: y"), 80})), std::nullopt);
    EXPECT_EQ(test::runTask(resource(ProbeDestination{QStringLiteral("h.example"), 70000})), std::nullopt);
    EXPECT_EQ(log->tcp.size(), 2u);
}

// A connected home with an applied session; the measurement captures its current check.
struct MeasureFixture {
    ControllerHarness h;
    MeasureIsCurrent isCurrent;
    QString kind, target;
    MeasureFixture() {
        test::connectHome(h);
        // Replaces the measurement with one that stores its arguments and answers at once, so the
        // tests can call the current check later, after changing the session. The lambda captures
        // this, so the fixture must not be moved.
        h.home().reachabilityMeasure = [this](MeasureIsCurrent current, QString k, TargetProbe, QUrl, QString,
                                              QString, QString t) -> Task<std::optional<bool>> {
            isCurrent = std::move(current);
            kind = k;
            target = t;
            co_return true;
        };
    }
    // Runs the check to its end. A check that is still waiting after settle() counts as false
    // here, so tests about a pending check use the future directly.
    bool current() {
        auto check = isCurrent();
        auto future = SharedFuture<bool>::fromTask(std::move(check));
        h.settle();
        return future.isReady() && future.get();
    }
};

// The check is asked again after each change: true at first, false for a foreign session, true
// once the right one is back, and false when the path differs. Going back to true in between shows
// that the check reads the state anew each time.
TEST(Reachability, CurrentCheckFollowsTheSession) {
    MeasureFixture f;
    ASSERT_TRUE(f.h.probe().applied());
    EXPECT_EQ(test::runTask(f.h.home().measureReachability(std::nullopt)), true);
    EXPECT_EQ(f.kind, QStringLiteral("connect"));
    EXPECT_EQ(f.target, QStringLiteral("connect"));
    EXPECT_TRUE(f.current());

    // The core reports another session.
    f.h.core->reply("runningSession", engine::EncodableMap{{"state", "connected"}, {"sessionId", "other"}});
    EXPECT_FALSE(f.current());
    f.h.core->reply("runningSession", test::runningFor(*f.h.core));
    EXPECT_TRUE(f.current());

    // The path changes.
    f.h.probe().stats().selected = QStringLiteral("another-path");
    EXPECT_FALSE(f.current());
}

// The core's answer is held back while the link changes, and then the matching session is
// released. The session alone would pass, so the check has to compare the link again after its
// wait.
TEST(Reachability, CurrentCheckFalseWhenTheLinkChangesMidAwait) {
    MeasureFixture f;
    test::runTask(f.h.home().measureReachability(QStringLiteral("d.example")));
    EXPECT_EQ(f.kind, QStringLiteral("address"));
    auto held = f.h.core->hold("runningSession");
    auto future = SharedFuture<bool>::fromTask(f.isCurrent());
    f.h.settle();
    f.h.probe().subscription() = ControllerHarness::link(1);
    held->release(test::runningFor(*f.h.core));
    f.h.settle();
    ASSERT_TRUE(future.isReady());
    EXPECT_FALSE(future.get());
}

// Time is moved in two steps around the limit: 2900 ms leaves the check waiting, and 200 ms more,
// 3100 ms in total, makes it answer false.
TEST(Reachability, CurrentCheckGivesUpAfterThreeSeconds) {
    MeasureFixture f;
    test::runTask(f.h.home().measureReachability(std::nullopt, 7));
    EXPECT_EQ(f.kind, QStringLiteral("resource"));
    EXPECT_EQ(f.target, QStringLiteral("7"));
    auto held = f.h.core->hold("runningSession");
    auto future = SharedFuture<bool>::fromTask(f.isCurrent());
    f.h.advance(2900ms);
    EXPECT_FALSE(future.isReady());
    f.h.advance(200ms);
    ASSERT_TRUE(future.isReady());
    EXPECT_FALSE(future.get());
    // Lets the held core call finish while the fixture still exists.
    held->release();
    f.h.settle();
}

// This fixture starts the controller with a link but never connects, so there is no session to
// measure.
TEST(Reachability, NoneWithoutAnAppliedSession) {
    Fixture f;
    EXPECT_EQ(test::runTask(f.h.home().measureReachability(std::nullopt)), std::nullopt);
}

}  // namespace
}  // namespace qorv
