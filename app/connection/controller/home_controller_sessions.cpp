// Profile sessions of the home controller: promotion of the pending session, the profile cache,
// confirmation, the app-owned refresh and the hand-over of the refresh to the tunnel service.
#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "app/connection/controller/home_controller.h"
#include "app/connection/controller/controller_rules.h"
#include "app/connection/records/storage_keys.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/refresh_policy.h"
#include "base/log.h"

namespace qorv {

namespace {

// Carries a profile from download to a confirmed, cached session and keeps it fresh while the
// tunnel runs. A pending session becomes applied once the core does not contradict it, is saved
// through the identity queue and is then confirmed. After that either the app refreshes it by
// timer, or the tunnel service does so once _acceptNativeRefresh has taken its reply;
// nativeRefreshOwned says which, and keeps the app's timers off. connectEpoch, statusEpoch and
// refreshEpoch are captured before a suspension and compared after it, so late answers are
// dropped. _clearProfileCache ends all of this when the link changes.
constexpr std::int64_t kServiceClockSkewMs = 300'000;


void logRevocationFailure(std::exception_ptr error) {
    logDetachedFailure("revocation", std::move(error));
}

}  // namespace

// Turns the pending session into the applied one. It must have been prepared and started in the
// current connect attempt and for the current link; otherwise the call does nothing, so it can be
// repeated on later events.
Task<> HomeController::_tryPromotePendingSession() {
    const std::shared_ptr<PendingProfileSession> session = pending;
    const std::optional<QString> link = subscription;
    if (!session || phase != Phase::connected || !session->prepared() || !session->started() ||
        session->connectEpoch() != connectEpoch || !link || session->profile().subscription() != *link)
        co_return;
    const Token alive = lifetime_.token();
    const std::int64_t epoch = connectEpoch;

    auto read = core.runningSession();
    const std::optional<RunningSessionSnapshot> snapshot = co_await read;
    if (!alive || phase != Phase::connected || pending != session || connectEpoch != epoch || !_sameLink(link))
        co_return;
    // Only a contradiction blocks the promotion. No snapshot at all, or a connected one without a
    // session id or digest, passes; a connected snapshot with a different id does not.
    if (snapshot) {
        if (snapshot->state != kConnected) co_return;
        if (snapshot->sessionId && *snapshot->sessionId != session->sessionId()) co_return;
        if (snapshot->configSha256 && *snapshot->configSha256 != session->configSha256()) co_return;
    }
    // Statistics of another session still in hand: wait for the next event (_onStats retries).
    if ((stats.sessionId && *stats.sessionId != session->sessionId()) ||
        (stats.configSha256 && *stats.configSha256 != session->configSha256())) {
        promotionDeferred_ = true;
        co_return;
    }
    promotionDeferred_ = false;

    // A reference into the session: the local shared_ptr keeps it valid after pending is reset
    // below.
    const DownloadedProfile &profile = session->profile();
    const AppliedProfileSession promoted(session->sessionId(), *link, profile.rawProfile(), profile.profileSha256(),
                                         session->preferredCountry(), session->configSha256(), profile.fetchedAt(),
                                         _now(), profile.refreshInterval());
    pending.reset();
    applied = std::make_shared<AppliedProfileSession>(promoted);
    _repaint();

    bool saved = true;
    try {
        auto save = _saveAppliedProfileCache(promoted);
        co_await save;
    } catch (...) {
        saved = false;
    }
    if (!alive) co_return;
    if (!saved) {
        if (_sameLink(link)) {
            ++refreshRetries;
            _armProfileRetry();
        }
        co_return;
    }
    if (phase == Phase::connected && applied && applied->sessionId() == promoted.sessionId() && _sameLink(link)) {
        auto confirm = _confirmAppliedSession(promoted);
        co_await confirm;
    }
}

// Tries the service's ownership first, then confirms the session from the app. Must not run inside
// an identity step: on a revocation it queues one and waits for it, so the outer step would be
// waiting for itself.
Task<> HomeController::_confirmAppliedSession(AppliedProfileSession session) {
    const QString link = session.subscription();
    const Token alive = lifetime_.token();
    auto same = [this, alive, &session, &link] {
        return alive && phase == Phase::connected && _sameLink(link) && applied &&
               applied->sessionId() == session.sessionId();
    };
    if (!same()) co_return;

    auto exchange = _ensureNativeRefreshOwner();
    const bool serviceOwned = co_await exchange;
    // While the tunnel service owns the refresh it confirms for itself.
    if (!alive || serviceOwned || !same()) co_return;

    // Kept for later because co_await is not allowed inside a catch handler; the failure is
    // classified and acted on after the try block.
    std::exception_ptr failure;
    try {
        const QUrl url = subscriptionUri(link, deps_.linkSettings);
        auto confirm = deps_.confirmProfile(url, session.rawProfile());
        co_await confirm;
    } catch (...) {
        failure = std::current_exception();
    }
    // A result for a session that has ended is dropped, failures included, so a late revoked
    // answer does not touch the link or session that followed.
    if (!same()) co_return;
    if (!failure) {
        applied = std::make_shared<AppliedProfileSession>(session.markConfirmed());
        _armProfileRefresh();
        co_return;
    }
    bool revoked = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SubscriptionError &e) {
        revoked = e.problem() == SubscriptionProblem::revoked;
    } catch (...) {
    }
    if (!revoked) {
        ++refreshRetries;
        _armProfileRetry();
        co_return;
    }
    try {
        auto revoke = _handleRevoked(link);
        co_await revoke;
    } catch (...) {
        logRevocationFailure(std::current_exception());
    }
}

// Waits for the identity queue, so it must not be called from within an identity step. isCurrent
// may be empty; if given, it is asked when the step starts and again after the write.
Task<> HomeController::_saveAppliedProfileCache(AppliedProfileSession session, std::function<bool()> isCurrent) {
    const Token alive = lifetime_.token();
    // Queued behind the link changes, but it does not block connecting.
    auto step = [this, alive, session, isCurrent]() { return _saveAppliedProfileCacheStep(alive, session, isCurrent); };
    auto queued = _mutateIdentity(step, false);
    co_await queued;
}

Task<> HomeController::_saveAppliedProfileCacheStep(Token alive, AppliedProfileSession session,
                                                    std::function<bool()> isCurrent) {
    if (!alive) co_return;
    if (isCurrent && !isCurrent()) co_return;
    const QString link = session.subscription();
    // Time may have passed in the queue: a session replaced or forgotten since then must not be
    // written back over the cleared cache.
    if (!_sameLink(link) || !applied || applied->sessionId() != session.sessionId()) co_return;

    const ProfileCacheRecord record(ProfileCacheRecord::ownerOf(link), session.rawProfile(), session.fetchedAt(),
                                    session.refreshInterval(), session.configSha256());
    const ClientSecureStorage store = secureStore;
    auto write = store.write(QString::fromLatin1(secure_keys::kProfileCache), record.encode());
    co_await write;
    if (!alive || (isCurrent && !isCurrent()) || !_sameLink(link)) co_return;
    // Memory follows the store only after a successful write. If the write throws, these fields
    // still describe the older profile, and the staleness checks go by its fetch time.
    cachedProfile = DownloadedProfile(session.fetchedAt(), session.rawProfile(), link, session.refreshInterval());
    profileFetchedAt = session.fetchedAt();
    refreshInterval = session.refreshInterval();
    runningDigest = session.configSha256();
    _repaint();
    _bumpTick();
}

// Callers during a running refresh share its future instead of starting a second download. Without
// a link, without a connected tunnel or with a restart pending, the result is a finished future,
// not an error.
SharedFuture<> HomeController::_refreshProfile() {
    if (!subscription || phase != Phase::connected || reconnectPending) return completedFuture();
    if (refreshRun.valid() && !refreshRun.isReady()) return refreshRun;
    const std::uint64_t seq = ++refreshRunSeq_;
    SharedFuture<> run = SharedFuture<>::fromTask(_doRefreshProfile());
    if (run.isReady()) return run;
    refreshRun = run;
    const Token alive = lifetime_.token();
    // The sequence number lets a finished run clear only its own entry: run 3 reporting after run
    // 4 was stored leaves run 4 in place.
    run.onReady([this, alive, seq] {
        if (alive && refreshRunSeq_ == seq) refreshRun = SharedFuture<>();
    });
    return run;
}

// Has two paths. If the service owns the refresh, it is asked only when the profile is stale.
// Otherwise the app downloads, builds the configuration and compares it with the running digest,
// then adopts the profile in place or restarts the tunnel.
Task<> HomeController::_doRefreshProfile() {
    const std::optional<QString> link = subscription;
    if (!link || phase != Phase::connected || reconnectPending) co_return;
    const std::int64_t generation = ++refreshEpoch;
    const Token alive = lifetime_.token();
    auto stillRefreshing = [this, alive, generation, &link] {
        return alive && refreshEpoch == generation && phase == Phase::connected && _sameLink(link) &&
               !reconnectPending;
    };

    std::exception_ptr failure;
    try {
        auto exchange = _ensureNativeRefreshOwner();
        const bool serviceOwned = co_await exchange;
        if (!alive) co_return;
        if (serviceOwned) {
            if (refreshEpoch != generation || !_sameLink(link) || phase != Phase::connected) co_return;
            if (!profileIsStale(profileFetchedAt, _now(), refreshInterval)) co_return;
            const std::int64_t status = statusEpoch;
            const std::int64_t connect = connectEpoch;
            auto now = core.refreshProfileNow(nativeProfileUrl(*link, deps_.linkSettings));
            const std::optional<NativeRefreshState> reply = co_await now;
            if (!alive) co_return;
            // Copies link, unlike the lambda above, as this one is handed to other coroutines. It
            // also pins the status and connect epochs read just before the request.
            std::function<bool()> current = [this, alive, generation, status, connect, link] {
                return alive && refreshEpoch == generation && statusEpoch == status && connectEpoch == connect &&
                       _sameLink(link) && phase == Phase::connected;
            };
            auto accept = _acceptNativeRefresh(reply, *link, current);
            co_await accept;
            co_return;
        }

        auto fetch = deps_.fetchProfile(subscriptionUri(*link, deps_.linkSettings));
        const ProfileResponse response = co_await fetch;
        if (!stillRefreshing()) co_return;
        const DownloadedProfile fresh(_now(), response.body, *link, response.refreshInterval);
        const QString config = buildTunConfig(fresh.rawProfile(), preferredCountry);

        auto resolve = _resolveRunningDigestAndSession(*link);
        const RunningDigestAnswer running = co_await resolve;
        if (!stillRefreshing()) co_return;

        if (profileRefreshAction(config, running.digest) != ProfileRefreshAction::confirm) {
            // The restart takes this profile; nothing is downloaded again.
            freshProfile = fresh;
            auto restart = _reconnect();
            co_await restart;
            co_return;
        }

        // The running configuration is this one already: adopt the new profile in place. The
        // session id is the one the core reports, else ours, else the statistics'; "attached" only
        // when nobody knows it.
        QString sessionId = kAttachedSession;
        if (running.sessionId && !running.sessionId->isEmpty()) sessionId = *running.sessionId;
        else if (applied) sessionId = applied->sessionId();
        else if (stats.sessionId && !stats.sessionId->isEmpty()) sessionId = *stats.sessionId;
        // The tunnel was not restarted, so the apply time stays. Applied at 10:00 and refreshed at
        // 22:00, the session keeps 10:00 and only its fetch time moves.
        const WallTime appliedAt = applied ? applied->appliedAt() : _now();
        const AppliedProfileSession refreshed(sessionId, *link, fresh.rawProfile(), fresh.profileSha256(),
                                              preferredCountry, profileSha256(config), fresh.fetchedAt(), appliedAt,
                                              fresh.refreshInterval());
        applied = std::make_shared<AppliedProfileSession>(refreshed);
        _repaint();
        auto save = _saveAppliedProfileCache(refreshed);
        co_await save;
        if (alive && refreshEpoch == generation && phase == Phase::connected && _sameLink(link)) {
            auto confirm = _confirmAppliedSession(refreshed);
            co_await confirm;
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // A newer refresh or another link has its own handling, so this failure neither plans a retry
    // nor revokes anything for them.
    if (!alive || refreshEpoch != generation || !_sameLink(link)) co_return;
    bool revoked = false;
    bool retry = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SubscriptionError &e) {
        revoked = e.problem() == SubscriptionProblem::revoked;
        // A tunnel that went down meanwhile has nothing left to refresh.
        retry = !revoked && phase == Phase::connected;
    } catch (...) {
        retry = phase == Phase::connected;
    }
    if (retry) {
        ++refreshRetries;
        _armProfileRetry();
    }
    if (revoked) {
        try {
            auto revoke = _handleRevoked(*link);
            co_await revoke;
        } catch (...) {
            logRevocationFailure(std::current_exception());
        }
    }
}

// Keeps refreshRetries, which the delay is computed from; _armProfileRefresh is what resets it.
// Does nothing once the service owns the refresh.
void HomeController::_armProfileRetry() {
    if (nativeRefreshOwned) return;
    _cancelTimer(refreshTimer);
    refreshTimer = _newTimer();
    const Token alive = lifetime_.token();
    refreshTimer->start(profileRetryDelay(refreshRetries), [this, alive] {
        if (!alive) return;
        // The fired timer is let go first, since _scheduleAttachedRefresh takes a set refreshTimer
        // as a refresh already planned.
        _cancelTimer(refreshTimer);
        _refreshProfile();
    });
}

void HomeController::_armProfileRefresh(std::optional<std::chrono::milliseconds> delay) {
    if (nativeRefreshOwned) {
        _cancelTimer(refreshTimer);
        return;
    }
    refreshRetries = 0;
    _cancelTimer(refreshTimer);
    refreshTimer = _newTimer();
    // Holds the wait between zero and one interval. With an interval of 12 hours, no delay gives
    // 12 hours, 20 hours is cut to 12, and minus 5 minutes becomes zero.
    const std::chrono::milliseconds wait =
        std::clamp(delay.value_or(refreshInterval), std::chrono::milliseconds(0), refreshInterval);
    const Token alive = lifetime_.token();
    refreshTimer->start(wait, [this, alive] {
        if (!alive) return;
        _cancelTimer(refreshTimer);
        _refreshProfile();
    });
}

Task<std::optional<QString>> HomeController::_resolveAuthoritativeRunningDigest(QString link) {
    auto resolve = _resolveRunningDigestAndSession(std::move(link));
    const RunningDigestAnswer answer = co_await resolve;
    co_return std::optional<QString>(answer.digest);
}

// Looks for the running digest in a fixed order: the core's snapshot, the statistics, the applied
// session of this link, the last known value. The session id comes from the snapshot only, so it
// can be missing beside a digest. A snapshot that is not connected gives an empty answer.
Task<HomeController::RunningDigestAnswer> HomeController::_resolveRunningDigestAndSession(QString link) {
    const Token alive = lifetime_.token();
    auto read = core.runningSession();
    const std::optional<RunningSessionSnapshot> snapshot = co_await read;
    if (!alive) co_return RunningDigestAnswer{};
    std::optional<QString> snapshotSession;
    if (snapshot) {
        if (snapshot->state != kConnected) co_return RunningDigestAnswer{};
        snapshotSession = snapshot->sessionId;
        if (snapshot->configSha256 && !snapshot->configSha256->isEmpty()) {
            runningDigest = *snapshot->configSha256;
            co_return RunningDigestAnswer{snapshot->configSha256, snapshotSession};
        }
    }
    if (stats.configSha256 && !stats.configSha256->isEmpty()) {
        runningDigest = *stats.configSha256;
        co_return RunningDigestAnswer{stats.configSha256, snapshotSession};
    }
    if (applied && applied->subscription() == link)
        co_return RunningDigestAnswer{applied->configSha256(), snapshotSession};
    co_return RunningDigestAnswer{runningDigest, snapshotSession};
}

// Shares one ownership exchange per link, connectEpoch and statusEpoch. With epochs 4 and 9 the
// key ends in :4:9; once the status epoch is 10 a new exchange starts, and the old one fails its
// own check.
SharedFuture<bool> HomeController::_ensureNativeRefreshOwner() {
    const QString key = subscription.value_or(QString()) + QLatin1Char(':') + QString::number(connectEpoch) +
                        QLatin1Char(':') + QString::number(statusEpoch);
    if (ownerRun.valid() && !ownerRun.isReady() && ownerRunKey == key) return ownerRun;
    const std::uint64_t seq = ++ownerRunSeq_;
    SharedFuture<bool> run = SharedFuture<bool>::fromTask(_adoptNativeRefreshOwner());
    if (run.isReady()) return run;
    ownerRun = run;
    ownerRunKey = key;
    const Token alive = lifetime_.token();
    run.onReady([this, alive, seq] {
        if (!alive || ownerRunSeq_ != seq) return;
        ownerRun = SharedFuture<bool>();
        ownerRunKey.reset();
    });
    return run;
}

// Returns true when the caller must leave the refresh alone. It first asks for the service's state
// and offers the running profile only if that brings no ownership.
Task<bool> HomeController::_adoptNativeRefreshOwner() {
    const std::optional<QString> link = subscription;
    const std::int64_t connect = connectEpoch;
    const std::int64_t status = statusEpoch;
    const Token alive = lifetime_.token();
    std::function<bool()> current = [this, alive, link, connect, status] {
        return alive && loaded && link && _sameLink(link) && phase == Phase::connected && connectEpoch == connect &&
               statusEpoch == status && !reconnectPending;
    };
    if (!current()) co_return false;

    bool failed = false;
    try {
        auto state = core.refreshProfileState(nativeProfileUrl(*link, deps_.linkSettings));
        const std::optional<NativeRefreshState> reply = co_await state;
        if (!current()) co_return false;
        // The result is true here too: the link is finished, and a caller must not go on to
        // download or confirm with it.
        if (revokedFor(reply, *link)) {
            auto revoke = _handleRevoked(*link);
            co_await revoke;
            co_return true;
        }
        if (!reply) co_return bool(nativeRefreshOwned);
        if (reply->accepted != true && nativeRefreshOwned) co_return true;
        auto accept = _acceptNativeRefresh(reply, *link, current);
        if (co_await accept) co_return true;
        // A reply that did not pass validation does not take back an ownership accepted earlier.
        if (current() && nativeRefreshOwned) co_return true;

        // Offer the refresh to the service, for the profile that provably runs.
        const std::optional<DownloadedProfile> profile = cachedProfile;
        auto read = core.runningSession();
        const std::optional<RunningSessionSnapshot> snapshot = co_await read;
        // The offer needs the core's word that the cached profile is what runs. A missing or
        // different profile digest ends it, and the refresh stays with the app.
        if (!current() || !profile || profile->subscription() != *link || !snapshot ||
            snapshot->state != kConnected || !snapshot->configSha256 ||
            snapshot->profileSha256 != profile->profileSha256())
            co_return false;
        auto metadata = nativeRefreshMetadata(*profile, preferredCountry, _refreshMetadataOptions());
        const NativeRefreshMetadata refresh = co_await metadata;
        if (!current()) co_return false;
        auto configure = core.configureProfileRefresh(refresh, *snapshot->configSha256, profile->profileSha256());
        const std::optional<NativeRefreshState> answer = co_await configure;
        if (!current()) co_return false;
        auto acceptOffer = _acceptNativeRefresh(answer, *link, current);
        const bool owned = co_await acceptOffer;
        co_return bool(owned);
    } catch (...) {
        failed = true;
    }
    // After a failed exchange the known owner stands, unless the link, the epochs or the phase
    // changed meanwhile.
    if (failed && current()) co_return bool(nativeRefreshOwned);
    co_return false;
}

// Checks the reply's fields before it changes any state. A bad field gives false and leaves the
// refresh where it was, while a profile that does not build throws.
Task<bool> HomeController::_acceptNativeRefresh(std::optional<NativeRefreshState> reply, QString link,
                                                std::function<bool()> isCurrent) {
    if (!isCurrent() || !reply) co_return false;
    const NativeRefreshState &r = *reply;
    if (r.accepted != true || r.nativeOwned != true) co_return false;

    const auto &url = r.url;
    if (!url || !sameIdentity(*url, link, deps_.linkSettings)) co_return false;

    const auto &raw = r.rawProfile;
    const auto &configSha = r.configSha256;
    const auto &profileSha = r.profileSha256;
    // The profile digest is recomputed from the body, whereas the configuration digest is checked
    // for its form only.
    if (!raw || !configSha || !isLowerHexSha256(*configSha) || !profileSha || *profileSha != profileSha256(*raw))
        co_return false;

    const auto &sessionId = r.sessionId;
    const auto &fetchedAtMs = r.fetchedAtMs;
    const auto &hours = r.intervalHours;
    const std::int64_t now = _nowMs();
    // A fetch time may lead our clock by at most 300000 ms: with now at 1000000 it passes up to
    // 1300000 and fails at 1300001. The comparison with the maximum comes first so that the
    // addition cannot overflow.
    if (!sessionId || sessionId->isEmpty() || !fetchedAtMs || *fetchedAtMs <= 0 ||
        now > std::numeric_limits<std::int64_t>::max() - kServiceClockSkewMs ||
        *fetchedAtMs > now + kServiceClockSkewMs || !hours || *hours < kMinProfileRefreshHours ||
        *hours > kMaxProfileRefreshHours)
        co_return false;

    // A profile that does not build is the caller's failure.
    buildTunConfig(*raw);
    if (!isCurrent()) co_return false;

    const std::optional<QString> country = r.preferredCountry;
    const Token alive = lifetime_.token();
    const AppliedProfileSession session(*sessionId, link, *raw, profileSha256(*raw), country, *configSha,
                                        wallTimeFromMs(*fetchedAtMs), applied ? applied->appliedAt() : _now(),
                                        std::chrono::hours(*hours));
    // Session and ownership are set before the save: the save step skips a session that is not the
    // applied one, and the flag keeps refresh timers from being armed while it waits.
    applied = std::make_shared<AppliedProfileSession>(session);
    nativeRefreshOwned = true;
    _cancelTimer(refreshTimer);
    _repaint();

    auto save = _saveAppliedProfileCache(session, isCurrent);
    co_await save;
    if (!alive || !isCurrent()) co_return false;
    // The country is taken over only after the save and the last check, so a reply that has gone
    // stale leaves the setting alone.
    preferredCountry = country;
    nativeRefreshOwned = true;
    _cancelTimer(refreshTimer);
    co_return true;
}

Task<> HomeController::_syncRunningSessionFromOwner() {
    const std::int64_t status = statusEpoch;
    const std::int64_t generation = statsGeneration;
    const std::int64_t ownerGeneration = routingOwnerGeneration;
    const Token alive = lifetime_.token();

    auto read = core.runningSession();
    const std::optional<RunningSessionSnapshot> snapshot = co_await read;
    if (!alive || statusEpoch != status || statsGeneration != generation || phase != Phase::connected || !snapshot)
        co_return;
    const bool running = snapshot->state == kConnected;
    // The routing owner has its own generation: if it was updated while the snapshot was awaited,
    // that value stays, and the rest of the snapshot is still used.
    if (foreground && routingOwnerGeneration == ownerGeneration) {
        if (running) _updateRoutingOwner(snapshot->sessionId, snapshot->configSha256, snapshot->profileSha256);
        else _updateRoutingOwner(std::nullopt, std::nullopt, std::nullopt);
        _bumpTick();
    }
    if (!running) co_return;
    if (snapshot->connectedAt && snapshot->connectedAt != connectedAt) {
        connectedAt = snapshot->connectedAt;
        _repaint();
    }
    if (snapshot->configSha256 && !snapshot->configSha256->isEmpty()) runningDigest = *snapshot->configSha256;
    if (loaded) {
        auto exchange = _ensureNativeRefreshOwner();
        co_await exchange;
    }
}

void HomeController::_scheduleAttachedProfileRefresh() {
    if (!mounted_) return;
    spawn(_scheduleAttachedRefresh(), "attached refresh");
}

Task<> HomeController::_scheduleAttachedRefresh() {
    // Tested before and after the ownership exchange, since a connect, a refresh or a timer can
    // start while it is awaited.
    auto idle = [this] {
        return phase == Phase::connected && !pending && !(refreshRun.valid() && !refreshRun.isReady()) &&
               !refreshTimer;
    };
    if (!loaded || !subscription || !idle()) co_return;
    const Token alive = lifetime_.token();

    auto exchange = _ensureNativeRefreshOwner();
    const bool serviceOwned = co_await exchange;
    if (!alive || serviceOwned || !idle()) co_return;

    // Due one interval after the fetch, but never later than one interval from now (a fetch time
    // in the future must not push the refresh out).
    const WallTime now = _now();
    if (!profileFetchedAt || !(now < *profileFetchedAt + refreshInterval)) {
        auto refresh = _refreshProfile();
        co_await refresh;
        co_return;
    }
    // With a 12 hour interval, a profile fetched 5 hours ago waits 7 more; one dated 2 hours ahead
    // would wait 14 and is held to 12.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*profileFetchedAt + refreshInterval - now);
    _armProfileRefresh(std::min(left, refreshInterval));
}

void HomeController::_updateRoutingOwner(std::optional<QString> sessionId, std::optional<QString> configSha256,
                                         std::optional<QString> profileSha256) {
    std::optional<RoutingOwner> owner;
    // All three or none: a partial report clears the owner. The order here is configuration,
    // profile, session, unlike the parameters; as all are strings, a swap would still compile.
    if (sessionId && configSha256 && profileSha256) owner = RoutingOwner{*configSha256, *profileSha256, *sessionId};
    // An unchanged owner keeps its generation, so a snapshot being awaited stays usable, and
    // nothing is repainted.
    if (owner == routingOwner) return;
    routingOwner = std::move(owner);
    ++routingOwnerGeneration;
    _repaint();
}

RefreshMetadataOptions HomeController::_refreshMetadataOptions() const {
    RefreshMetadataOptions options{deps_.requestContext, deps_.linkSettings};
    // A storage already set in the request context wins; the controller's own store only fills the
    // gap.
    if (!options.context.storage) options.context.storage = secureStore;
    return options;
}

// Drops the session in memory before the first suspension, then deletes the stored copies. The
// link changes await it inside their identity step, so it must not queue another one.
Task<> HomeController::_clearProfileCache() {
    // Makes downloads and exchanges still under way fail their epoch checks, so they do not bring
    // the cleared profile back.
    ++connectEpoch;
    ++refreshEpoch;
    nativeRefreshOwned = false;
    cachedProfile.reset();
    profileFetchedAt.reset();
    runningDigest.reset();
    freshProfile.reset();
    pending.reset();
    applied.reset();
    refreshInterval = std::chrono::hours(12);
    // The attempt this clear ends must not leave its watchdog or "reconnecting" behind.
    _stopWatchdog();
    reconnecting = false;
    _repaint();

    const ClientSecureStorage store = secureStore;
    auto removeRecord = store.remove(QString::fromLatin1(secure_keys::kProfileCache));
    // A failure here reaches the link change that called, at a point where memory is already
    // cleared.
    co_await removeRecord;
    for (const char *key : {secure_keys::kCachedProfileBody, secure_keys::kCachedProfileFetchedAt,
                            secure_keys::kCachedProfileUpdateHours, secure_keys::kCoreConfigDigest}) {
        try {
            auto remove = store.remove(QString::fromLatin1(key));
            co_await remove;
        } catch (...) {
            // The older keys are only read while no record exists; best effort.
        }
    }
}

}  // namespace qorv
