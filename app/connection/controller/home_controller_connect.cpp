// Connect and disconnect: the user's toggle, one connect attempt with its watchdog and failure
// path, the status events of the core, the update gate and quitting.
#include <cstdlib>

#include "app/connection/controller/home_controller.h"
#include "app/connection/controller/controller_rules.h"
#include "app/connection/records/access_link.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/profile_fetch.h"
#include "app/connection/service/refresh_policy.h"
#include "base/log.h"
#include "base/random.h"

namespace qorv {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kConnectSlowAfter = 10s;
constexpr std::chrono::milliseconds kConnectTimeoutAfter = 30s;

const QString kConnecting = QStringLiteral("connecting");
const QString kError = QStringLiteral("error");
const QString kRevoked = QStringLiteral("revoked");


Task<> stopQuietly(QorvCore core) {
    try {
        auto stop = core.stop();
        co_await stop;
    } catch (...) {
    }
}

}  // namespace

void HomeController::_sendStop() { spawn(stopQuietly(core), "stop"); }

Task<> HomeController::_toggle() {
    auto alive = lifetime_.token();
    if (!mounted_ || identityBusy || !subscription) co_return;
    if (reconnecting) {
        reconnectPending = false;
        reconnecting = false;
        auto cancel = _abandonConnect();
        co_await cancel;
        co_return;
    }
    switch (phase) {
    case Phase::connected: {
        if (!reconnectPending) {
            stopRequested = true;
            stopSettled = false;
            ++refreshEpoch;
            _cancelTimer(refreshTimer);
        }
        // A reconnect pending from before must not restart the tunnel the user just stopped.
        reconnectPending = false;
        pending.reset();
        phase = Phase::disconnecting;
        _repaint();
        auto stop = _stopAfterUserDisconnect(statusEpoch);
        co_await stop;
        break;
    }
    case Phase::connecting: {
        auto cancel = _abandonConnect();
        co_await cancel;
        break;
    }
    case Phase::disconnecting:
        break;
    case Phase::idle: {
        std::optional<DownloadedProfile> profile = freshProfile;
        if (profile && profileIsStale(profile->fetchedAt(), _now(), profile->refreshInterval())) profile.reset();
        auto start = _startConnect(std::move(profile));
        co_await start;
        break;
    }
    }
}

// A stop that fails leaves the tunnel running: unless the core has reported something since,
// the switch goes back to connected so it stays usable.
Task<> HomeController::_stopAfterUserDisconnect(std::int64_t statusAtStop) {
    auto alive = lifetime_.token();
    try {
        auto stop = core.stop();
        co_await stop;
        QORV_INFO() << "disconnect: the tunnel service took the stop";
    } catch (...) {
        if (!alive) co_return;
        if (phase == Phase::disconnecting && statusEpoch == statusAtStop) {
            phase = Phase::connected;
            stopRequested = false;
            _repaint();
            _armProfileRefresh();
            _toast({MessageKey::errorCore, std::nullopt});
        }
        QORV_WARN() << "stop failed";
    }
}

Task<> HomeController::_startConnect(std::optional<DownloadedProfile> profile) {
    auto alive = lifetime_.token();
    if (!mounted_) co_return;
    if (identityBusy || _blocksConnection() || !subscription) {
        // A restart that cannot run must not leave "reconnecting" on an idle client.
        if (reconnecting) {
            reconnecting = false;
            _repaint();
        }
        co_return;
    }
    const QString link = *subscription;
    freshProfile.reset();
    const std::int64_t epoch = ++connectEpoch;
    stopRequested = false;
    stopSettled = false;

    const QString sessionId = QString::fromLatin1(secureRandomHex(8));
    pending.reset();
    phase = Phase::connecting;
    errorMessage.reset();
    lastFailure.reset();
    stage = ConnectStage::nativeState;
    _repaint();
    _armWatchdog(epoch);

    const auto current = [&] { return alive && connectEpoch == epoch && subscription == link; };
    try {
        const AccessLinkSettings &settings = deps_.linkSettings;
        auto state = core.refreshProfileState(nativeProfileUrl(link, settings));
        const std::optional<NativeRefreshState> reply = co_await state;
        if (!current()) co_return;

        if (revokedFor(reply, link)) {
            auto revoked = _handleRevoked(link);
            co_await revoked;
            co_return;
        }
        const std::optional<DownloadedProfile> saved = nativeSavedProfile(reply, link, _clock);

        if (!profile || profile->subscription() != link) {
            stage = ConnectStage::profileDownload;
            WallTime fetchedAt = _now();
            std::optional<ProfileResponse> downloaded;
            std::exception_ptr networkFailure;
            try {
                auto fetch = deps_.fetchProfile(subscriptionUri(link, settings));
                downloaded = co_await fetch;
            } catch (const SubscriptionError &e) {
                if (e.problem() != SubscriptionProblem::network) throw;
                networkFailure = std::current_exception();
            }
            if (!alive) co_return;
            QString raw;
            std::chrono::milliseconds interval = kDefaultProfileRefreshInterval;
            if (downloaded) {
                raw = downloaded->body;
                interval = downloaded->refreshInterval;
            } else {
                // Offline: the newer of the app's cache and the service's saved copy (a tie keeps
                // the cache), with its own fetch time so the refresh treats it as old.
                std::optional<DownloadedProfile> fallback = cachedProfile;
                if (saved && (!fallback || saved->fetchedAt() > fallback->fetchedAt())) fallback = saved;
                if (!fallback || fallback->subscription() != link) std::rethrow_exception(networkFailure);
                raw = fallback->rawProfile();
                interval = fallback->refreshInterval();
                fetchedAt = fallback->fetchedAt();
            }
            if (!current()) co_return;
            profile = DownloadedProfile(fetchedAt, raw, link, interval);
        }

        if (_blocksConnection()) {
            // The gate listener has normally ended the attempt already; if it could not, the
            // attempt still must not stay "connecting" with nothing to come.
            if (phase == Phase::connecting) {
                _stopWatchdog();
                phase = Phase::idle;
                stage.reset();
                _repaint();
            }
            co_return;
        }

        stage = ConnectStage::profilePreparation;
        const QString config = buildTunConfig(profile->rawProfile(), preferredCountry);

        auto session = std::make_shared<PendingProfileSession>(epoch, *profile, preferredCountry, sessionId, config);
        session->setPrepared(true);
        // A status may have overtaken the attempt before its "start": a stopped one from the
        // previous tunnel leaves it connecting (with its watchdog), so no session waits behind
        // an idle switch; a core error or a stop that is under way (disconnecting) ends it.
        const auto stillWanted = [&] {
            if (phase == Phase::disconnecting || (phase == Phase::idle && errorMessage)) {
                if (pending == session) pending.reset();
                return false;
            }
            if (phase == Phase::idle) {
                phase = Phase::connecting;
                _repaint();
                if (!timeoutTimer || !timeoutTimer->isActive()) _armWatchdog(epoch);
            }
            pending = session;
            return true;
        };
        if (!stillWanted()) co_return;

        if (reply) {
            auto metadata = nativeRefreshMetadata(*profile, preferredCountry, _refreshMetadataOptions());
            NativeRefreshMetadata refresh = co_await metadata;
            if (!current() || !stillWanted()) co_return;
            stage = ConnectStage::nativeStart;
            auto start = core.startProfile(config, profile->profileSha256(), std::move(refresh), sessionId);
            co_await start;
        } else {
            stage = ConnectStage::nativeStart;
            auto start = core.start(config, profile->profileSha256(), sessionId);
            co_await start;
        }

        if (!current() || pending != session) co_return;
        session->setStarted(true);
        if (phase == Phase::connected) {
            // The status overtook the reply. The attempt has succeeded: a failing promotion is
            // logged, never turned into a connect failure.
            try {
                auto promote = _tryPromotePendingSession();
                co_await promote;
            } catch (...) {
                logDetachedFailure("promotion", std::current_exception());
            }
        } else if (phase == Phase::connecting) {
            stage = ConnectStage::tunnelStatus;
            _repaint();
        }
    } catch (...) {
        if (alive) _failConnect(epoch, std::current_exception());
    }
}

// Only an attempt that is still this one and still connecting fails; once "connected" was
// accepted (or the attempt was ended otherwise) a late error changes nothing.
void HomeController::_failConnect(std::int64_t epoch, std::exception_ptr error) {
    if (!mounted_ || connectEpoch != epoch || phase != Phase::connecting) return;
    const ConnectStage failedAt = stage ? *stage : lastFailure ? lastFailure->stage : ConnectStage::nativeState;
    _recordConnectFailure(connectionException(failedAt, error));
    pending.reset();
    reconnecting = false;
    _stopWatchdog();
    // Idle has nothing to refresh (a tunnel the core attached meanwhile may have armed it).
    _cancelTimer(refreshTimer);
    phase = Phase::idle;
    errorMessage = errorMessageOf(error);
    _repaint();
}

void HomeController::_recordConnectFailure(ConnectFailureReason reason) {
    if (!lastFailure || reason == ConnectFailureReason::serviceUnavailable) {
        const ConnectStage at = reason == ConnectFailureReason::serviceUnavailable
                                    ? ConnectStage::nativeStart
                                    : stage.value_or(ConnectStage::tunnelStatus);
        lastFailure = ConnectFailure{reason, at};
        _reportWindowsConnection(at, QString::fromLatin1(name(reason)));
    }
    stage.reset();
}

void HomeController::_reportWindowsConnection(ConnectStage at, QString outcome) {
    if (!mounted_ || !subscription) return;
    spawn(_reporter().capture(*subscription, at, std::move(outcome)), "connection report");
}

void HomeController::_armWatchdog(std::int64_t epoch) {
    _stopWatchdog();
    slowTimer = _newTimer();
    slowTimer->start(kConnectSlowAfter, [this, epoch] {
        if (!mounted_ || connectEpoch != epoch || phase != Phase::connecting) return;
        connectSlow = true;
        _repaint();
    });
    timeoutTimer = _newTimer();
    timeoutTimer->start(kConnectTimeoutAfter, [this, epoch] {
        if (!mounted_ || connectEpoch != epoch || phase != Phase::connecting) return;
        _recordConnectFailure(ConnectFailureReason::timeout);
        spawn(_abandonConnect(ControllerMessage{MessageKey::errorConnectTimeout, std::nullopt}), "connect time-out");
    });
}

void HomeController::_stopWatchdog() {
    _cancelTimer(slowTimer);
    _cancelTimer(timeoutTimer);
    if (connectSlow) {
        connectSlow = false;
        _repaint();
    }
}

Task<> HomeController::_abandonConnect(std::optional<ControllerMessage> message) {
    auto alive = lifetime_.token();
    stage.reset();
    if (!message) lastFailure.reset();
    stopRequested = true;
    stopSettled = false;
    ++connectEpoch;
    ++refreshEpoch;
    pending.reset();
    freshProfile.reset();
    reconnectPending = false;
    reconnecting = false;
    _stopWatchdog();
    // Idle has nothing to refresh; a timer left armed would fire into the next connection.
    _cancelTimer(refreshTimer);
    phase = Phase::idle;
    errorMessage = message;
    _repaint();
    auto stop = core.stop();
    co_await stop;
    if (alive) stopSettled = true;
}

Task<> HomeController::_reconnect() {
    auto alive = lifetime_.token();
    if (!mounted_ || phase != Phase::connected) co_return;
    ++refreshEpoch;
    _cancelTimer(refreshTimer);
    pending.reset();
    reconnectPending = true;
    reconnecting = true;
    phase = Phase::disconnecting;
    _repaint();
    const std::int64_t statusAtStop = statusEpoch;
    try {
        auto stop = core.stop();
        co_await stop;
    } catch (...) {
        if (!alive) co_return;
        // The old tunnel still runs and no status will come: back to connected, and the refresh
        // tries again later instead of showing "reconnecting" for good.
        if (phase == Phase::disconnecting && reconnectPending && statusEpoch == statusAtStop) {
            phase = Phase::connected;
            reconnectPending = false;
            reconnecting = false;
            freshProfile.reset();
            ++refreshRetries;
            _repaint();
            _armProfileRetry();
        }
        QORV_WARN() << "stop for a reconnect failed";
    }
}

void HomeController::_onStatus(QString text) {
    if (!mounted_) return;
    const bool isConnected = text == kConnected;
    const bool isConnecting = text == kConnecting;
    if (!(isConnected && phase == Phase::connected)) ++statusEpoch;
    if (text == kRevoked) {
        spawn(_checkNativeRevocation(), "revocation check");
        if (!mounted_) return;
    }
    if (isConnected && (stopRequested || identityBusy)) {
        _sendStop();
        return;
    }
    if (isConnecting && stopRequested) {
        if (!stopSettled) return;
        stopRequested = false;
    }
    if (!isConnected && !isConnecting) stopSettled = true;
    // Until its "start" is answered, a stopped tunnel is the one from before this attempt: a poll
    // that read the status just before the start can deliver it after the attempt began. Ending
    // the attempt here would take the tunnel that then comes up for someone else's and download
    // its profile again; the attempt stays connecting, bounded by its watchdog.
    if (!isConnected && !isConnecting && text != kError && text != kRevoked && phase == Phase::connecting && pending &&
        !pending->started())
        return;
    if (isConnected && pending) {
        spawn(_acceptPendingConnected(pending), "accept connected");
        return;
    }
    _applyStatus(std::move(text));
}

Task<> HomeController::_acceptPendingConnected(std::shared_ptr<PendingProfileSession> session) {
    auto alive = lifetime_.token();
    std::optional<RunningSessionSnapshot> snapshot;
    try {
        auto running = core.runningSession();
        snapshot = co_await running;
    } catch (...) {
        // Unreadable answer: the event is dropped and the watchdog bounds the attempt.
        co_return;
    }
    if (!alive || stopRequested || pending != session || session->connectEpoch() != connectEpoch) co_return;
    if (snapshot) {
        if (snapshot->state != kConnected) co_return;
        if (snapshot->sessionId && *snapshot->sessionId != session->sessionId()) co_return;
        if (snapshot->configSha256 && *snapshot->configSha256 != session->configSha256()) co_return;
    }
    _applyStatus(kConnected);
}

void HomeController::_applyStatus(QString text) {
    if (!mounted_) return;
    const bool isConnected = text == kConnected;
    const bool isConnecting = text == kConnecting;
    const Phase before = phase;

    if ((isConnected || isConnecting) && _blocksConnection()) {
        _sendStop();
        return;
    }
    if (isConnected && phase == Phase::disconnecting && reconnectPending && !pending) return;
    if (isConnected && stage) _reportWindowsConnection(ConnectStage::tunnelStatus, kConnected);

    const bool repeated = isConnected && before == Phase::connected;
    if (!repeated) {
        _cancelTimer(pathTimer);
        _updateRoutingOwner(std::nullopt, std::nullopt, std::nullopt);
    }
    // Haptic feedback has no effect on the desktop.

    if (!repeated) _invalidateExit();
    if (isConnected) {
        phase = Phase::connected;
        reconnecting = false;
        reconnectPending = false;
        errorMessage.reset();
        stage.reset();
        lastFailure.reset();
        if (!connectedAt) connectedAt = _now();
    } else if (isConnecting) {
        phase = Phase::connecting;
    } else {
        phase = Phase::idle;
        nativeRefreshOwned = false;
        connectedAt.reset();
        pathSeenAlive = false;
        lastPathRecheck.reset();
        stats = CoreStats::empty();
        ++sampleCount;
        speedHistory.down.clear();
        speedHistory.up.clear();
        pending.reset();
        applied.reset();
        if (!reconnectPending) reconnecting = false;
        if (text == kError) {
            if (before == Phase::connecting) _recordConnectFailure(ConnectFailureReason::nativeError);
            reconnecting = false;
            reconnectPending = false;
            freshProfile.reset();
            errorMessage = ControllerMessage{MessageKey::errorCore, std::nullopt};
        }
    }
    _repaint();

    _bumpTick();
    _syncUiClock();
    if (!mounted_) return;

    if (isConnecting) {
        // Also a connect the core began by itself is bounded.
        if (!timeoutTimer || !timeoutTimer->isActive()) _armWatchdog(connectEpoch);
    } else {
        _stopWatchdog();
    }
    if (!isConnecting && !repeated) _cancelTimer(refreshTimer);

    if (repeated) {
        if (pending) spawn(_tryPromotePendingSession(), "promotion");
        else if (loaded && nativeRefreshOwned) _ensureNativeRefreshOwner();
        return;
    }
    if (isConnected) {
        if (pending) {
            spawn(_tryPromotePendingSession(), "promotion");
        } else {
            // A tunnel started elsewhere or before this run.
            spawn(_syncRunningSessionFromOwner(), "running session");
            if (!mounted_) return;
            spawn(_scheduleAttachedRefresh(), "attached refresh");
        }
        if (!mounted_) return;
        spawn(_probeExit(0), "exit probe");
        if (!mounted_) return;
        spawn(_flushSupport(), "support flush");
        if (!mounted_) return;
        if (deps_.updates) deps_.updates->noteConnected();
        return;
    }
    if (!isConnecting && reconnectPending) {
        reconnectPending = false;
        std::optional<DownloadedProfile> profile = std::move(freshProfile);
        freshProfile.reset();
        spawn(_startConnect(std::move(profile)), "reconnect");
    }
}

Task<> HomeController::_checkNativeRevocation() {
    auto alive = lifetime_.token();
    const std::int64_t epoch = connectEpoch;
    if (!mounted_ || !loaded || !subscription) co_return;
    const QString link = *subscription;
    std::optional<NativeRefreshState> reply;
    try {
        auto state = core.refreshProfileState(nativeProfileUrl(link, deps_.linkSettings));
        reply = co_await state;
    } catch (...) {
        co_return;
    }
    if (!alive || subscription != link || connectEpoch != epoch) co_return;
    if (!revokedFor(reply, link)) co_return;
    auto revoked = _handleRevoked(link);
    co_await revoked;
}

void HomeController::_onUpdate() {
    if (!mounted_) return;
    const bool blocks = _blocksConnection();
    if (blocks && !lastBlocksConnection) {
        ++connectEpoch;
        ++refreshEpoch;
        stopRequested = true;
        reconnectPending = false;
        reconnecting = false;
        freshProfile.reset();
        pending.reset();
        _cancelTimer(refreshTimer);
        _stopWatchdog();
        // No status will follow an attempt that never reached "start".
        if (phase == Phase::connecting) {
            phase = Phase::idle;
            stage.reset();
        }
        _repaint();
        _sendStop();
    }
    lastBlocksConnection = blocks;
}

Task<> HomeController::_quitDesktop() {
    auto alive = lifetime_.token();
    if (!mounted_ || quitting) co_return;
    quitting = true;
    stopRequested = true;
    reconnectPending = false;
    reconnecting = false;
    ++refreshEpoch;
    ++connectEpoch;
    pending.reset();
    _stopWatchdog();
    _cancelTimer(refreshTimer);
    const bool running = phase != Phase::idle;
    // The cancelled attempt gets no status of its own; if the quit fails the switch is usable.
    if (phase == Phase::connecting) {
        phase = Phase::idle;
        stage.reset();
    }
    _repaint();
    try {
        if (running) {
            auto stop = core.stop();
            co_await stop;
        }
        if (!alive) co_return;
        if (!bridge) throw std::runtime_error("no desktop bridge");
        auto desktop = bridge;
        auto quit = desktop->quitApp();
        co_await quit;
    } catch (...) {
        if (alive) _toast({MessageKey::errorCore, std::nullopt});
    }
    if (alive) quitting = false;
}

}  // namespace qorv
