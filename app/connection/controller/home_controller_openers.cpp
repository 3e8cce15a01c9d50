// The home controller's openers (settings' follow-ups, details, no access, language, quick
// tile), the tray sync and what the details panel reads: the verified routing summary and the
// reachability measurement tied to the running session.
#include <exception>

#include <QMetaObject>

#include "app/connection/controller/controller_rules.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/reachability.h"
#include "base/log.h"

namespace qorv {

namespace {

// Opens the home page's panels, mirrors the page's state to the desktop tray and answers the
// details panel's questions about the running session. The openers check mounted_ and spawn a
// member coroutine, so their callers do not wait. A tray state goes from trayState through
// trayLatest to one queued _sendTray, which hands it on here. The routing summary and the
// reachability measurement accept an applied session, or the cached profile if it rebuilds to the
// digest the core reports. A measurement is tied to the epochs read at its start, so a reconnect
// or a link change ends its validity.
Task<> sendTray(std::shared_ptr<DesktopBridge> bridge, DesktopTrayState state) {
    try {
        auto send = bridge->syncTrayState(std::move(state));
        co_await send;
    } catch (...) {
        // The next change sends a new state; the reply carries nothing to act on.
        QORV_WARN() << "tray state not delivered";
    }
}

}  // namespace

// ---- the public entry points

void HomeController::openSettings() {
    // A request made while a panel is already up is dropped here; the openers below test only
    // mounted_.
    if (mounted_ && !panelOpen) spawn(_openSettings(), "settings");
}

void HomeController::openDetails() {
    if (mounted_) spawn(_openDetails(), "details");
}

void HomeController::openNoAccess() {
    if (mounted_) spawn(_openNoAccess(), "no access");
}

void HomeController::openLanguage() {
    if (mounted_) spawn(_openLanguage(), "language");
}

void HomeController::addQuickTile() {
    if (mounted_) spawn(_addQuickTile(), "quick tile");
}

// ---- openers

Task<> HomeController::_showPanel(std::function<Task<>(HomeDialogs &)> open) {
    if (!deps_.dialogs) co_return;
    auto dialogs = deps_.dialogs;
    // These panels return no answer. The constant true only gives _withPanel a value to pass back,
    // and it is not read.
    auto shown = _withPanel([dialogs, open]() -> Task<bool> {
        auto panel = open(*dialogs);
        co_await panel;
        co_return true;
    });
    co_await shown;
}

Task<> HomeController::_openDetails() {
    return _showPanel([this](HomeDialogs &dialogs) { return dialogs.openDetails(*this); });
}

Task<> HomeController::_openNoAccess() {
    return _showPanel([](HomeDialogs &dialogs) { return dialogs.openNoAccess(); });
}

// Like every other panel the language page pauses the home page while it is up.
Task<> HomeController::_openLanguage() {
    return _showPanel([](HomeDialogs &dialogs) { return dialogs.openLanguage(); });
}

Task<> HomeController::_addQuickTile() {
    const Token alive = lifetime_.token();
    bool added = false;
    // A request that throws is treated like a refusal, and the toast then names the manual way.
    try {
        auto request = core.requestQuickTile();
        added = co_await request;
    } catch (...) {
        added = false;
    }
    if (!alive) co_return;
    _toast({added ? MessageKey::quickTileAdded : MessageKey::quickTileManual, std::nullopt});
}

// ---- tray sync

DesktopTrayState HomeController::trayState(const L10n &texts, const TrayLook &look) const {
    // An error outranks everything else: a page that is connected but holds an errorMessage shows
    // as an error in both the phase and the text.
    const bool error = errorMessage.has_value();
    // Both transitions count as busy. While disconnecting, the phase string is therefore
    // "connecting", and only the status text tells the two apart.
    const bool busy = phase == Phase::connecting || phase == Phase::disconnecting;
    QString trayPhase;
    if (error)
        trayPhase = QStringLiteral("error");
    else if (reconnecting)
        trayPhase = QStringLiteral("reconnecting");
    else if (busy)
        trayPhase = QStringLiteral("connecting");
    else if (phase != Phase::connected)
        trayPhase = QStringLiteral("idle");
    else
        trayPhase = QStringLiteral("connected");

    QString status;
    if (error)
        status = texts.statusError();
    else if (reconnecting)
        status = texts.statusReconnecting();
    else if (phase == Phase::disconnecting)
        status = texts.statusDisconnecting();
    else if (phase == Phase::connecting)
        status = texts.statusConnecting();
    else if (phase != Phase::connected)
        status = texts.statusIdle();
    else
        status = texts.statusConnected();

    // The toggle ignores errors and follows the tunnel: connected with an error still offers to
    // disconnect. Without a link there is nothing to connect, so the desktopOpen text is used.
    QString toggle;
    if (!subscription)
        toggle = texts.desktopOpen();
    else if (busy || phase == Phase::connected)
        toggle = texts.disconnect();
    else
        toggle = texts.connect();

    return DesktopTrayState{.phase = trayPhase,
                            .hasSubscription = subscription.has_value(),
                            .statusText = status,
                            .toggleLabel = toggle,
                            .settingsLabel = texts.settings(),
                            .quitLabel = texts.desktopQuit(),
                            .appearance = look.appearance,
                            .dark = look.dark,
                            .reducedMotion = look.reducedMotion,
                            .rtl = look.rtl};
}

void HomeController::syncDesktopTray(const L10n &texts, const TrayLook &look) {
    if (mounted_) _syncDesktopTray(trayState(texts, look));
}

// Holds the newest state and at most one queued send. A state equal to the last one sent schedules
// nothing.
void HomeController::_syncDesktopTray(DesktopTrayState state) {
    trayLatest = std::move(state);
    if (trayScheduled) return;  // the pending send takes the newest state
    if (traySent && *traySent == *trayLatest) return;
    trayScheduled = true;
    // After the frame that built it: several builds of one frame give one send.
    QMetaObject::invokeMethod(this, [this] { _sendTray(); }, Qt::QueuedConnection);
}

void HomeController::_sendTray() {
    trayScheduled = false;
    if (!mounted_ || !trayLatest) return;
    // The state can have gone back while the send was waiting: with A sent, B queued and A set
    // again, nothing needs to go out.
    if (traySent && *traySent == *trayLatest) return;
    // Recorded at the hand-over, not on delivery. sendTray swallows a failure, so an equal state
    // is not sent a second time.
    traySent = trayLatest;
    if (bridge) spawn(sendTray(bridge, *trayLatest), "tray sync");
}

// ---- details panel reads

std::optional<HomeController::ConnectionIdentity> HomeController::connectionCheckKey() const {
    // Needs an applied session, so a tunnel attached at start-up has no key until one exists. A
    // new connect, configuration, network or selection changes the key, which sets an older check
    // apart.
    if (phase != Phase::connected || !applied) return std::nullopt;
    return ConnectionIdentity{connectEpoch, applied->configSha256(), stats.networkEpoch, stats.selected};
}

// Unlike connectionCheckKey this also works for an attached tunnel, since speedTestIdentity falls
// back on runningDigest. It gives nothing in the background or while a link change blocks the
// page.
std::optional<HomeController::ConnectionIdentity> HomeController::routeEstimateIdentity() const {
    if (!mounted_ || !foreground || identityBusy || phase != Phase::connected) return std::nullopt;
    return speedTestIdentity().connection;
}

// Has no condition on the phase: the caller gets whatever is known now. identityEpoch is included
// because imports, forgets and revocations move it, so results of a former link do not match.
HomeController::SpeedTestIdentity HomeController::speedTestIdentity() const {
    const QString digest = applied ? applied->configSha256() : runningDigest.value_or(QString());
    return SpeedTestIdentity{identityEpoch, ConnectionIdentity{connectEpoch, digest, stats.networkEpoch, stats.selected}};
}

namespace {

// The running configuration is the one the profile builds (no preferred country: only a service
// answer sets one, and that answer makes an applied session).
bool buildsConfiguration(const QString &rawProfile, const QString &configSha256) {
    try {
        return profileSha256(buildTunConfig(rawProfile, std::nullopt)) == configSha256;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Answers only when the profile at hand is shown to be the one the core runs. A mismatch returns
// nothing and leaves the cached summary as it was.
std::optional<ProfileRoutingSummary> HomeController::_verifiedRoutingSummary() {
    if (!foreground || phase != Phase::connected || !routingOwner) return std::nullopt;
    const RoutingOwner owner = *routingOwner;
    const bool hasApplied = applied != nullptr;
    QString raw;
    if (hasApplied) {
        // All of these must agree. After a restart the core can report a new session id while
        // applied still holds the old one, and then no summary is given.
        if (!subscription || applied->subscription() != *subscription || applied->sessionId() != owner.sessionId ||
            applied->configSha256() != owner.configSha256 || applied->profileSha256() != owner.profileSha256)
            return std::nullopt;
        raw = applied->rawProfile();
    } else {
        if (!cachedProfile || !subscription || cachedProfile->subscription() != *subscription ||
            cachedProfile->profileSha256() != owner.profileSha256)
            return std::nullopt;
        raw = cachedProfile->rawProfile();
    }
    // hasApplied is part of the key: an attached tunnel whose rebuild did not match stores an
    // empty summary, which must not be served once an applied session with the same digests
    // exists.
    if (routingSummaryCache && routingSummaryCache->profileSha256 == owner.profileSha256 &&
        routingSummaryCache->configSha256 == owner.configSha256 && routingSummaryCache->applied == hasApplied)
        return routingSummaryCache->summary;

    // An attached tunnel: the cached profile is what runs only if it rebuilds the running
    // configuration exactly.
    const bool verified = hasApplied || buildsConfiguration(raw, owner.configSha256);
    std::optional<ProfileRoutingSummary> summary;
    if (verified) summary = ProfileRoutingSummary::fromProfile(raw);
    routingSummaryCache = RoutingSummaryCache{owner.profileSha256, owner.configSha256, hasApplied, summary};
    return summary;
}

// ---- reachability

Task<std::optional<bool>> HomeController::measureReachability(std::optional<QString> destination,
                                                               std::optional<std::int64_t> resourceId) {
    return _measureReachability(std::move(destination), resourceId);
}

HomeController::ScreenSession HomeController::_screenSession() const {
    return ScreenSession{identityEpoch, connectEpoch, stats.networkEpoch, stats.selected};
}

bool HomeController::_sameScreenSession(const ScreenSession &session, const AppliedProfileSession &a) const {
    return mounted_ && foreground && !identityBusy && phase == Phase::connected && subscription &&
           *subscription == a.subscription() && _screenSession() == session;
}

// Compares locally, asks the core, then compares locally again, because the page can move on while
// the answer is awaited.
Task<bool> HomeController::_reachabilityIsCurrent(ScreenSession session, AppliedProfileSession a) {
    const Token alive = lifetime_.token();
    if (!_sameScreenSession(session, a)) co_return false;
    std::optional<RunningSessionSnapshot> snapshot;
    try {
        auto running = withTimeout(core.runningSession(), _runningSessionLimit, _clock);
        snapshot = co_await running;
    } catch (...) {
        co_return false;  // no answer in time counts as another session
    }
    if (!alive || !_sameScreenSession(session, a) || !snapshot) co_return false;
    // A session id or digest the core leaves out compares unequal to the expected value, so a
    // partial answer counts as another session.
    co_return snapshot->state == kConnected && snapshot->sessionId == a.sessionId() &&
        snapshot->configSha256 == a.configSha256();
}

// Returns a closure that holds copies of its inputs, so the probe does not depend on the
// controller. It gives an empty result when there is no usable endpoint to contact.
TargetProbe HomeController::reachabilityProbe(std::optional<QString> destination,
                                              std::optional<std::int64_t> resourceId, ReachabilityProbes probes) {
    return [destination, resourceId, probes](std::optional<ProbeDestination> ticket) -> Task<std::optional<bool>> {
        // With neither target the general connection probe runs. If both are given, the resource
        // id wins and destination is ignored.
        if (!destination && !resourceId) {
            auto check = probes.connection();
            co_return co_await check;
        }
        QString host;
        int port = 443;
        if (resourceId) {
            if (!ticket) co_return std::nullopt;
            host = ticket->host;
            port = ticket->port;
        } else {
            host = *destination;
        }
        // The ticket comes from the service: a host or port that is not a plain endpoint never
        // reaches a socket.
        if (!isProbeHost(host) || port < 1 || port > 65535) co_return std::nullopt;
        // The last argument is true only for port 443: a plain address keeps the default and
        // passes true, a ticket with port 8443 passes false.
        auto contact = probes.tcp(host, port, port == 443);
        co_return co_await contact;
    };
}

std::optional<AppliedProfileSession> HomeController::_measuredSession() const {
    if (applied) return *applied;
    // Attached at start-up: until its first refresh the tunnel has no applied session, but the
    // cached profile is the running one when the core reports its digests and its session.
    if (phase != Phase::connected || !routingOwner || !subscription || !cachedProfile) return std::nullopt;
    const RoutingOwner &owner = *routingOwner;
    const DownloadedProfile &cached = *cachedProfile;
    if (cached.subscription() != *subscription || cached.profileSha256() != owner.profileSha256 ||
        !buildsConfiguration(cached.rawProfile(), owner.configSha256))
        return std::nullopt;
    // Put together for this measurement only; applied itself is not set. No country is passed,
    // which matches the build without one that buildsConfiguration has just compared.
    return AppliedProfileSession(owner.sessionId, cached.subscription(), cached.rawProfile(), cached.profileSha256(),
                                 std::nullopt, owner.configSha256, cached.fetchedAt(), _now(),
                                 cached.refreshInterval());
}

Task<std::optional<bool>> HomeController::_measureReachability(std::optional<QString> destination,
                                                                std::optional<std::int64_t> resourceId) {
    const std::optional<AppliedProfileSession> measured = _measuredSession();
    if (!measured) co_return std::nullopt;
    const AppliedProfileSession a = *measured;
    const ScreenSession session = _screenSession();
    // Same precedence as in reachabilityProbe, so kind, target and probe name the same thing:
    // resource 7 given together with an address yields "resource" and "7".
    const QString kind = resourceId ? QStringLiteral("resource")
                         : destination ? QStringLiteral("address")
                                       : QStringLiteral("connect");
    const QString target = resourceId ? QString::number(*resourceId) : destination.value_or(QStringLiteral("connect"));
    const Token alive = lifetime_.token();
    // Holds copies, as it is called from inside the measurement. The token is tested first because
    // the call after it uses the controller.
    MeasureIsCurrent isCurrent = [this, alive, session, a]() -> Task<bool> {
        if (!alive) co_return false;
        auto check = _reachabilityIsCurrent(session, a);
        co_return co_await check;
    };
    QUrl profileUrl;
    try {
        profileUrl = subscriptionUri(a.subscription(), deps_.linkSettings);
    } catch (const SubscriptionError &) {
        co_return std::nullopt;
    }
    TargetProbe probe = reachabilityProbe(destination, resourceId, reachabilityProbes);
    if (reachabilityMeasure) {
        auto measure = reachabilityMeasure(std::move(isCurrent), kind, std::move(probe), profileUrl, a.configSha256(),
                                           a.profileSha256(), target);
        co_return co_await measure;
    }
    MeasureOptions options;
    options.context = deps_.requestContext;
    options.builtInOrigins = deps_.linkSettings.allowedOrigins;
    options.clock = &_clock;
    auto measure = measureTarget(std::move(isCurrent), kind, std::move(probe), profileUrl, a.configSha256(),
                                 a.profileSha256(), target, std::move(options));
    co_return co_await measure;
}

}  // namespace qorv
