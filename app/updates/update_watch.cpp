/*
 * Runs the update checks and the installation around a single view that publish replaces. check
 * schedules runCheck for a later event loop turn, and checkBody then reads the stored stamp,
 * fetches, decides, stores the new stamp and publishes. The busy flag and inFlight_ keep the two
 * jobs apart: check does nothing during an installation, and beginInstall does nothing while a
 * check is pending. The coroutines take a lifetime token before their first wait and test it
 * before touching members again, because the watcher may be gone by then.
 */
#include "update_watch.h"

#include <QGuiApplication>
#include <QTimer>

#include "app/platform/json_file_preferences.h"
#include "app/platform/preferences.h"
#include "app/updates/release_download.h"
#include "base/log.h"

namespace qorv {

namespace {

QDateTime utcFromMs(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

}  // namespace

std::optional<QDateTime> readSnoozeEnd(const std::optional<QString> &stored, const QDateTime &now) {
    if (!stored || !stored->endsWith(QLatin1Char('Z'))) return std::nullopt;
    // Qt reads up to milliseconds; a longer fraction (microseconds) is cut to them.
    QString text = *stored;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // The fraction's digits lie between the dot and the final Z. For "2030-01-02T03:04:05.123456Z"
    // the dot is at 19 and the size is 27, which gives 6 digits, so the first 23 characters are
    // kept and Z is put back: "...05.123Z".
    if (dot >= 0 && text.size() - 1 - (dot + 1) > 3) text = text.left(dot + 4) + QLatin1Char('Z');
    QDateTime end = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!end.isValid()) return std::nullopt;
    end = end.toUTC();
    // An end exactly one snooze ahead is still accepted. An end in the past is returned as well;
    // decideUpdate then finds it expired.
    if (end > now.addMSecs(kUpdateSnoozeMs)) return std::nullopt;
    return end;
}

std::unique_ptr<UpdateWatch> UpdateWatch::create(QObject *parent) {
    Deps deps;
    deps.preferences = applicationPreferences();
    return std::make_unique<UpdateWatch>(std::move(deps), parent);
}

UpdateWatch::UpdateWatch(Deps deps, QObject *parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = &Clock::system();
    if (!deps_.fetch) {
        deps_.fetch = [](std::optional<QString> seen) {
            ReleaseFetchOptions options;
            options.seenReleasedAt = std::move(seen);
            return fetchSignedRelease(std::move(options));
        };
    }
    if (!deps_.install) {
        deps_.install = [](UpdateOffer offer, std::int64_t installedBuild) {
            InstallOptions options;
            options.installedBuild = installedBuild;
            return installRelease(std::move(offer), std::move(options));
        };
    }
}

UpdateWatch::~UpdateWatch() = default;

void UpdateWatch::publish(UpdateView view) {
    // An equal view sends no signal. The new view is in place before changed() goes out, so
    // listeners that call view() read the new state.
    if (view == view_) return;
    view_ = std::move(view);
    emit changed();
}

void UpdateWatch::start() {
    if (started_) return;
    started_ = true;
    // Without a QGuiApplication the cast gives null and activation is not followed; the first
    // check and the daily timer still run.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &UpdateWatch::didChangeAppLifecycleState);
    }
    check();
    dailyTimer_ = deps_.clock->createTimer();
    dailyTimer_->startRepeating(std::chrono::milliseconds(kUpdateCheckIntervalMs), [this] { check(); });
}

void UpdateWatch::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) noteConnected();
}

// Counts from the last success: after one at 1,000,000 ms, a call at 1,899,999 returns a finished
// future and a call at 1,900,000 checks. With no success on record it goes straight to check.
SharedFuture<> UpdateWatch::noteConnected() {
    // Monotonic: a clock set back must not stop the checks for hours.
    if (lastSuccessMono_ && deps_.clock->monotonicMs() - *lastSuccessMono_ < kUpdateConnectThrottleMs) {
        Completer<> done;
        done.complete();
        return done.future();
    }
    return check();
}

SharedFuture<> UpdateWatch::checkNow() { return check(); }

SharedFuture<> UpdateWatch::check() {
    // The future handed back is already complete, so a caller that waits on it is not held up by
    // the installation.
    if (view_.busy) {
        Completer<> done;
        done.complete();
        return done.future();
    }
    if (inFlight_.valid() && !inFlight_.isReady()) return inFlight_;
    auto done = std::make_shared<Completer<>>();
    // Set before the timer fires, so a second call in the same turn joins this check instead of
    // scheduling another.
    inFlight_ = done->future();
    // The body starts on the next turn: callers and listeners are never re-entered from here.
    QTimer::singleShot(0, this, [this, done] { spawn(runCheck(done), "update check"); });
    return inFlight_;
}

// Brings every check to an end, whether checkBody returns or throws. The completer is shared and
// held by this coroutine, so done completes even if the watcher has been destroyed meanwhile.
Task<> UpdateWatch::runCheck(std::shared_ptr<Completer<>> done) {
    const auto alive = lifetime_.token();
    try {
        co_await checkBody();
    } catch (...) {
        QORV_WARN() << "update check failed";
        if (alive) failed();
    }
    // Cleared before complete(), so code resumed by the future finds no check in flight.
    if (alive) inFlight_ = {};
    done->complete();
}

Task<> UpdateWatch::checkBody() {
    const auto alive = lifetime_.token();
    // copyWith keeps the offer, so an earlier one stays visible while the check runs.
    publish(view_.copyWith({.checkFailed = false, .checking = true}));
    // The local pointer keeps the store alive across the waits, even when deps_ goes away with the
    // watcher.
    const std::shared_ptr<Preferences> prefs = deps_.preferences;
    const std::optional<QString> seen = co_await prefs->getString(QString::fromLatin1(kPrefUpdateSeen));
    if (!alive) co_return;
    Fetched fetched;
    // A fetch that throws is only logged here; the flow goes on to the release test below, as for
    // a fetch that returned none.
    try {
        fetched = co_await deps_.fetch(seen);
    } catch (const std::exception &error) {
        QORV_WARN() << "release fetch failed:" << error.what();
    }
    if (!alive) co_return;
    if (!fetched.release) {
        failed();
        co_return;
    }
    // The snooze end is stored as a calendar time, so it is compared with the wall clock, unlike
    // the throttle.
    const QDateTime now = utcFromMs(deps_.clock->nowMs());
    const auto snoozeText = co_await prefs->getString(QString::fromLatin1(kPrefUpdateSnoozeUntil));
    if (!alive) co_return;
    const auto snoozeBuild = co_await prefs->getInt(QString::fromLatin1(kPrefUpdateSnoozeBuild));
    if (!alive) co_return;
    const UpdateDecision decision = decideUpdate(dismissedBuild_, now, view_.problem, *fetched.release, seen,
                                                 snoozeBuild, readSnoozeEnd(snoozeText, now), deps_.installedBuild);
    // Written only when the stamp changed, and before the view is published: if the write throws,
    // runCheck reports a failed check and the decision is not shown.
    if (decision.remember && decision.remember != seen) {
        co_await prefs->set(QString::fromLatin1(kPrefUpdateSeen), *decision.remember);
        if (!alive) co_return;
    }
    lastSuccessMono_ = deps_.clock->monotonicMs();
    // The decision's view is built from scratch, which also resets checking, checkFailed and
    // ready; busy is the one flag it knows nothing about and is carried over.
    UpdateView next = decision.view;
    next.busy = view_.busy;
    publish(std::move(next));
}

void UpdateWatch::failed() {
    // The success before a failure no longer holds back the next check: resuming or connecting
    // checks again, so the failure stays on the screens only until a check gets through.
    lastSuccessMono_.reset();
    publish(view_.copyWith({.checkFailed = true, .checking = false}));
}

Task<> UpdateWatch::later() {
    const auto alive = lifetime_.token();
    if (!view_.offer || view_.offer->mandatory) co_return;
    // Build and end are taken before the first wait, so both stored values belong to the offer the
    // user saw, even if a check replaces it during the writes.
    const std::int64_t build = view_.offer->build;
    const QDateTime end = utcFromMs(deps_.clock->nowMs() + kUpdateSnoozeMs);
    const std::shared_ptr<Preferences> prefs = deps_.preferences;
    co_await prefs->set(QString::fromLatin1(kPrefUpdateSnoozeBuild), build);
    co_await prefs->set(QString::fromLatin1(kPrefUpdateSnoozeUntil), end.toString(Qt::ISODateWithMs));
    if (!alive) co_return;
    publish(view_.copyWith({.showBanner = false}));
}

void UpdateWatch::dismissGate() {
    if (!view_.offer || !view_.offer->mandatory || view_.offer->security) return;
    // Held in memory only. Later checks pass it to decideUpdate, which keeps the gate closed for
    // this build but opens it for another mandatory one.
    dismissedBuild_ = view_.offer->build;
    publish(view_.copyWith({.showGate = false}));
}

Task<> UpdateWatch::beginInstall() {
    const auto alive = lifetime_.token();
    if (!view_.offer || view_.busy || view_.checking || (inFlight_.valid() && !inFlight_.isReady())) co_return;
    // A copy, because view_ is republished on the next line and may change again during the
    // installation.
    const UpdateOffer offer = *view_.offer;
    publish(view_.copyWith({.busy = true, .clearProblem = true, .ready = false}));
    std::optional<UpdateProblem> problem;
    try {
        problem = co_await deps_.install(offer, deps_.installedBuild);
    } catch (...) {
        // Whatever escapes must not leave the view busy for good.
        QORV_WARN() << "update installation failed";
        problem = UpdateProblem::failed;
    }
    if (!alive) co_return;
    // No problem means success and sets ready. On failure ready stays false, as cleared before the
    // installation, and the offer remains for another attempt.
    if (!problem) publish(view_.copyWith({.busy = false, .clearProblem = true, .ready = true}));
    else publish(view_.copyWith({.busy = false, .problem = problem}));
}

// Only a security offer behind a visible gate blocks; since dismissGate refuses security offers,
// the user cannot lift this by closing the gate.
bool UpdateWatch::blocksConnection() const { return view_.showGate && view_.offer && view_.offer->security; }

}  // namespace qorv
