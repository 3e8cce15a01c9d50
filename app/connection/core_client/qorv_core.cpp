/*
 * Carries the app's calls to the native core over a method channel and fans the core's status and
 * statistics events out to listeners. A call runs from QorvCore through the current
 * QorvCorePlatform into call(), which turns engine exceptions into CoreError or CoreMissingError;
 * the reply is checked on the way back. Events enter through deliverEvent() and deliverError() and
 * go to one hub per feed, whose first and last listener switch the native feed on and off through
 * listenFeed() and cancelFeed(). Hubs are shared with streams and subscriptions and can outlive
 * the platform, which therefore detaches them when destroyed.
 */
#include "app/connection/core_client/qorv_core_platform.h"

#include <algorithm>

#include "base/log.h"

namespace qorv {

using engine::EncodableMap;
using engine::EncodableValue;

// The base class is initialized first, so the code is still intact when the what() text is built
// from it and is moved away only afterwards. what() carries the code alone, as in "core error
// BUSY"; the message has to be read separately.
CoreError::CoreError(QString code, QString message)
    : std::runtime_error("core error " + code.toStdString()), code_(std::move(code)), message_(std::move(message)) {}

CoreMissingError::CoreMissingError(const std::string &method)
    : std::runtime_error("no core answers \"" + method + "\"") {}

// Finds the kind of a stored exception by throwing it again. Null is returned at once because
// rethrowing a null pointer is undefined. An error that is neither of the two engine kinds comes
// back as the same pointer.
std::exception_ptr coreErrorOf(std::exception_ptr error) {
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const engine::PlatformError &e) {
        return std::make_exception_ptr(
            CoreError(QString::fromStdString(e.code), QString::fromStdString(e.message)));
    } catch (const engine::MissingPluginError &e) {
        return std::make_exception_ptr(CoreMissingError(e.what()));
    } catch (...) {
        return error;
    }
}

// ---- stream bookkeeping ----

namespace detail {

// Ids start at 1, so the 0 held by an empty or moved-from subscription never matches.
bool CoreStreamHubBase::isListening(std::uint64_t id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

// Ids only count up and are not reused, so a stale id can't hit a listener added later.
std::uint64_t CoreStreamHubBase::addId() {
    const std::uint64_t id = nextId_++;
    ids_.push_back(id);
    return id;
}

// True only when this very call took out the last listener, which is what limits the native cancel
// to one run. With ids {1, 2}, removing 1 gives false and removing 2 gives true; removing 2 once
// more gives false although the list is empty.
bool CoreStreamHubBase::removeId(std::uint64_t id) {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it == ids_.end()) return false;
    ids_.erase(it);
    eraseCallbacks(id);
    return ids_.empty();
}

// The listener is removed before the first await, so its callbacks have stopped even while the
// native side is still answering.
Task<> CoreStreamHubBase::unsubscribe(std::uint64_t id) {
    if (!removeId(id) || !onLastCancel) co_return;
    // Runs from a copy, because detach() may clear the member while the cancel is in progress and
    // would destroy the function being used.
    auto hook = onLastCancel;
    auto cancel = hook();
    try {
        co_await cancel;
    } catch (...) {
        logDetachedFailure("core stream cancel", std::current_exception());
    }
}

// For the destructor and the move assignment of a subscription, which can't await; the cancel runs
// on as a task of its own.
void CoreStreamHubBase::unsubscribeDetached(std::uint64_t id) {
    if (!removeId(id) || !onLastCancel) return;
    auto hook = onLastCancel;
    spawn(hook(), "core stream cancel");
}

// The hooks hold a raw pointer to the platform, so a cancel after its end must find them empty.
// The ids stay in the list: isListening() still answers true for a listener that was not
// cancelled.
void CoreStreamHubBase::detach() {
    onFirstListen = nullptr;
    onLastCancel = nullptr;
}

}  // namespace detail

// The source is left with no hub and id 0, so its destructor cancels nothing.
CoreSubscription::CoreSubscription(CoreSubscription &&other) noexcept
    : hub_(std::move(other.hub_)), id_(std::exchange(other.id_, 0)) {}

CoreSubscription &CoreSubscription::operator=(CoreSubscription &&other) noexcept {
    // Without this test a self-move would cancel the subscription's own listener.
    if (this != &other) {
        // When a fresh listen() on the same stream is assigned, the new listener is already
        // registered here. The count goes 1, 2, 1 and never reaches 0, so the native feed runs on
        // without a cancel and a new listen.
        if (hub_) hub_->unsubscribeDetached(id_);
        hub_ = std::move(other.hub_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CoreSubscription::~CoreSubscription() {
    if (hub_) hub_->unsubscribeDetached(id_);
}

Task<> CoreSubscription::cancel() {
    // Hub and id move into locals before anything is awaited. The subscription is inactive from
    // here on, a second cancel() returns at once, and the object may be destroyed during the await
    // without cancelling again. The local also keeps the hub alive until the cancel is done.
    auto hub = std::move(hub_);
    const std::uint64_t id = std::exchange(id_, 0);
    if (!hub) co_return;
    auto done = hub->unsubscribe(id);
    co_await done;
}

bool CoreSubscription::active() const { return hub_ && hub_->isListening(id_); }

// ---- the shared instance ----

namespace {

// An installed platform takes precedence over the lazily made one; the messenger is what the lazy
// one is built with.
struct Instances {
    std::shared_ptr<QorvCorePlatform> installed;
    std::shared_ptr<QorvCorePlatform> lazy;
    engine::BinaryMessenger messenger;
};

Instances &instances() {
    // Never destroyed: coroutines may still reach the platform while statics go away.
    static auto *value = new Instances();
    return *value;
}

std::string utf8(const QString &text) { return text.toStdString(); }

const char *const kChannel = "qorv_core";
const char *const kStatusChannel = "qorv_core/status";
const char *const kStatsChannel = "qorv_core/stats";

}  // namespace

// The lazy default is kept while another platform is installed, so uninstalling that one brings
// back the same object with its streams and listeners.
std::shared_ptr<QorvCorePlatform> QorvCorePlatform::instance() {
    Instances &all = instances();
    if (all.installed) return all.installed;
    if (!all.lazy) all.lazy = std::make_shared<MethodChannelQorvCore>(all.messenger);
    return all.lazy;
}

// Handing the returned pointer back to this function restores the earlier state, also when it is
// null.
std::shared_ptr<QorvCorePlatform> QorvCorePlatform::setInstance(std::shared_ptr<QorvCorePlatform> platform) {
    return std::exchange(instances().installed, std::move(platform));
}

// ---- the channel contract ----

QorvCoreChannelPlatform::~QorvCoreChannelPlatform() {
    // The derived part, with its channels, is already gone at this point. A subscription that
    // outlives the platform would otherwise call cancelFeed() on a dead object through its hub's
    // hook.
    if (stats_) stats_->detach();
    if (status_) status_->detach();
}

Task<> QorvCoreChannelPlatform::start(QString config, QString profileSha256, QString sessionId) {
    EncodableMap args{{"config", utf8(config)}, {"sessionId", utf8(sessionId)}, {"profileSha256", utf8(profileSha256)}};
    auto pending = call("start", EncodableValue(std::move(args)));
    co_await pending;
}

Task<> QorvCoreChannelPlatform::startProfile(QString config, QString profileSha256, EncodableMap refresh,
                                             QString sessionId) {
    // Goes out under the same method name as start(); the nested "refresh" map is the only
    // difference the native side sees.
    EncodableMap args{{"config", utf8(config)},
                      {"sessionId", utf8(sessionId)},
                      {"profileSha256", utf8(profileSha256)},
                      {"refresh", EncodableValue(std::move(refresh))}};
    auto pending = call("start", EncodableValue(std::move(args)));
    co_await pending;
}

Task<> QorvCoreChannelPlatform::stop() {
    auto pending = call("stop", {});
    co_await pending;
}

Task<> QorvCoreChannelPlatform::forget() {
    auto pending = call("forget", {});
    co_await pending;
}

Task<> QorvCoreChannelPlatform::urlTest() {
    auto pending = call("urlTest", {});
    co_await pending;
}

// None covers three cases the caller can't tell apart: nothing answers, the core answers with an
// error, or the reply is null. Other exceptions pass through.
Task<std::optional<RunningSessionSnapshot>> QorvCoreChannelPlatform::runningSession() {
    EncodableValue reply;
    try {
        auto pending = call("runningSession", {});
        reply = co_await pending;
    } catch (const CoreMissingError &) {
        co_return std::nullopt;
    } catch (const CoreError &) {
        co_return std::nullopt;
    }
    // Must come before the kind check, or a null reply would raise CoreTypeError instead of giving
    // none.
    if (reply.isNull()) co_return std::nullopt;
    const auto *map = reply.getIf<EncodableMap>();
    if (!map) throw CoreTypeError("core reply of \"runningSession\" is not a map");
    co_return RunningSessionSnapshot::fromMap(*map);
}

Task<std::optional<EncodableMap>> QorvCoreChannelPlatform::refreshCall(std::string method, EncodableMap arguments) {
    EncodableValue reply;
    try {
        // The method name is copied, not moved, because the error text below still needs it.
        auto pending = call(method, EncodableValue(std::move(arguments)));
        reply = co_await pending;
    } catch (const CoreMissingError &) {
        co_return std::nullopt;
    } catch (const CoreError &) {
        co_return std::nullopt;
    }
    if (reply.isNull()) co_return std::nullopt;
    auto *map = reply.getIf<EncodableMap>();
    if (!map) throw CoreTypeError("core reply of \"" + method + "\" is not a map");
    // Moves the map out of the reply, which is not used again, so nested values need no copy.
    co_return EncodableMap(std::move(*map));
}

Task<std::optional<EncodableMap>> QorvCoreChannelPlatform::refreshProfileState(QString url) {
    auto pending = refreshCall("refreshProfileState", EncodableMap{{"url", utf8(url)}});
    co_return co_await pending;
}

Task<std::optional<EncodableMap>> QorvCoreChannelPlatform::refreshProfileNow(QString url) {
    auto pending = refreshCall("refreshProfileNow", EncodableMap{{"url", utf8(url)}});
    co_return co_await pending;
}

Task<std::optional<EncodableMap>> QorvCoreChannelPlatform::configureProfileRefresh(EncodableMap refresh,
                                                                                   QString configSha256,
                                                                                   QString profileSha256) {
    EncodableMap args{{"refresh", EncodableValue(std::move(refresh))},
                      {"configSha256", utf8(configSha256)},
                      {"profileSha256", utf8(profileSha256)}};
    auto pending = refreshCall("configureProfileRefresh", std::move(args));
    co_return co_await pending;
}

// All or nothing: a single key or value that is not a text raises, so a caller never gets a partly
// filled map. A null reply gives an empty one.
Task<QVariantMap> QorvCoreChannelPlatform::deviceInfo() {
    auto pending = call("deviceInfo", {});
    const EncodableValue reply = co_await pending;
    QVariantMap info;
    if (reply.isNull()) co_return info;
    const auto *map = reply.getIf<EncodableMap>();
    if (!map) throw CoreTypeError("core reply of \"deviceInfo\" is not a map");
    for (const auto &[key, value] : *map) {
        const auto *k = key.getIf<std::string>();
        const auto *v = value.getIf<std::string>();
        if (!k || !v) throw CoreTypeError("core reply of \"deviceInfo\" is not a map of texts");
        info.insert(QString::fromStdString(*k), QString::fromStdString(*v));
    }
    co_return info;
}

namespace {

// Null reads as false, but any other kind raises: an integer 1 is not taken for true.
bool flagReply(const EncodableValue &reply, const char *method) {
    if (reply.isNull()) return false;
    const auto *b = reply.getIf<bool>();
    if (!b) throw CoreTypeError(std::string("core reply of \"") + method + "\" is not a boolean");
    return *b;
}

}  // namespace

Task<bool> QorvCoreChannelPlatform::requestQuickTile() {
    auto pending = call("requestQuickTile", {});
    const EncodableValue reply = co_await pending;
    co_return flagReply(reply, "requestQuickTile");
}

Task<bool> QorvCoreChannelPlatform::canInstallPackages() {
    auto pending = call("canInstallPackages", {});
    const EncodableValue reply = co_await pending;
    co_return flagReply(reply, "canInstallPackages");
}

// Completing means only that the channel answered without an error. The reply is dropped, so it
// tells nothing about whether the package got installed.
Task<> QorvCoreChannelPlatform::installApk(QString path) {
    auto pending = call("installApk", EncodableMap{{"path", utf8(path)}});
    co_await pending;
}

// Unlike runningSession(), errors reach the caller here; none stands for a null reply only. An
// empty text comes back as an empty string, not as none.
Task<std::optional<QString>> QorvCoreChannelPlatform::apkSignerSha256(QString path) {
    auto pending = call("apkSignerSha256", EncodableMap{{"path", utf8(path)}});
    const EncodableValue reply = co_await pending;
    if (reply.isNull()) co_return std::nullopt;
    const auto *text = reply.getIf<std::string>();
    if (!text) throw CoreTypeError("core reply of \"apkSignerSha256\" is not a text");
    co_return QString::fromStdString(*text);
}

Task<> QorvCoreChannelPlatform::openInstallSettings() {
    auto pending = call("openInstallSettings", {});
    co_await pending;
}

// Asking for the stream starts nothing; the native listen begins with the first listener. The
// hooks may capture the bare this pointer because the destructor detaches the hub.
CoreStream<QString> QorvCoreChannelPlatform::statusStream() {
    if (!status_) {
        status_ = std::make_shared<detail::CoreStreamHub<QString>>();
        status_->onFirstListen = [this] { listenFeed(Feed::status); };
        status_->onLastCancel = [this] { return cancelFeed(Feed::status); };
    }
    return CoreStream<QString>(status_);
}

// Has a hub of its own, so listening to the status does not switch on the statistics feed, nor the
// other way round.
CoreStream<CoreStats> QorvCoreChannelPlatform::statsStream() {
    if (!stats_) {
        stats_ = std::make_shared<detail::CoreStreamHub<CoreStats>>();
        stats_->onFirstListen = [this] { listenFeed(Feed::stats); };
        stats_->onLastCancel = [this] { return cancelFeed(Feed::stats); };
    }
    return CoreStream<CoreStats>(stats_);
}

void QorvCoreChannelPlatform::deliverEvent(Feed feed, const EncodableValue &event) {
    if (feed == Feed::status) {
        if (!status_) return;
        // Anything but a text means a stopped tunnel.
        const auto *text = event.getIf<std::string>();
        // A listener may drop the last reference to this platform from its callback; the local
        // pointer keeps the hub alive until publishing ends.
        auto hub = status_;
        hub->publish(text ? QString::fromStdString(*text) : QString());
        return;
    }
    if (!stats_) return;
    const auto *map = event.getIf<EncodableMap>();
    if (!map) return;
    auto hub = stats_;
    std::optional<CoreStats> stats;
    // Only the reading is inside the try. An exception thrown by a listener during publish() is
    // thus not sent round as a stream error. A map that fails to read costs that one event, and
    // the feed goes on.
    try {
        stats = CoreStats::fromMap(*map);
    } catch (...) {
        hub->publishError(std::current_exception());
        return;
    }
    hub->publish(*stats);
}

Task<EncodableValue> QorvCoreChannelPlatform::call(std::string method, EncodableValue arguments) {
    std::exception_ptr failure;
    try {
        auto pending = invoke(std::move(method), std::move(arguments));
        co_return co_await pending;
    } catch (...) {
        // Inside a handler the current exception is never null, so the mapped pointer can be
        // rethrown below without a test.
        failure = coreErrorOf(std::current_exception());
    }
    std::rethrow_exception(failure);
}

void QorvCoreChannelPlatform::deliverError(Feed feed, std::exception_ptr error) {
    // Mapped once, before the hub, so stream listeners get the same error types as callers of
    // methods.
    error = coreErrorOf(std::move(error));
    if (feed == Feed::status) {
        if (auto hub = status_) hub->publishError(error);
    } else if (auto hub = stats_) {
        hub->publishError(error);
    }
}

// ---- the engine's channels ----

MethodChannelQorvCore::MethodChannelQorvCore() : MethodChannelQorvCore(instances().messenger) {}

MethodChannelQorvCore::MethodChannelQorvCore(engine::BinaryMessenger messenger)
    : channel_(messenger, kChannel), statusChannel_(messenger, kStatusChannel), statsChannel_(messenger, kStatsChannel) {}

// The subscriptions go first (members in reverse order), so no callback reaches a half-destroyed
// object.
MethodChannelQorvCore::~MethodChannelQorvCore() = default;

void MethodChannelQorvCore::setDefaultMessenger(engine::BinaryMessenger messenger) {
    Instances &all = instances();
    // A platform installed through setInstance() stays in use, since it is preferred to the lazy
    // one.
    all.messenger = std::move(messenger);
    // A default made before this would keep talking to the old (detached) end.
    all.lazy.reset();
}

Task<EncodableValue> MethodChannelQorvCore::invoke(std::string method, EncodableValue arguments) {
    // The channel's call keeps what it needs; nothing of this object is touched after it.
    auto pending = channel_.invokeMethod(std::move(method), std::move(arguments));
    co_return co_await pending;
}

void MethodChannelQorvCore::listenFeed(Feed feed) {
    const bool status = feed == Feed::status;
    auto &events = status ? statusEvents_ : statsEvents_;
    // The event stream is made on the first listen and reused when listeners return after a
    // cancel; only the subscription is new each time.
    if (!events) events = (status ? statusChannel_ : statsChannel_).receiveBroadcastStream();
    auto onEvent = [this, feed](const EncodableValue &event) { deliverEvent(feed, event); };
    auto onError = [this, feed](const engine::PlatformError &error) {
        deliverError(feed, std::make_exception_ptr(error));
    };
    (status ? statusSubscription_ : statsSubscription_) = events->listen(std::move(onEvent), std::move(onError));
}

Task<> MethodChannelQorvCore::cancelFeed(Feed feed) {
    // Moved into a local before the await, so a listener arriving meanwhile can store its new
    // subscription in the member without this cancel touching it.
    engine::EventSubscription subscription = std::move(feed == Feed::status ? statusSubscription_ : statsSubscription_);
    co_await subscription.cancel();
}

// ---- the facade ----

namespace {
std::shared_ptr<QorvCorePlatform> platform() { return QorvCorePlatform::instance(); }
}  // namespace

// Each operation keeps the platform it started on, so replacing the instance mid-call is safe.
Task<> QorvCore::start(QString config, QString profileSha256, QString sessionId) {
    // Declared before the task because locals are destroyed in reverse order: the task goes first,
    // while the platform it runs on still exists.
    auto p = platform();
    auto pending = p->start(std::move(config), std::move(profileSha256), std::move(sessionId));
    co_await pending;
}

Task<> QorvCore::startProfile(QString config, QString profileSha256, NativeRefreshMetadata refresh,
                              QString sessionId) {
    auto p = platform();
    auto pending = p->startProfile(std::move(config), std::move(profileSha256), refresh.toMap(), std::move(sessionId));
    co_await pending;
}

Task<> QorvCore::stop() {
    auto p = platform();
    auto pending = p->stop();
    co_await pending;
}

Task<> QorvCore::forget() {
    auto p = platform();
    auto pending = p->forget();
    co_await pending;
}

Task<> QorvCore::urlTest() {
    auto p = platform();
    auto pending = p->urlTest();
    co_await pending;
}

Task<std::optional<RunningSessionSnapshot>> QorvCore::runningSession() {
    auto p = platform();
    auto pending = p->runningSession();
    co_return co_await pending;
}

namespace {
// None means there was no usable answer. A map whose members are all absent or of another kind
// still gives a state, with no field set, so callers have to test the fields too.
std::optional<NativeRefreshState> refreshStateOf(const std::optional<EncodableMap> &reply) {
    if (!reply) return std::nullopt;
    return NativeRefreshState::fromMap(*reply);
}
}  // namespace

Task<std::optional<NativeRefreshState>> QorvCore::refreshProfileState(QString url) {
    auto p = platform();
    auto pending = p->refreshProfileState(std::move(url));
    const std::optional<EncodableMap> reply = co_await pending;
    co_return refreshStateOf(reply);
}

Task<std::optional<NativeRefreshState>> QorvCore::refreshProfileNow(QString url) {
    auto p = platform();
    auto pending = p->refreshProfileNow(std::move(url));
    const std::optional<EncodableMap> reply = co_await pending;
    co_return refreshStateOf(reply);
}

Task<std::optional<NativeRefreshState>> QorvCore::configureProfileRefresh(NativeRefreshMetadata refresh,
                                                                          QString configSha256, QString profileSha256) {
    auto p = platform();
    auto pending = p->configureProfileRefresh(refresh.toMap(), std::move(configSha256), std::move(profileSha256));
    const std::optional<EncodableMap> reply = co_await pending;
    co_return refreshStateOf(reply);
}

Task<QVariantMap> QorvCore::deviceInfo() {
    auto p = platform();
    auto pending = p->deviceInfo();
    co_return co_await pending;
}

Task<bool> QorvCore::requestQuickTile() {
    auto p = platform();
    auto pending = p->requestQuickTile();
    co_return co_await pending;
}

// False may mean a plain no or a null reply; a failed call raises instead.
Task<bool> QorvCore::canInstallPackages() {
    auto p = platform();
    auto pending = p->canInstallPackages();
    co_return co_await pending;
}

Task<> QorvCore::installApk(QString path) {
    auto p = platform();
    auto pending = p->installApk(std::move(path));
    co_await pending;
}

Task<std::optional<QString>> QorvCore::apkSignerSha256(QString path) {
    auto p = platform();
    auto pending = p->apkSignerSha256(std::move(path));
    co_return co_await pending;
}

Task<> QorvCore::openInstallSettings() {
    auto p = platform();
    auto pending = p->openInstallSettings();
    co_await pending;
}

// The platform is held only during this call; the stream keeps the hub, not the platform. Once
// that platform is replaced and destroyed, the old stream stays silent, and listeners must ask for
// a new one.
CoreStream<QString> QorvCore::statusStream() { return platform()->statusStream(); }

CoreStream<CoreStats> QorvCore::statsStream() { return platform()->statsStream(); }

}  // namespace qorv
