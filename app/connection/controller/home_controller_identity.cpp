// Access-link changes of the home controller: import, replace, forget and revocation, one at a
// time through the identity queue.
#include <exception>

#include "app/connection/controller/controller_rules.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/records/storage_keys.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/refresh_policy.h"
#include "base/log.h"

namespace qorv {

namespace {

ControllerMessage message(MessageKey key) { return ControllerMessage{key, std::nullopt}; }

}  // namespace

Task<> HomeController::_mutateIdentity(std::function<Task<>()> action, bool blocksConnection) {
    const Token alive = lifetime_.token();
    // The chain starts the next step as soon as this one ends, with no event-loop turn between,
    // so nothing can slip in between two blocking steps.
    auto step = [this, alive, action = std::move(action), blocksConnection]() {
        return _identityStep(alive, action, blocksConnection);
    };
    auto queued = identityChain.run(std::move(step));
    co_await queued;
}

Task<> HomeController::_identityStep(Token alive, std::function<Task<>()> action, bool blocksConnection) {
    if (!alive) co_return;
    if (blocksConnection) {
        identityBusy = true;
        _repaint();
    }
    std::exception_ptr failure;
    try {
        auto run = action();
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && blocksConnection) {
        identityBusy = false;
        _repaint();
    }
    // A step that failed after it had ended the running attempt (the cache clearing stops its
    // watchdog and moves connectEpoch on) would leave the page connecting with nothing to end
    // it: that attempt fails with the step's error instead.
    if (failure && alive && phase == Phase::connecting && !(timeoutTimer && timeoutTimer->isActive()))
        _failConnect(connectEpoch, failure);
    if (failure) std::rethrow_exception(failure);
}

Task<> HomeController::_import(QString link) {
    const Token alive = lifetime_.token();
    try {
        auto load = loadDone.future();
        co_await load;
    } catch (...) {
        co_return;
    }
    if (!alive) co_return;

    try {
        validateProfileSource(subscriptionUri(link, deps_.linkSettings), deps_.linkSettings.allowedOrigins);
    } catch (const SubscriptionError &) {
        _toast(errorMessageOf(std::current_exception()));
        co_return;
    }
    const std::optional<QString> previous = subscription;
    if (previous && sameIdentity(link, *previous, deps_.linkSettings)) {
        _toast(message(MessageKey::accessAlready));
        co_return;
    }
    const std::int64_t generation = ++importEpoch;
    auto stillThisImport = [this, alive, generation, &previous] {
        return alive && importEpoch == generation && _sameLink(previous);
    };

    if (previous) {
        bool replace = false;
        if (const std::shared_ptr<HomeDialogs> dialogs = deps_.dialogs) {
            auto ask = _withPanel([dialogs] { return dialogs->confirmReplace(); });
            replace = co_await ask;
        }
        if (!replace) co_return;
    }
    if (!stillThisImport()) co_return;

    std::exception_ptr failure;
    try {
        // The new profile first: a link whose download fails replaces nothing.
        auto fetch = deps_.fetchProfile(subscriptionUri(link, deps_.linkSettings));
        const ProfileResponse profile = co_await fetch;
        buildTunConfig(profile.body);
        if (!stillThisImport()) co_return;
        auto apply = [this, link, previous, generation, profile]() {
            return _applyImport(link, previous, generation, profile);
        };
        auto queued = _mutateIdentity(std::move(apply), true);
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive && importEpoch == generation) _toast(errorMessageOf(failure));
}

Task<> HomeController::_applyImport(QString link, std::optional<QString> previous, std::int64_t generation,
                                    ProfileResponse profile) {
    const Token alive = lifetime_.token();
    auto stillThisImport = [this, alive, generation, &previous] {
        return alive && importEpoch == generation && _sameLink(previous);
    };
    if (!stillThisImport()) co_return;

    if (!previous) {
        if (phase != Phase::idle) {
            auto stop = core.stop();
            co_await stop;
        }
    } else {
        spawn(_reporter().forget(*previous), "report forget");
        auto forget = core.forget();
        co_await forget;
    }
    if (!stillThisImport()) co_return;

    _cancelTimer(refreshTimer);
    reconnectPending = false;
    auto clear = _clearProfileCache();
    co_await clear;
    if (!alive) co_return;

    const ClientSecureStorage store = secureStore;
    auto write = store.write(QString::fromLatin1(secure_keys::kSubscription), link);
    co_await write;
    if (!alive) co_return;

    if (deps_.dialogs) deps_.dialogs->closeRoutesAboveFirst();
    ++identityEpoch;
    stage.reset();
    lastFailure.reset();
    subscription = link;
    // The next connect starts with this profile instead of downloading it again.
    freshProfile = DownloadedProfile(_now(), profile.body, link, profile.refreshInterval);
    stopRequested = true;
    phase = Phase::idle;
    preferredCountry.reset();
    errorMessage.reset();
    _repaint();
    _bumpTick();
    _syncUiClock();

    // A failure here reaches the caller's toast in place of "Access added"; the new link stays.
    auto removeCountry = store.remove(QString::fromLatin1(secure_keys::kPreferredCountry));
    co_await removeCountry;
    if (alive) _toast(message(MessageKey::accessAdded));
}

Task<> HomeController::_paste() {
    const Token alive = lifetime_.token();
    std::optional<QString> text;
    if (const std::shared_ptr<ClipboardReader> clipboard = deps_.clipboard) {
        auto read = clipboard->readText();
        text = co_await read;
    }
    if (!alive) co_return;
    const std::optional<QString> found = extractSubscription(text.value_or(QString()));
    if (!found) {
        _toast(message(MessageKey::clipboardEmpty));
        auto manual = _enterManually();
        co_await manual;
        co_return;
    }
    auto importing = _import(*found);
    co_await importing;
}

Task<> HomeController::_enterManually() {
    const Token alive = lifetime_.token();
    const std::shared_ptr<HomeDialogs> dialogs = deps_.dialogs;
    if (!dialogs) co_return;
    auto panel = _withPanel([dialogs] { return dialogs->enterManually(); });
    const std::optional<QString> link = co_await panel;
    if (!alive || !link) co_return;
    auto importing = _import(*link);
    co_await importing;
}

Task<> HomeController::_scan() {
    const Token alive = lifetime_.token();
    const std::shared_ptr<HomeDialogs> dialogs = deps_.dialogs;
    if (!dialogs) co_return;
    auto page = dialogs->scan();
    const std::optional<QString> link = co_await page;
    if (!alive || !link) co_return;
    auto importing = _import(*link);
    co_await importing;
}

Task<> HomeController::_forgetSubscription() {
    const Token alive = lifetime_.token();
    const std::optional<QString> link = subscription;
    const std::shared_ptr<HomeDialogs> dialogs = deps_.dialogs;
    if (!dialogs) co_return;
    auto ask = _withPanel([dialogs] { return dialogs->confirmRemove(); });
    const bool remove = co_await ask;
    if (!remove || !alive || !_sameLink(link)) co_return;

    ++importEpoch;
    std::exception_ptr failure;
    try {
        auto step = [this, link]() { return _forgetStep(link); };
        auto queued = _mutateIdentity(std::move(step), true);
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    // The service refusing to forget, or the store refusing a delete: the user is told.
    if (failure && alive) _toast(errorMessageOf(failure));
}

Task<> HomeController::_forgetStep(std::optional<QString> link) {
    const Token alive = lifetime_.token();
    if (!alive || !_sameLink(link)) co_return;
    const bool stopWasRequested = stopRequested;
    stopRequested = true;
    _cancelTimer(refreshTimer);
    reconnectPending = false;
    _stopWatchdog();
    _repaint();

    const ClientSecureStorage store = secureStore;
    // The service first, so it never keeps refreshing a link that is gone here.
    std::exception_ptr refused;
    try {
        auto forget = core.forget();
        co_await forget;
    } catch (...) {
        refused = std::current_exception();
    }
    if (!alive) co_return;
    if (refused) {
        // The link and the tunnel stay: so must the refresh, and a later "connected" must not
        // read as the answer to a stop this forget never sent.
        if (_sameLink(link)) {
            stopRequested = stopWasRequested;
            if (phase == Phase::connected) _armProfileRefresh();
            if (phase == Phase::connecting) _armWatchdog(connectEpoch);
            _repaint();
        }
        std::rethrow_exception(refused);
    }
    // The service agreed: only now does the link's identity end.
    ++identityEpoch;
    stage.reset();
    lastFailure.reset();
    _repaint();
    auto clear = _clearProfileCache();
    co_await clear;
    auto removeLink = store.remove(QString::fromLatin1(secure_keys::kSubscription));
    co_await removeLink;
    if (!alive) co_return;

    // Once the stored link is gone the page follows, even if the former country setting or the
    // support data cannot be deleted (the first such failure still reaches the caller).
    std::exception_ptr storesFailure;
    try {
        auto removeCountry = store.remove(QString::fromLatin1(secure_keys::kPreferredCountry));
        co_await removeCountry;
    } catch (...) {
        storesFailure = std::current_exception();
    }
    if (!alive) co_return;
    if (link) {
        spawn(_reporter().forget(*link), "report forget");
        try {
            auto retire = _retireSupportStores(*link);
            co_await retire;
        } catch (...) {
            if (!storesFailure) storesFailure = std::current_exception();
        }
        if (!alive) co_return;
    }
    phase = Phase::idle;
    errorMessage.reset();
    subscription.reset();
    preferredCountry.reset();
    exitInfo.reset();
    _repaint();
    _bumpTick();
    _syncUiClock();
    if (storesFailure) std::rethrow_exception(storesFailure);
}

Task<> HomeController::_retireSupportStores(QString link) {
    QString queueKey;
    QString journalKey;
    try {
        queueKey = supportQueueStorageKey(link, deps_.linkSettings);
        journalKey = supportReplyStorageKey(link, deps_.linkSettings);
    } catch (const SubscriptionError &) {
        // A link without an identity never had support stores.
        co_return;
    }
    const ClientSecureStorage store = secureStore;
    // The support layer deletes each key under its store's own lock, after what is in flight, and
    // refuses later writes, so no flush or submit writes a forgotten link's data back.
    if (const std::shared_ptr<SupportFlush> support = deps_.support) {
        auto retire = support->retire(link);
        co_await retire;
    }
    auto removeQueue = store.remove(queueKey);
    co_await removeQueue;
    auto removeJournal = store.remove(journalKey);
    co_await removeJournal;
}

Task<> HomeController::_handleRevoked(QString link) {
    auto step = [this, link]() { return _revokeStep(link); };
    auto queued = _mutateIdentity(std::move(step), true);
    co_await queued;
}

Task<> HomeController::_revokeStep(QString link) {
    const Token alive = lifetime_.token();
    if (!alive || !_sameLink(link)) co_return;
    ++identityEpoch;
    stage.reset();
    lastFailure.reset();
    _cancelTimer(refreshTimer);
    reconnectPending = false;
    _stopWatchdog();
    _repaint();

    auto clear = _clearProfileCache();
    co_await clear;
    if (!alive) co_return;
    stopRequested = true;
    auto forget = core.forget();
    co_await forget;
    if (!alive || !_sameLink(link)) co_return;

    if (deps_.dialogs) deps_.dialogs->closeRoutesAboveFirst();
    phase = Phase::idle;
    errorMessage = message(MessageKey::errorRevoked);
    exitInfo.reset();
    stats = CoreStats::empty();
    ++sampleCount;
    speedHistory = SpeedHistory{};
    _repaint();
    _bumpTick();
    _syncUiClock();
}

}  // namespace qorv
