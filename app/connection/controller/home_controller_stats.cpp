// Traffic statistics, path recheck, exit probe and the UI clock of the home controller.
#include <chrono>
#include <exception>

#include "app/connection/controller/controller_rules.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/controller/path_recheck.h"

namespace qorv {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kHistoryLength = 60;
constexpr auto kPathFreshness = 5s;
constexpr std::int64_t kExitProbeThrottleMs = 60'000;
constexpr auto kExitLookupLimit = 8s;
constexpr auto kExitRetryDelay = 2s;
// Attempts count from 0, so there are three lookups. With 8 s each and two pauses of 2 s, the
// whole series takes at most about 28 s.
constexpr int kExitLastAttempt = 2;
constexpr auto kClockInterval = 1s;


// The subscription is owned by the coroutine, so its cancel outlives the controller if need be.
Task<> cancelSubscription(CoreSubscription subscription) {
    auto cancel = subscription.cancel();
    co_await cancel;
}

// Swallows the failure of a task whose outcome nobody needs, so it does not reach spawn().
Task<> ignoreFailure(Task<> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

// A delay of 0 counts only with a check time: delay 0 and checkedAt 0 means not measured yet, and
// a negative delay is not a measurement.
bool measured(const CorePath &path) { return path.delay > 0 || (path.delay == 0 && path.checkedAt > 0); }

void pushRate(std::deque<double> &history, std::int64_t rate) {
    history.push_back(static_cast<double>(rate));
    while (history.size() > kHistoryLength) history.pop_front();
}

}  // namespace

Task<> HomeController::_observeStats() {
    // Remembered before the wait, so a stop that happens meanwhile is noticed afterwards.
    const std::int64_t generation = statsGeneration;
    const Token alive = lifetime_.token();
    // A native listen must never overlap the cancel of the previous one.
    const SharedFuture<> previous = statsCancel;
    if (previous.valid()) {
        try {
            co_await previous;
        } catch (...) {
        }
    }
    // The last condition covers two calls that waited for the same cancel: the first one listens,
    // the second finds a subscription and leaves.
    if (!alive || !foreground || statsGeneration != generation || statsSubscription) co_return;
    statsSubscription = core.statsStream().listen(
        [this, alive, generation](const CoreStats &event) {
            // Events can still arrive while an old subscription is being cancelled; the generation
            // keeps them out.
            if (alive && foreground && statsGeneration == generation) _onStats(event);
        },
        [](std::exception_ptr) {});
}

void HomeController::_stopObservingStats() {
    // Raised even when nothing is subscribed, because an _observeStats() still waiting for the
    // previous cancel must be stopped too.
    ++statsGeneration;
    _cancelTimer(pathTimer);
    _updateRoutingOwner(std::nullopt, std::nullopt, std::nullopt);
    if (!statsSubscription) return;
    CoreSubscription subscription = std::move(*statsSubscription);
    statsSubscription.reset();
    // The next _observeStats() waits for this future, which keeps the old and new native listens
    // apart.
    statsCancel = SharedFuture<>::fromTask(cancelSubscription(std::move(subscription)));
}

void HomeController::_onStats(CoreStats event) {
    if (!foreground || phase != Phase::connected) return;

    // An attached session has no id of its own to compare, so expected stays empty and events with
    // any session id are accepted. The same goes for events that carry no id.
    std::optional<QString> expected;
    if (applied) {
        if (applied->sessionId() != kAttachedSession) expected = applied->sessionId();
    } else if (pending) {
        expected = pending->sessionId();
    }
    if (expected && event.sessionId && *event.sessionId != *expected) {
        // Another session's counters: never mixed into this one's.
        _updateRoutingOwner(std::nullopt, std::nullopt, std::nullopt);
        _bumpTick();
        return;
    }
    if (event.sessionId || event.configSha256 || event.profileSha256)
        _updateRoutingOwner(event.sessionId, event.configSha256, event.profileSha256);

    // Both digests must be present, so the first one ever seen is not a change.
    const bool configChanged = stats.configSha256 && event.configSha256 && *stats.configSha256 != *event.configSha256;

    // Each accepted event restarts the countdown. If no other follows within five seconds, the
    // tick and repaint let the display show that the path is no longer fresh.
    _cancelTimer(pathTimer);
    if (event.selected) {
        pathTimer = _newTimer();
        const Token alive = lifetime_.token();
        pathTimer->start(kPathFreshness, [this, alive] {
            if (!alive) return;
            _bumpTick();
            if (!panelOpen) _repaint();
        });
    }

    // An event without content leaves stats and the speed history as they were, so no zero samples
    // are added. A changed configuration is handled even when its counters are all zero.
    const bool empty = !configChanged && !event.traffic && !event.selected && event.paths.empty() && event.up == 0 &&
                       event.down == 0 && event.upTotal == 0 && event.downTotal == 0;
    if (empty) {
        _bumpTick();
        return;
    }

    // Going from no selected path to a first one also counts as a network change and leads to a
    // new exit probe.
    const bool networkChanged = configChanged ||
                                (stats.networkEpoch && event.networkEpoch && *stats.networkEpoch != *event.networkEpoch) ||
                                stats.selected != event.selected;
    if (networkChanged) {
        pathSeenAlive = false;
        lastPathRecheck.reset();
        // This also clears lastExitProbe; otherwise the probe spawned at the end could be held
        // back by the 60-second throttle.
        _invalidateExit();
    }
    if (event.configSha256 && !event.configSha256->isEmpty()) runningDigest = *event.configSha256;
    if (event.selected) _considerPathRecheck(_pathSilent(event));

    stats = std::move(event);
    ++sampleCount;
    pushRate(speedHistory.down, stats.down);
    pushRate(speedHistory.up, stats.up);
    _repaint();
    _bumpTick();

    // A promotion that waited for this session's statistics can go on now.
    if (promotionDeferred_ && pending && pending->started() && stats.sessionId &&
        *stats.sessionId == pending->sessionId() && (!stats.configSha256 || *stats.configSha256 == pending->configSha256())) {
        promotionDeferred_ = false;
        spawn(_tryPromotePendingSession(), "promotion");
    }
    if (networkChanged) spawn(_probeExit(0), "exit probe");
}

// An empty path list says nothing, so it is not silence. A list without the selected path is, and
// so is a selected path that has not been measured.
bool HomeController::_pathSilent(const CoreStats &event) const {
    if (event.paths.empty()) return false;
    const std::optional<CorePath> selected = event.selectedPath();
    if (!selected) return true;
    return !measured(*selected);
}

void HomeController::_considerPathRecheck(bool silent) {
    // A measured path clears the recheck time, so the next silence is judged afresh.
    if (!silent) {
        pathSeenAlive = true;
        lastPathRecheck.reset();
        return;
    }
    const std::int64_t now = _monotonicMs();
    if (!shouldRecheckPaths(lastPathRecheck, now, pathSeenAlive)) return;
    lastPathRecheck = now;
    spawn(ignoreFailure(core.urlTest()), "path recheck");
}

// Raising the epoch discards a lookup in flight and a waiting retry. With keepObservation the
// shown address stays, though the next probe may still run at once.
void HomeController::_invalidateExit(bool keepObservation) {
    ++exitEpoch;
    _cancelTimer(exitRetryTimer);
    lastExitProbe.reset();
    if (!keepObservation && exitInfo) {
        exitInfo.reset();
        _repaint();
    }
}

Task<> HomeController::_probeExit(int attempt) {
    const std::int64_t generation = exitEpoch;
    if (!mounted_ || !foreground || phase != Phase::connected) co_return;
    // Only the first attempt is throttled; retries follow after 2 s and would otherwise be blocked
    // by the time their own first attempt noted.
    if (attempt == 0) {
        const std::int64_t now = _monotonicMs();
        if (lastExitProbe && now - *lastExitProbe < kExitProbeThrottleMs) co_return;
        lastExitProbe = now;
    }
    const Token alive = lifetime_.token();

    std::optional<ExitInfo> result;
    try {
        auto lookup = deps_.fetchExitInfo();
        auto limited = withTimeout(std::move(lookup), kExitLookupLimit, _clock);
        result = co_await limited;
    } catch (...) {
        // A failed or slow lookup is no address.
    }
    // Everything is checked again, since up to eight seconds may have passed; a result from an
    // earlier epoch could belong to another path.
    if (!alive || !foreground || phase != Phase::connected || exitEpoch != generation) co_return;
    if (result) {
        exitInfo = result;
        _repaint();
        _bumpTick();
        co_return;
    }
    if (attempt >= kExitLastAttempt) co_return;
    _cancelTimer(exitRetryTimer);
    exitRetryTimer = _newTimer();
    exitRetryTimer->start(kExitRetryDelay, [this, alive, generation, attempt] {
        if (!alive || exitEpoch != generation) return;
        // Cleared before the next attempt starts, because that attempt may set up a new retry
        // timer.
        _cancelTimer(exitRetryTimer);
        spawn(_probeExit(attempt + 1), "exit probe");
    });
}

void HomeController::_syncUiClock() {
    // Cancelling first means repeated calls never leave two clocks running, and a call made while
    // not connected simply stops the clock.
    _cancelTimer(clockTimer);
    if (!foreground || phase != Phase::connected) return;
    clockTimer = _newTimer();
    const Token alive = lifetime_.token();
    clockTimer->startRepeating(kClockInterval, [this, alive] {
        if (!alive) return;
        // A phase change that did not pass through a status event (a cancel, a link change)
        // ends the clock here at the latest.
        if (!foreground || phase != Phase::connected) {
            _cancelTimer(clockTimer);
            return;
        }
        _bumpTick();
        if (!panelOpen) _repaint();
    });
}

}  // namespace qorv
