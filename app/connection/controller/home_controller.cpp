// The home controller's construction and the helpers every topic uses: the coalesced change
// signal, the tick, timers, time, the update gate, the reporter, toasts and the support flush.
#include "app/connection/controller/home_controller.h"

#include <QMetaObject>


namespace qorv {

namespace {

// Counts up for the whole process, so two controllers never start with the same keys: the first
// takes 1 to 4, the next 5 to 8. The counter has no lock, so controllers must be created on one
// thread.
std::uint64_t nextViewKey() {
    static std::uint64_t next = 0;
    return ++next;
}

}  // namespace

const char *name(MessageKey key) {
    switch (key) {
    case MessageKey::errorCore: return "errorCore";
    case MessageKey::errorConnectTimeout: return "errorConnectTimeout";
    case MessageKey::errorNetwork: return "errorNetwork";
    case MessageKey::errorNotProfile: return "errorNotProfile";
    case MessageKey::errorRevoked: return "errorRevoked";
    case MessageKey::errorStatus: return "errorStatus";
    case MessageKey::manualInvalid: return "manualInvalid";
    case MessageKey::permissionDenied: return "permissionDenied";
    case MessageKey::linkNoAccess: return "linkNoAccess";
    case MessageKey::accessAlready: return "accessAlready";
    case MessageKey::accessAdded: return "accessAdded";
    case MessageKey::clipboardEmpty: return "clipboardEmpty";
    case MessageKey::quickTileAdded: return "quickTileAdded";
    case MessageKey::quickTileManual: return "quickTileManual";
    }
    // Reached only by a value without a case above; a new key needs its own case or it is named
    // errorCore.
    return "errorCore";
}

// The initialisers read the member deps_, not the moved-from parameter, which works because deps_
// is declared before the members built from it. statsCancel starts completed, so waiting on it
// before any statistics were observed does not block.
HomeController::HomeController(HomeControllerDeps deps, QObject *parent)
    : QObject(parent),
      deps_(std::move(deps)),
      _clock(*deps_.clock),
      core(deps_.core),
      secureStore(deps_.storage ? *deps_.storage : ClientSecureStorage::shared()),
      statsCancel(completedFuture()),
      bridge(deps_.bridge) {
    viewKeys = HomeViewKeys{nextViewKey(), nextViewKey(), nextViewKey(), nextViewKey()};
}

HomeController::~HomeController() { dispose(); }

// Three calls in one turn queue one emission: the first sets the flag and the other two return
// early.
void HomeController::_repaint() {
    if (!mounted_ || changeScheduled_) return;
    changeScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a slot that changes the state again can queue another
            // repaint.
            changeScheduled_ = false;
            // Checked again because dispose() may have run between queueing and this turn.
            if (mounted_) emit changed();
        },
        Qt::QueuedConnection);
}

// Unlike _repaint(), this emits synchronously on every call, so slots run before it returns.
void HomeController::_bumpTick() {
    if (!mounted_) return;
    ++tick;
    emit tickChanged(tick);
}

void HomeController::_cancelTimer(std::unique_ptr<Timer> &timer) {
    if (!timer) return;
    timer->stop();
    // The move leaves the caller's pointer null at once while the stopped object lives on in the
    // list. Timers cancelled in the same turn share one queued clear.
    retiredTimers_.push_back(std::move(timer));
    if (retireScheduled_) return;
    retireScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            retireScheduled_ = false;
            retiredTimers_.clear();
        },
        Qt::QueuedConnection);
}

std::unique_ptr<Timer> HomeController::_newTimer() { return _clock.createTimer(); }

std::int64_t HomeController::_nowMs() const { return _clock.nowMs(); }

WallTime HomeController::_now() const { return wallTimeFromMs(_clock.nowMs()); }

std::int64_t HomeController::_monotonicMs() const { return _clock.monotonicMs(); }

bool HomeController::_blocksConnection() const { return deps_.updates && deps_.updates->blocksConnection(); }

WindowsConnectionReporter &HomeController::_reporter() {
    if (!_windowsReporter) {
        // The options are copied on first use and the same reporter is returned afterwards, so
        // later changes to deps_.reporterOptions have no effect on it.
        ConnectionReporterOptions options = deps_.reporterOptions;
        options.clock = &_clock;
        _windowsReporter = std::make_unique<WindowsConnectionReporter>(secureStore, std::move(options));
    }
    return *_windowsReporter;
}

void HomeController::_toast(ControllerMessage message) {
    if (mounted_ && deps_.dialogs) deps_.dialogs->toast(message);
}

void HomeController::toggle() {
    if (!mounted_) return;
    spawn(_toggle(), "toggle");
}

void HomeController::importLink(QString link) {
    if (!mounted_) return;
    spawn(_import(std::move(link)), "import");
}

Task<> HomeController::_flushSupport() {
    auto alive = lifetime_.token();
    if (!deps_.support || !subscription) co_return;
    // The link is passed by value, so a link change during the flush does not alter which link is
    // flushed.
    auto flush = _flushSupportAndTell(*subscription);
    co_await flush;
}

// The settings panel; what its result asks for runs after it closed.
Task<> HomeController::_openSettings() {
    auto alive = lifetime_.token();
    if (!deps_.dialogs) co_return;
    // The coroutine and the lambda hold their own references, so the dialogs outlive the open
    // panel even if the controller goes away.
    auto dialogs = deps_.dialogs;
    // Link and epoch are captured together before the panel opens, so the sheet works with the
    // pair that was valid at that moment.
    HomeDialogs::SettingsRequest request{subscription, identityEpoch};
    auto open = _withPanel([dialogs, request] { return dialogs->openSettings(request); });
    const std::optional<QString> result = co_await open;
    // The token is tested first because the steps below use members, which may be gone after the
    // wait. A panel closed without a result ends here too.
    if (!alive || !result) co_return;
    // By now _withPanel has reset panelOpen, so a follow-up step can open a panel of its own. A
    // text that matches no branch does nothing.
    if (*result == QLatin1String("scan")) {
        auto next = _scan();
        co_await next;
    } else if (*result == QLatin1String("manual")) {
        auto next = _enterManually();
        co_await next;
    } else if (*result == QLatin1String("paste")) {
        auto next = _paste();
        co_await next;
    } else if (*result == QLatin1String("forget")) {
        auto next = _forgetSubscription();
        co_await next;
    } else if (*result == QLatin1String("language")) {
        auto next = _openLanguage();
        co_await next;
    } else if (*result == QLatin1String("tile")) {
        auto next = _addQuickTile();
        co_await next;
    } else if (*result == QLatin1String("report")) {
        auto next = _report(std::nullopt, std::nullopt);
        co_await next;
    } else if (*result == QLatin1String("requests")) {
        auto next = _openRequests();
        co_await next;
    }
}

}  // namespace qorv
