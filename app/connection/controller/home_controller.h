#pragma once
// The home controller: the one object that owns the connection state of the app (the phase, the
// profile sessions, the access link, the generation counters, the statistics) and drives the core
// through connect, status, refresh and link changes. It has no widgets: views observe changed()
// (at most once per event-loop turn) and tickChanged(), and read the state through the getters.
//
//   HomeControllerDeps deps;  deps.bridge = ...; deps.updates = ...;
//   auto home = new HomeController(std::move(deps), parent);
//   home->initState();        // reads the stored link and the cache, listens to the core
//   home->toggle();           // connect / cancel / disconnect
//   home->dispose();          // ends every pending continuation; the tunnel keeps running
//
// Behaviour is split by topic: home_controller.cpp (common helpers), _startup.cpp (start-up,
// lifecycle, dispose), _connect.cpp (connect, status, watchdog, quit), _sessions.cpp (profile
// sessions, cache, refresh ownership), _identity.cpp (link changes), _stats.cpp (statistics,
// exit probe, clock).
//
// Every coroutine copies a Lifetime token before its first co_await and re-checks it (and the
// counters it depends on) after every one; dispose() ends the lifetime, so a continuation that
// resumes after dispose or destruction touches nothing.
//
// Names: the state's fields and steps keep the names the rest of the team looks them up by
// (`panelOpen`, `connectEpoch`, `_startConnect`, `_windowsReporter`: bare fields, private steps
// with a leading underscore); the controller's own plumbing uses the project's trailing
// underscore (`deps_`, `lifetime_`, `mounted_`), as every other class does.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/core_client/core_readers.h"
#include "app/connection/core_client/qorv_core.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/records/routing_summary.h"
#include "app/connection/service/client_secure_storage.h"
#include "app/connection/service/connection_report.h"
#include "app/connection/service/reachability.h"
#include "app/l10n/l10n.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

class SupportQueue;
class SupportReplyJournal;
class SupportStores;

namespace test {
class HomeControllerProbe;
}

// A future that is already complete.
inline SharedFuture<> completedFuture() {
    Completer<> done;
    done.complete();
    return done.future();
}
template <typename T>
SharedFuture<T> completedFuture(T value) {
    Completer<T> done;
    done.complete(std::move(value));
    return done.future();
}

// The first recorded failure of a connect attempt.
struct ConnectFailure {
    ConnectFailureReason reason;
    ConnectStage stage;
    bool operator==(const ConnectFailure &) const = default;
};

// The running session as the core last reported it.
struct RoutingOwner {
    QString configSha256;
    QString profileSha256;
    QString sessionId;
    bool operator==(const RoutingOwner &) const = default;
};

// The routing summary of one raw profile, kept while that profile runs.
struct RoutingSummaryCache {
    QString profileSha256;
    // The configuration it was verified for, and whether an applied session vouched for it.
    QString configSha256;
    bool applied = false;
    std::optional<ProfileRoutingSummary> summary;
};

// Byte rates of the last 60 accepted statistics events, oldest first.
struct SpeedHistory {
    std::deque<double> down;
    std::deque<double> up;
};

// Identities of the four views that keep their state across rebuilds (mark, switch, traffic
// panel, status line); renewed when the link identity changes.
struct HomeViewKeys {
    std::uint64_t mark = 0;
    std::uint64_t connectionSwitch = 0;
    std::uint64_t trafficPanel = 0;
    std::uint64_t statusLine = 0;
};

class HomeController : public QObject {
    Q_OBJECT
public:
    explicit HomeController(HomeControllerDeps deps, QObject *parent = nullptr);
    ~HomeController() override;

    void initState();
    // Idempotent; also run by the destructor.
    void dispose();
    bool mounted() const { return mounted_; }

    // The user's one action (switch, TV focus frame, tray).
    void toggle();
    // Import an access link (onboarding views, TV pairing, deep links).
    void importLink(QString link);

    // What the views read.
    Phase currentPhase() const { return phase; }
    const std::optional<ControllerMessage> &currentError() const { return errorMessage; }
    const std::optional<ConnectStage> &currentStage() const { return stage; }
    const std::optional<ConnectFailure> &currentFailure() const { return lastFailure; }
    bool isConnectSlow() const { return connectSlow; }
    bool isReconnecting() const { return reconnecting; }
    bool isLoaded() const { return loaded; }
    bool isIdentityBusy() const { return identityBusy; }
    bool isPanelOpen() const { return panelOpen; }
    bool isForeground() const { return foreground; }
    const std::optional<QString> &storedLink() const { return subscription; }
    const CoreStats &currentStats() const { return stats; }
    const std::optional<ExitInfo> &currentExit() const { return exitInfo; }
    const std::optional<WallTime> &currentConnectedAt() const { return connectedAt; }
    int currentTick() const { return tick; }

    // ---- home screen: more of what the views read, and the actions it wires (home_controller_view.cpp)
    std::int64_t currentIdentityEpoch() const { return identityEpoch; }
    // The keys of the four views that keep their state (mark, switch, traffic panel, status
    // line), renewed first when the link identity moved since they were made.
    const HomeViewKeys &currentViewKeys();
    const SpeedHistory &currentSpeedHistory() const { return speedHistory; }
    std::int64_t currentSampleCount() const { return sampleCount; }
    // The selected path's delay is recent (the path-freshness timer is pending).
    bool isPathFresh() const;
    const std::optional<WallTime> &currentProfileFetchedAt() const { return profileFetchedAt; }
    std::int64_t currentConnectEpoch() const { return connectEpoch; }
    const std::optional<QString> &currentRunningDigest() const { return runningDigest; }
    // The onboarding actions (each runs on its own; a second one waits its turn); openSettings is
    // with the openers below.
    void paste();
    void enterManually();

    // ---- panels and their openers, tray sync (home_controller_openers.cpp)
    // The home page's openers (desktop header, onboarding, details button, tray): each sets
    // `panelOpen` while its panel is up.
    void openSettings();
    void openDetails();
    void openNoAccess();
    void openLanguage();
    void addQuickTile();

    // What the tray shows besides the connection: the look in effect.
    struct TrayLook {
        QString appearance = QStringLiteral("system");  // "system", "light" or "dark"
        bool dark = false;
        bool reducedMotion = false;
        bool rtl = false;
    };
    // The tray map, its ten entries in the runner's order, texts from `texts`.
    DesktopTrayState trayState(const L10n &texts, const TrayLook &look) const;
    // Run at the start of every build of the home page: after the frame, sends the tray map once
    // if it differs from the one last sent (the first build always sends).
    void syncDesktopTray(const L10n &texts, const TrayLook &look);

    // The details panel's reads. A measured connection is identified by value; any changed member
    // means the connection it measured is gone.
    struct ConnectionIdentity {
        std::int64_t connectEpoch = 0;
        QString configSha256;
        std::optional<std::int64_t> networkEpoch;
        std::optional<QString> selectedTag;
        bool operator==(const ConnectionIdentity &) const = default;
    };
    struct SpeedTestIdentity {
        std::int64_t identityEpoch = 0;
        ConnectionIdentity connection;
        bool operator==(const SpeedTestIdentity &) const = default;
    };
    // The connection facts the details list shows.
    // (currentProfileFetchedAt, isPathFresh, currentIdentityEpoch: with the home screen's reads)
    std::optional<ProfileRoutingSummary> verifiedRoutingSummary() { return _verifiedRoutingSummary(); }
    // The key of the connection check: only while connected with an applied session.
    std::optional<ConnectionIdentity> connectionCheckKey() const;
    // The route estimate's identity: none unless in the foreground, connected and no link change
    // running (the view adds its own "mounted" and identity-epoch checks).
    std::optional<ConnectionIdentity> routeEstimateIdentity() const;
    SpeedTestIdentity speedTestIdentity() const;
    // The speed test may run: connected and no link change running.
    bool speedTestAvailable() const { return mounted_ && phase == Phase::connected && !identityBusy; }
    // A reachability measurement tied to the running session: the connection itself (neither
    // argument), a typed destination (TCP 443 with TLS) or a private-network resource (the
    // ticket's host and port). None without a session known to run (the applied one, or the
    // cached profile of a tunnel attached at start-up) or when the session changed.
    Task<std::optional<bool>> measureReachability(std::optional<QString> destination,
                                                  std::optional<std::int64_t> resourceId = std::nullopt);
    // The probes and the measurement behind it (tests put fakes here).
    struct ReachabilityProbes {
        std::function<Task<std::optional<bool>>()> connection = [] { return probeConnection(); };
        std::function<Task<std::optional<bool>>(QString, int, bool)> tcp = [](QString host, int port, bool tls) {
            return probeTcpEndpoint(std::move(host), port, tls);
        };
    };
    using MeasureFn = std::function<Task<std::optional<bool>>(MeasureIsCurrent, QString kind, TargetProbe,
                                                              QUrl profileUrl, QString configSha256,
                                                              QString profileSha256, QString target)>;
    // The probe of one measurement: the connectivity check without destination and resource; a
    // destination over TCP 443 with TLS; a resource at the ticket's host and port, TLS only on 443.
    static TargetProbe reachabilityProbe(std::optional<QString> destination, std::optional<std::int64_t> resourceId,
                                         ReachabilityProbes probes);
    ReachabilityProbes reachabilityProbes;
    // None: measureTarget with the controller's request context and clock.
    MeasureFn reachabilityMeasure;

    // ---- the support road: report, requests, flush (home_controller_support.cpp)
    // The "Report a problem" panel: the settings result "report" (no arguments) and the route
    // estimate's report button (its domain and the identity epoch its panel opened at). Completes
    // when the panel closes; nothing happens for a stale epoch or without a support client.
    Task<> openReport(std::optional<QString> initialDomain = std::nullopt,
                      std::optional<std::int64_t> expectedEpoch = std::nullopt) {
        return _report(std::move(initialDomain), expectedEpoch);
    }
    // The full "My requests" page (the settings result "requests"); completes when it closes.
    Task<> openRequests() { return _openRequests(); }
    // The settings panel's report page: the sheet's setup, bound to the link at `epoch`.
    ReportSheetSetup reportPage(std::int64_t epoch) { return _reportPage(epoch); }
    // The settings panel's embedded requests page; none without a support client.
    std::optional<RequestsPageSetup> requestsPage();
    // The current link's support client (a new object each time); none without a device token.
    std::optional<SupportClient> supportClient() const { return _supportClient(); }
    // The trace a report without domain carries (tests put their own in).
    void setSupportTrace(std::function<Task<std::optional<QString>>()> fetch) { supportTrace_ = std::move(fetch); }

signals:
    // The state changed; emitted at most once per event-loop turn.
    void changed();
    // The app-wide repaint notifier: every connection, statistics, exit-address or clock change.
    void tickChanged(int tick);

private:
    friend class test::HomeControllerProbe;
    using Token = Lifetime::Token;

    // ---- common (home_controller.cpp)
    // "In one repaint": coalesced into one changed() on the next turn.
    void _repaint();
    void _bumpTick();
    // Stops the timer and sets it to none; the object is destroyed on a later turn, so a timer
    // may cancel itself from its own callback.
    void _cancelTimer(std::unique_ptr<Timer> &timer);
    std::unique_ptr<Timer> _newTimer();
    std::int64_t _nowMs() const;
    WallTime _now() const;
    std::int64_t _monotonicMs() const;
    bool _blocksConnection() const;
    WindowsConnectionReporter &_reporter();
    void _toast(ControllerMessage message);
    Task<> _openSettings();
    // Awaits the panel or dialog `open()` starts, with `panelOpen` set from before it opens until it
    // closed, also when it fails.
    template <typename F>
    std::invoke_result_t<F> _withPanel(F open);
    Task<> _flushSupport();
    // The stored link is still `link` (both none counts as equal).
    bool _sameLink(const std::optional<QString> &link) const { return subscription == link; }

    // ---- start-up, lifecycle, dispose (home_controller_startup.cpp)
    Task<std::optional<QString>> _readSubscription();
    Task<> _initialLoad(std::optional<QString> link);
    // What follows a stored link taken in (revocation check, the attached session's refresh, the
    // flushes); false when the controller went away on the way.
    bool _followStoredLink();
    Task<> _runStartup();
    void _onDesktopAction(QString action);
    void _onLink(QUrl link);
    void didChangeAppLifecycleState(AppLifecycleState state);
    Task<> _resumeUrlTest(SharedFuture<> observation, std::int64_t generation);
    Task<> _flushWindowsReport();
    // What the start-up reads besides the link: the cached profile and its timing.
    struct StoredProfile {
        std::optional<QString> body;
        std::optional<std::int64_t> fetchedMs;
        std::optional<std::int64_t> hours;
        std::optional<QString> digest;
    };
    Task<StoredProfile> _readStoredProfile(std::optional<QString> link);
    void _applyStored(std::optional<QString> link, const StoredProfile &stored);

    // ---- a store that could not give the link at start (home_controller_store_retry.cpp)
    // Asks the store again, when the keychain may have become available (its service appeared,
    // `now`) or the app came to the front, at most once per spacing.
    void _retryStoredLink(bool now);
    Task<> _readStoredLinkAgain();

    // ---- connect and disconnect (home_controller_connect.cpp)
    Task<> _toggle();
    Task<> _startConnect(std::optional<DownloadedProfile> profile);
    Task<> _stopAfterUserDisconnect(std::int64_t statusAtStop);
    void _failConnect(std::int64_t epoch, std::exception_ptr error);
    void _recordConnectFailure(ConnectFailureReason reason);
    void _reportWindowsConnection(ConnectStage stage, QString outcome);
    void _armWatchdog(std::int64_t epoch);
    void _stopWatchdog();
    Task<> _abandonConnect(std::optional<ControllerMessage> message = std::nullopt);
    Task<> _reconnect();
    void _onStatus(QString text);
    Task<> _acceptPendingConnected(std::shared_ptr<PendingProfileSession> session);
    void _applyStatus(QString text);
    Task<> _checkNativeRevocation();
    void _onUpdate();
    Task<> _quitDesktop();
    // A stop whose failure is ignored (fire and forget).
    void _sendStop();

    // ---- profile sessions, cache and refresh ownership (home_controller_sessions.cpp)
    Task<> _tryPromotePendingSession();
    Task<> _confirmAppliedSession(AppliedProfileSession applied);
    Task<> _saveAppliedProfileCache(AppliedProfileSession applied, std::function<bool()> isCurrent = {});
    SharedFuture<> _refreshProfile();
    Task<> _doRefreshProfile();
    void _armProfileRetry();
    void _armProfileRefresh(std::optional<std::chrono::milliseconds> delay = std::nullopt);
    Task<std::optional<QString>> _resolveAuthoritativeRunningDigest(QString link);
    SharedFuture<bool> _ensureNativeRefreshOwner();
    Task<bool> _adoptNativeRefreshOwner();
    Task<bool> _acceptNativeRefresh(std::optional<NativeRefreshState> reply, QString link,
                                    std::function<bool()> isCurrent);
    Task<> _syncRunningSessionFromOwner();
    void _scheduleAttachedProfileRefresh();
    Task<> _scheduleAttachedRefresh();
    void _updateRoutingOwner(std::optional<QString> sessionId, std::optional<QString> configSha256,
                             std::optional<QString> profileSha256);
    Task<> _clearProfileCache();
    // The refresh metadata's request context, with the controller's store when it names none.
    RefreshMetadataOptions _refreshMetadataOptions() const;

    // ---- access-link changes (home_controller_identity.cpp)
    Task<> _mutateIdentity(std::function<Task<>()> action, bool blocksConnection = false);
    Task<> _import(QString link);
    Task<> _paste();
    Task<> _enterManually();
    Task<> _scan();
    Task<> _forgetSubscription();
    Task<> _handleRevoked(QString link);

    // ---- statistics, path recheck, exit probe and UI clock (home_controller_stats.cpp)
    Task<> _observeStats();
    void _stopObservingStats();
    void _onStats(CoreStats event);
    bool _pathSilent(const CoreStats &event) const;
    void _considerPathRecheck(bool silent);
    void _invalidateExit(bool keepObservation = false);
    Task<> _probeExit(int attempt);
    void _syncUiClock();

    // ---- private steps of the sessions, identity and stats topics
    // The running configuration's digest and, from the same snapshot, the session id.
    struct RunningDigestAnswer {
        std::optional<QString> digest;
        std::optional<QString> sessionId;
    };
    Task<RunningDigestAnswer> _resolveRunningDigestAndSession(QString link);
    Task<> _saveAppliedProfileCacheStep(Token alive, AppliedProfileSession applied, std::function<bool()> isCurrent);
    Task<> _identityStep(Token alive, std::function<Task<>()> action, bool blocksConnection);
    Task<> _applyImport(QString link, std::optional<QString> previous, std::int64_t generation,
                        ProfileResponse profile);
    Task<> _forgetStep(std::optional<QString> link);
    Task<> _revokeStep(QString link);
    Task<> _retireSupportStores(QString link);
    // Which run refreshRun / ownerRun holds, so a finished run clears only itself.
    std::uint64_t refreshRunSeq_ = 0;
    std::uint64_t ownerRunSeq_ = 0;
    // A promotion waited for statistics of the pending session (retried from _onStats).
    bool promotionDeferred_ = false;

    // ---- private steps of the home screen topic

    // ---- private steps of the openers topic
    // The panel `open` shows, with `panelOpen` set while it is up.
    Task<> _showPanel(std::function<Task<>(HomeDialogs &)> open);
    Task<> _openDetails();
    Task<> _openNoAccess();
    Task<> _openLanguage();
    Task<> _addQuickTile();
    void _syncDesktopTray(DesktopTrayState state);
    void _sendTray();
    std::optional<ProfileRoutingSummary> _verifiedRoutingSummary();
    Task<std::optional<bool>> _measureReachability(std::optional<QString> destination,
                                                   std::optional<std::int64_t> resourceId);
    // The session a measurement belongs to: the applied one, else, on a tunnel attached at
    // start-up, the cached profile the core reports running.
    std::optional<AppliedProfileSession> _measuredSession() const;
    struct ScreenSession {
        std::int64_t identityEpoch = 0;
        std::int64_t connectEpoch = 0;
        std::optional<std::int64_t> networkEpoch;
        std::optional<QString> selectedTag;
        bool operator==(const ScreenSession &) const = default;
    };
    ScreenSession _screenSession() const;
    // The screen session `session` still holds for the applied session `applied`.
    bool _sameScreenSession(const ScreenSession &session, const AppliedProfileSession &applied) const;
    Task<bool> _reachabilityIsCurrent(ScreenSession session, AppliedProfileSession applied);
    // The tray map sent last, in its order (the QVariantMap fields compare; this one is sent).
    // How long the current check waits for the core's running session.
    std::chrono::milliseconds _runningSessionLimit{std::chrono::seconds(3)};

    // ---- private steps of the support topic
    // The stores the controller's support flush is made of (one queue and journal per key for
    // the controller's life), or stores of its own when the flush is something else.
    SupportStores &_stores() const;
    std::optional<SupportClient> _supportClient() const;
    std::shared_ptr<SupportQueue> _queueFor(const QString &link);
    std::shared_ptr<SupportReplyJournal> _repliesFor(const QString &link);
    Task<> _report(std::optional<QString> initialDomain, std::optional<std::int64_t> expectedEpoch);
    ReportSheetSetup _reportPage(std::int64_t epoch);
    struct ReportSenderState;
    ReportSubmit _reportSender(QString link, std::int64_t epoch);
    Task<bool> _sendReport(Token alive, QString link, std::int64_t epoch, std::shared_ptr<ReportSenderState> state,
                           ReportChoice choice);
    Task<> _openRequests();
    Task<> _flushSupportAndTell(QString link);
    // Awaits `open`, with `panelOpen` on meanwhile unless it already was.
    Task<> _holdPanel(std::function<Task<>()> open);
    void _supportNotice(SupportNotice notice);

    // ---- collaborators
    HomeControllerDeps deps_;
    Clock &_clock;
    Lifetime lifetime_;
    bool mounted_ = true;
    bool initialized_ = false;
    bool changeScheduled_ = false;
    std::vector<std::unique_ptr<Timer>> retiredTimers_;
    bool retireScheduled_ = false;
    ListenHandle lifecycleListener_;
    ListenHandle updateListener_;
    ListenHandle keychainWatch_;
    // The start-up's read of the link failed (not "no link"): the store is asked again later.
    bool linkUnread_ = false;
    bool linkRereading_ = false;
    std::optional<std::int64_t> lastLinkRereadMs_;

    // ---- the state (names as the connection core's description gives them)
    QorvCore core;
    ClientSecureStorage secureStore;
    HomeViewKeys viewKeys;
    int viewKeysEpoch = -1;
    std::int64_t importEpoch = 0;
    std::int64_t identityEpoch = 0;
    // The identity queue: one link change (or cache write) at a time, failures not blocking.
    SerialChain identityChain;
    bool identityBusy = false;
    std::vector<ListenHandle> subscriptions;
    std::optional<CoreSubscription> statsSubscription;
    SharedFuture<> statsCancel;
    std::int64_t statsGeneration = 0;
    std::unique_ptr<Timer> clockTimer;
    std::unique_ptr<Timer> pathTimer;
    Completer<> loadDone;
    bool loaded = false;
    bool foreground = true;
    bool panelOpen = false;
    Phase phase = Phase::idle;
    std::optional<QString> subscription;
    std::optional<QString> preferredCountry;
    std::optional<DownloadedProfile> cachedProfile;
    std::optional<ExitInfo> exitInfo;
    std::optional<ControllerMessage> errorMessage;
    std::optional<ConnectStage> stage;
    std::optional<ConnectFailure> lastFailure;
    std::unique_ptr<WindowsConnectionReporter> _windowsReporter;
    std::unique_ptr<Timer> reportTimer;
    bool connectSlow = false;
    bool reconnectPending = false;
    bool reconnecting = false;
    std::int64_t exitEpoch = 0;
    std::optional<WallTime> profileFetchedAt;
    std::optional<QString> runningDigest;
    std::optional<DownloadedProfile> freshProfile;
    std::shared_ptr<PendingProfileSession> pending;
    std::shared_ptr<AppliedProfileSession> applied;
    SharedFuture<> refreshRun;  // invalid: none
    SharedFuture<bool> ownerRun;
    std::optional<QString> ownerRunKey;
    std::int64_t refreshEpoch = 0;
    std::int64_t statusEpoch = 0;
    std::int64_t connectEpoch = 0;
    bool nativeRefreshOwned = false;
    std::chrono::milliseconds refreshInterval{std::chrono::hours(12)};
    std::unique_ptr<Timer> refreshTimer;
    int refreshRetries = 0;
    bool pathSeenAlive = false;
    // Monotonic milliseconds (throttles).
    std::optional<std::int64_t> lastPathRecheck;
    std::optional<std::int64_t> lastExitProbe;
    std::optional<std::int64_t> lastResumeUrlTest;
    bool stopRequested = false;
    bool stopSettled = true;
    std::unique_ptr<Timer> slowTimer;
    std::unique_ptr<Timer> timeoutTimer;
    std::unique_ptr<Timer> exitRetryTimer;
    CoreStats stats = CoreStats::empty();
    std::optional<RoutingOwner> routingOwner;
    std::int64_t routingOwnerGeneration = 0;
    std::optional<RoutingSummaryCache> routingSummaryCache;
    std::optional<WallTime> connectedAt;
    SpeedHistory speedHistory;
    std::int64_t sampleCount = 0;
    int tick = 0;
    bool lastBlocksConnection = false;
    bool quitting = false;
    std::shared_ptr<DesktopBridge> bridge;
    std::optional<DesktopTrayState> traySent;
    std::optional<DesktopTrayState> trayLatest;
    bool trayScheduled = false;
    // support road
    mutable std::shared_ptr<SupportStores> supportStores_;  // made on first use
    std::function<Task<std::optional<QString>>()> supportTrace_;
    // home screen: the source of fresh view keys (above the constructor's, so they never repeat)
    std::uint64_t lastViewKey = std::uint64_t(1) << 40;
};

template <typename F>
std::invoke_result_t<F> HomeController::_withPanel(F open) {
    using T = typename std::invoke_result_t<F>::value_type;
    const Token alive = lifetime_.token();
    panelOpen = true;
    _repaint();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        auto panel = open();
        result.emplace(co_await panel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        panelOpen = false;
        _repaint();
    }
    if (failure) std::rethrow_exception(failure);
    co_return T(std::move(*result));
}

}  // namespace qorv
