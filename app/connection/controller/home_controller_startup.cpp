// Start-up, lifecycle and disposal of the home controller: reading the stored link and the cached
// profile, attaching to a tunnel that already runs, desktop actions and deep links, foreground and
// background.
#include <array>

#include "app/connection/controller/home_controller.h"
#include "app/connection/records/access_link.h"
#include "app/connection/records/storage_keys.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/refresh_policy.h"
#include "app/platform/keychain_key_provider.h"
#include "base/log.h"

namespace qorv {

namespace {

using namespace std::chrono_literals;

// The limit applies to each try, so a store that never answers holds start-up for about nine
// seconds (3 tries of 3 s) before the link counts as unread.
constexpr std::chrono::milliseconds kLinkReadLimit = 3s;
constexpr int kLinkReadTries = 3;
constexpr std::chrono::milliseconds kCacheReadLimit = 2s;
constexpr std::chrono::milliseconds kReportFlushPeriod = 60s;
constexpr std::int64_t kResumeUrlTestThrottleMs = 60'000;

// Missing text and text that is not a whole number both give no value: " 42 " is trimmed and gives
// 42, while "12h" and an empty string give nothing.
std::optional<std::int64_t> integerOf(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

// The guard lets this run once, and not after dispose(). The spawned tasks overlap: start-up may
// still be waiting for the secure store while status, link and action events already arrive, so
// handlers cannot assume that the load has finished.
void HomeController::initState() {
    if (!mounted_ || initialized_) return;
    initialized_ = true;

    // A missing lifecycle source, or one that has no state yet, counts as foreground; otherwise
    // _observeStats() would refuse to listen until a later resume.
    const auto state = deps_.lifecycle ? deps_.lifecycle->state() : std::nullopt;
    foreground = !state || *state == AppLifecycleState::resumed;

    if (deps_.lifecycle)
        lifecycleListener_ =
            deps_.lifecycle->listen([this](AppLifecycleState next) { didChangeAppLifecycleState(next); });
    if (deps_.updates) updateListener_ = deps_.updates->listen([this] { _onUpdate(); });

    spawn(_runStartup(), "start-up");

    if (bridge)
        subscriptions.push_back(bridge->listenActions([this](QString action) { _onDesktopAction(std::move(action)); }));
    // The shared pointer keeps the core subscription alive inside the handle's closure. Cancelling
    // the handle only spawns the asynchronous cancel, so dispose() does not wait for it.
    auto status = std::make_shared<CoreSubscription>(
        core.statusStream().listen([this](const QString &text) { _onStatus(text); }, [](std::exception_ptr) {}));
    subscriptions.push_back(ListenHandle([status] { spawn(status->cancel(), "status cancel"); }));
    if (deps_.links)
        subscriptions.push_back(deps_.links->listen([this](QUrl link) { _onLink(std::move(link)); }, [] {}));

    // When the controller starts in the background this returns without listening; the first
    // change to resumed starts the listening instead.
    spawn(_observeStats(), "observe statistics");

    auto onKeychain = [this] { _retryStoredLink(true); };
    if (deps_.watchKeychain) {
        // An injected watch wins. The platform's own watch is tried only when no storage was
        // injected either.
        keychainWatch_ = deps_.watchKeychain(onKeychain);
    } else if (!deps_.storage) {
        std::shared_ptr<QObject> watch = KeychainKeyProvider::watchAppearing(onKeychain);
        // Cancelling this handle runs an empty function; the captured pointer is what matters,
        // since it holds the watch object alive.
        if (watch) keychainWatch_ = ListenHandle([watch] {});
    }
}

Task<> HomeController::_runStartup() {
    auto alive = lifetime_.token();
    auto read = _readSubscription();
    // The controller may be disposed during this wait, so the token is checked before any member
    // is used again.
    std::optional<QString> link = co_await read;
    if (!alive) co_return;
    auto load = _initialLoad(std::move(link));
    co_await load;
}

// Only a time-out is worth another try: any other failure would fail the same way again.
Task<std::optional<QString>> HomeController::_readSubscription() {
    auto alive = lifetime_.token();
    for (int attempt = 0; attempt < kLinkReadTries; ++attempt) {
        try {
            auto read = withTimeout(secureStore.read(QString::fromLatin1(secure_keys::kSubscription)),
                                    kLinkReadLimit, _clock);
            std::optional<QString> value = co_await read;
            // A read that completes ends the loop even when it found nothing. That is a real
            // answer, "no link stored", and so linkUnread_ stays as it was.
            co_return value;
        } catch (const TimeoutError &) {
            if (!alive) co_return std::nullopt;
        } catch (...) {
            // No link for now; but a store that could not be asked is not a store without one.
            linkUnread_ = true;
            co_return std::nullopt;
        }
    }
    // Reached only when every try timed out. The link is then unknown rather than absent, which
    // the flag records.
    linkUnread_ = true;
    co_return std::nullopt;
}

// Collects the values without changing the controller's state; _applyStored() does that once the
// caller has checked that the controller still lives. The link is needed because the current
// record is decoded against it.
Task<HomeController::StoredProfile> HomeController::_readStoredProfile(std::optional<QString> link) {
    auto alive = lifetime_.token();

    StoredProfile stored;
    // These names are references into stored, so each assignment below fills the returned value
    // directly, and an early return hands back whatever was read so far.
    auto &[body, fetchedMs, hours, digest] = stored;
    try {
        // The current record first: the older keys count only when its read completed and found
        // nothing, so a failed or slow read never lets stale older values stand in for it.
        std::optional<QString> record;
        bool recordRead = false;
        try {
            auto read = withTimeout(secureStore.read(QString::fromLatin1(secure_keys::kProfileCache)),
                                    kCacheReadLimit, _clock);
            record = co_await read;
            recordRead = true;
        } catch (...) {
        }
        if (!alive) co_return stored;

        // A record that exists settles the matter even if there is no link or it does not decode:
        // the result stays empty and the older keys are not consulted.
        if (record) {
            if (link) {
                if (auto decoded = ProfileCacheRecord::decode(*record, *link)) {
                    body = decoded->body();
                    fetchedMs = msSinceEpoch(decoded->fetchedAt());
                    // The cast drops part hours, so an interval of 90 minutes becomes 1.
                    hours = std::chrono::duration_cast<std::chrono::hours>(decoded->refreshInterval()).count();
                    digest = decoded->configSha256();
                }
            }
        } else if (recordRead) {
            static constexpr std::array<const char *, 4> kOlderKeys = {
                secure_keys::kCachedProfileBody, secure_keys::kCachedProfileFetchedAt,
                secure_keys::kCachedProfileUpdateHours, secure_keys::kCoreConfigDigest};
            std::array<std::optional<QString>, 4> values;
            // Values keep the order of kOlderKeys. If the third read fails, body and fetch time
            // stay while hours and digest remain empty. Stopping at the first failure also means
            // that at most one of these reads can use up its full two seconds.
            for (std::size_t i = 0; i < kOlderKeys.size(); ++i) {
                bool ok = false;
                try {
                    auto read = withTimeout(secureStore.read(QString::fromLatin1(kOlderKeys[i])), kCacheReadLimit,
                                            _clock);
                    values[i] = co_await read;
                    ok = true;
                } catch (...) {
                }
                if (!alive) co_return stored;
                // A failing read ends the reading; what came before it stays.
                if (!ok) break;
            }
            body = values[0];
            fetchedMs = integerOf(values[1]);
            hours = integerOf(values[2]);
            digest = values[3];
        }
    } catch (...) {
        // Nothing read counts; the load still completes.
        body.reset();
        fetchedMs.reset();
        hours.reset();
        digest.reset();
    }
    co_return stored;
}

// Stored values only fill gaps: a digest or fetch time that is already set, for example by a
// running session's statistics, is newer and is kept.
void HomeController::_applyStored(std::optional<QString> link, const StoredProfile &stored) {
    const auto &[body, fetchedMs, hours, digest] = stored;
    subscription = link;
    preferredCountry.reset();
    if (digest) {
        const QString trimmed = digest->trimmed();
        if (!trimmed.isEmpty() && !runningDigest) runningDigest = trimmed;
    }
    // Zero and negative times are not taken as a fetch time, so profileFetchedAt stays empty for
    // them.
    if (!profileFetchedAt && fetchedMs && *fetchedMs > 0 && *fetchedMs <= kMaxStoredInstantMs)
        profileFetchedAt = wallTimeFromMs(*fetchedMs);
    // Hours outside the permitted range leave refreshInterval unchanged. This must come before the
    // cached profile is built below, because that profile takes refreshInterval.
    if (hours && *hours >= kMinProfileRefreshHours && *hours <= kMaxProfileRefreshHours)
        refreshInterval = std::chrono::hours(*hours);
    if (link && body && fetchedMs && std::llabs(*fetchedMs) <= kMaxStoredInstantMs) {
        try {
            // Called only as a check: the result is dropped, and a body that cannot be built
            // throws before cachedProfile is assigned.
            buildTunConfig(*body);
            cachedProfile = DownloadedProfile(wallTimeFromMs(*fetchedMs), *body, *link, refreshInterval);
        } catch (...) {
            // A cached body that no longer builds (of any kind of failure) is not used.
        }
    }
}

Task<> HomeController::_initialLoad(std::optional<QString> link) {
    auto alive = lifetime_.token();
    auto read = _readStoredProfile(link);
    const StoredProfile stored = co_await read;
    if (!alive) co_return;
    // State is applied before loaded is set and before anyone waiting is released, so code that
    // sees either one finds the link and profile in place.
    _applyStored(std::move(link), stored);
    loaded = true;
    _repaint();

    // Waiting code may run here and end the controller, hence the second look at the token.
    // dispose() completes it too, so nobody is left waiting when the load is cut short.
    loadDone.complete();
    if (!alive || !_followStoredLink()) co_return;
    _cancelTimer(reportTimer);
    reportTimer = _newTimer();
    // The first flush was already spawned by _followStoredLink(), so the timer's own first one
    // comes a full period later.
    reportTimer->startRepeating(kReportFlushPeriod, [this] {
        if (mounted_) spawn(_flushWindowsReport(), "report flush");
    });
}

// Returns false once the controller has ended, which tells _initialLoad() not to touch the timer.
bool HomeController::_followStoredLink() {
    // Each step may run at once and take the controller down with it.
    auto alive = lifetime_.token();
    spawn(_checkNativeRevocation(), "revocation check");
    if (!alive) return false;
    // The phase is read after the revocation check was spawned, so a change made by the part of it
    // that ran at once is respected.
    if (phase == Phase::connected) {
        spawn(_syncRunningSessionFromOwner(), "running session");
        if (!alive) return false;
        spawn(_scheduleAttachedRefresh(), "attached refresh");
        if (!alive) return false;
    }
    spawn(_flushSupport(), "support flush");
    if (!alive) return false;
    spawn(_flushWindowsReport(), "report flush");
    return bool(alive);
}

Task<> HomeController::_flushWindowsReport() {
    // Without a link this returns before the reporter is asked for, so the periodic timer may keep
    // running while no link is stored.
    if (!mounted_ || !subscription) co_return;
    auto flush = _reporter().flush(*subscription);
    co_await flush;
}

// Unknown actions are ignored. Settings are not opened while the panel is open, and toggling needs
// a link.
void HomeController::_onDesktopAction(QString action) {
    if (!mounted_) return;
    if (action == QLatin1String("openSettings")) {
        if (!panelOpen) spawn(_openSettings(), "settings");
    } else if (action == QLatin1String("toggleConnection")) {
        if (subscription) spawn(_toggle(), "toggle");
    } else if (action == QLatin1String("quitApp")) {
        spawn(_quitDesktop(), "quit");
    }
}

void HomeController::_onLink(QUrl link) {
    if (!mounted_) return;
    // The fully encoded form keeps percent escapes, so a space reaches the extraction as %20
    // instead of being decoded first.
    const auto found = extractSubscription(link.toString(QUrl::FullyEncoded));
    if (!found) {
        _toast({MessageKey::linkNoAccess, std::nullopt});
        return;
    }
    spawn(_import(*found), "import");
}

void HomeController::didChangeAppLifecycleState(AppLifecycleState state) {
    // Every state other than resumed counts as background.
    const bool resumed = state == AppLifecycleState::resumed;
    if (resumed) spawn(_flushWindowsReport(), "report flush");
    if (!mounted_) return;
    // The popup or the first-run page comes to the front: a keychain unlocked or started since
    // may give the stored link now.
    if (resumed) _retryStoredLink(false);
    if (!mounted_) return;

    std::optional<SharedFuture<>> observation;
    // A repeated resumed skips this block, so statistics are not restarted, yet the checks for a
    // connected session below still run.
    if (resumed != foreground) {
        foreground = resumed;
        // Leaving the foreground keeps the address shown but lets the next probe run at once.
        if (!resumed) _invalidateExit(true);
        _repaint();
        _syncUiClock();
        if (!resumed) {
            _stopObservingStats();
            _bumpTick();
        } else {
            // Kept as a shared future so that the URL test below can wait until the new listen is
            // in place.
            observation = SharedFuture<>::fromTask(_observeStats());
            _bumpTick();
        }
    }
    if (!mounted_ || !resumed || phase != Phase::connected) return;

    // The generation is taken after observation was restarted. Leaving the foreground again raises
    // it, and the waiting test then gives up.
    spawn(_resumeUrlTest(observation ? *observation : completedFuture(), statsGeneration), "resume urlTest");
    if (!mounted_) return;
    spawn(_probeExit(0), "exit probe");
    if (!mounted_) return;
    // Before the load has finished, profileFetchedAt may simply not be filled yet, so staleness is
    // not judged.
    if (loaded) {
        spawn(_syncRunningSessionFromOwner(), "running session");
        if (!mounted_) return;
        if (profileIsStale(profileFetchedAt, _now(), refreshInterval)) _refreshProfile();
    }
}

// At most one re-measure per minute on resume, and only once statistics flow again.
Task<> HomeController::_resumeUrlTest(SharedFuture<> observation, std::int64_t generation) {
    auto alive = lifetime_.token();
    try {
        co_await observation;
    } catch (...) {
    }
    if (!alive || !foreground || phase != Phase::connected || statsGeneration != generation) co_return;
    const std::int64_t now = _monotonicMs();
    // A test at 100,000 ms blocks others up to 159,999; one at 160,000 runs. The time is noted
    // before the test starts, so a failed test counts as well.
    if (lastResumeUrlTest && now - *lastResumeUrlTest < kResumeUrlTestThrottleMs) co_return;
    lastResumeUrlTest = now;
    try {
        auto test = core.urlTest();
        co_await test;
    } catch (...) {
    }
}

void HomeController::dispose() {
    if (!mounted_) return;
    // Ended first, so continuations woken by the steps below already see an unmounted state.
    mounted_ = false;
    lifetime_.end();

    _cancelTimer(reportTimer);
    loadDone.complete();
    lifecycleListener_.cancel();
    updateListener_.cancel();
    keychainWatch_.cancel();
    // The list is moved out first, so a cancel that reaches back into subscriptions cannot disturb
    // the loop.
    auto listeners = std::move(subscriptions);
    subscriptions.clear();
    for (ListenHandle &listener : listeners) listener.cancel();
    _stopObservingStats();
    // Work in flight compares its remembered number with these counters; raising exitEpoch, for
    // instance, makes a late exit lookup drop its result.
    ++exitEpoch;
    ++refreshEpoch;
    ++importEpoch;
    _cancelTimer(clockTimer);
    _cancelTimer(refreshTimer);
    _stopWatchdog();
    _cancelTimer(exitRetryTimer);
    _cancelTimer(pathTimer);
}

}  // namespace qorv
