#pragma once
// The application's side of the core channel "qorv_core" and its event channels
// "qorv_core/status" and "qorv_core/stats".
//
//   QorvCore core;                                     // stateless; create one where needed
//   co_await core.start(config, profileSha256, sessionId);
//   auto session = co_await core.runningSession();     // none also when the plug-in is missing
//   CoreSubscription sub = core.statusStream().listen([](const QString &state) { ... });
//   co_await sub.cancel();                             // the last cancel reaches the native side
//
// Every operation forwards to QorvCorePlatform::instance(), so all QorvCore objects share one
// channel client; tests install their own platform with setInstance().
//
// What the channel raises reaches callers as CoreError (the native side's code and message) or
// CoreMissingError (nothing answers); stream error events carry the same.
//
// Failures, by method (the codes of the native side are "BUSY", "INVALID_ARGUMENT", "CORE_ERROR",
// "SERVICE_UNAVAILABLE"):
//   runningSession, refreshProfileState, refreshProfileNow, configureProfileRefresh:
//       a missing plug-in or an error answer gives none; a reply of the wrong kind raises CoreTypeError / CoreRangeError;
//   deviceInfo ({} for a reply of none), requestQuickTile, canInstallPackages (false for none):
//       errors pass unchanged;
//   every other method: errors pass unchanged, the reply value is ignored.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "app/connection/core_client/core_error.h"
#include "app/connection/core_client/core_readers.h"
#include "base/async.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

namespace qorv {

namespace detail {

// The listener bookkeeping of one broadcast stream: the first listener starts the native
// listen, the last cancel awaits the native cancel.
class CoreStreamHubBase {
public:
    virtual ~CoreStreamHubBase() = default;

    std::function<void()> onFirstListen;
    std::function<Task<>()> onLastCancel;

    int listenerCount() const { return static_cast<int>(ids_.size()); }
    bool isListening(std::uint64_t id) const;
    // Stops the listener's callbacks at once; for the last one, awaits the native cancel.
    Task<> unsubscribe(std::uint64_t id);
    // The same without awaiting (a subscription destroyed while active).
    void unsubscribeDetached(std::uint64_t id);
    // The owner is going away: hooks are dropped, listeners stay silent.
    void detach();

protected:
    std::uint64_t addId();
    virtual void eraseCallbacks(std::uint64_t id) = 0;
    std::vector<std::uint64_t> ids_;

private:
    bool removeId(std::uint64_t id);  // true when it was the last listener
    std::uint64_t nextId_ = 1;
};

template <typename T>
class CoreStreamHub final : public CoreStreamHubBase {
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;

    std::uint64_t add(OnEvent onEvent, OnError onError) {
        const std::uint64_t id = addId();
        callbacks_.push_back({id, std::move(onEvent), std::move(onError)});
        if (ids_.size() == 1 && onFirstListen) {
            auto hook = onFirstListen;
            hook();
        }
        return id;
    }

    // Listeners may cancel, or add others, from inside their callback.
    void publish(const T &event) {
        for (std::uint64_t id : std::vector<std::uint64_t>(ids_)) {
            if (auto cb = find(id); cb && cb->onEvent) {
                OnEvent fn = cb->onEvent;
                fn(event);
            }
        }
    }
    void publishError(std::exception_ptr error) {
        for (std::uint64_t id : std::vector<std::uint64_t>(ids_)) {
            if (auto cb = find(id); cb && cb->onError) {
                OnError fn = cb->onError;
                fn(error);
            }
        }
    }

private:
    struct Callbacks {
        std::uint64_t id;
        OnEvent onEvent;
        OnError onError;
    };
    Callbacks *find(std::uint64_t id) {
        for (auto &c : callbacks_)
            if (c.id == id) return &c;
        return nullptr;
    }
    void eraseCallbacks(std::uint64_t id) override {
        std::erase_if(callbacks_, [id](const Callbacks &c) { return c.id == id; });
    }
    std::vector<Callbacks> callbacks_;
};

}  // namespace detail

// One listener of a core stream. Move-only; destroying an active one cancels it without
// awaiting, so its callbacks never run after it is gone.
class CoreSubscription {
public:
    CoreSubscription() = default;
    CoreSubscription(std::shared_ptr<detail::CoreStreamHubBase> hub, std::uint64_t id)
        : hub_(std::move(hub)), id_(id) {}
    CoreSubscription(CoreSubscription &&other) noexcept;
    CoreSubscription &operator=(CoreSubscription &&other) noexcept;
    CoreSubscription(const CoreSubscription &) = delete;
    CoreSubscription &operator=(const CoreSubscription &) = delete;
    ~CoreSubscription();

    // Stops the callbacks at once; if this was the last listener, completes when the native side
    // answered its cancel (a failed cancel is logged, never raised).
    Task<> cancel();
    bool active() const;

private:
    std::shared_ptr<detail::CoreStreamHubBase> hub_;
    std::uint64_t id_ = 0;
};

// A broadcast stream shared by any number of listeners; one native listen serves them all.
// Events arrive on the UI loop in order. Error events carry the failure (CoreError from the
// native side, CoreTypeError / CoreRangeError for a statistics map that does not read).
template <typename T>
class CoreStream {
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;

    CoreStream() = default;
    explicit CoreStream(std::shared_ptr<detail::CoreStreamHub<T>> hub) : hub_(std::move(hub)) {}

    CoreSubscription listen(OnEvent onEvent, OnError onError = {}) const {
        if (!hub_) return {};
        const std::uint64_t id = hub_->add(std::move(onEvent), std::move(onError));
        return CoreSubscription(hub_, id);
    }
    int listenerCount() const { return hub_ ? hub_->listenerCount() : 0; }
    bool valid() const { return static_cast<bool>(hub_); }

private:
    std::shared_ptr<detail::CoreStreamHub<T>> hub_;
};

// The platform interface: one operation per QorvCore operation, and the two streams.
class QorvCorePlatform {
public:
    virtual ~QorvCorePlatform() = default;

    // The shared instance, made on first use as a MethodChannelQorvCore.
    static std::shared_ptr<QorvCorePlatform> instance();
    // Replaces it (tests); null goes back to the lazily made default. Returns what was installed
    // before (null when that was nothing or the lazy default was in use).
    static std::shared_ptr<QorvCorePlatform> setInstance(std::shared_ptr<QorvCorePlatform> platform);

    virtual Task<> start(QString config, QString profileSha256, QString sessionId) = 0;
    virtual Task<> startProfile(QString config, QString profileSha256, engine::EncodableMap refresh,
                                QString sessionId) = 0;
    virtual Task<> stop() = 0;
    virtual Task<> forget() = 0;
    virtual Task<> urlTest() = 0;
    virtual Task<std::optional<RunningSessionSnapshot>> runningSession() = 0;
    virtual Task<std::optional<engine::EncodableMap>> refreshProfileState(QString url) = 0;
    virtual Task<std::optional<engine::EncodableMap>> refreshProfileNow(QString url) = 0;
    virtual Task<std::optional<engine::EncodableMap>> configureProfileRefresh(engine::EncodableMap refresh,
                                                                              QString configSha256,
                                                                              QString profileSha256) = 0;
    // Text to text (QString values only).
    virtual Task<QVariantMap> deviceInfo() = 0;
    virtual Task<bool> requestQuickTile() = 0;
    virtual Task<bool> canInstallPackages() = 0;
    virtual Task<> installApk(QString path) = 0;
    virtual Task<std::optional<QString>> apkSignerSha256(QString path) = 0;
    virtual Task<> openInstallSettings() = 0;

    // The status texts: "connecting", "connected", "revoked", "error", anything else (also "")
    // for a stopped tunnel. A non-text event reads as "".
    virtual CoreStream<QString> statusStream() = 0;
    // Statistics events; events that are not maps are dropped.
    virtual CoreStream<CoreStats> statsStream() = 0;
};

// The channel contract over one raw call and two raw event feeds: argument maps, reply reading
// and the neutral answers live here once, for the real channel and for test fakes alike.
class QorvCoreChannelPlatform : public QorvCorePlatform {
public:
    ~QorvCoreChannelPlatform() override;

    Task<> start(QString config, QString profileSha256, QString sessionId) override;
    Task<> startProfile(QString config, QString profileSha256, engine::EncodableMap refresh,
                        QString sessionId) override;
    Task<> stop() override;
    Task<> forget() override;
    Task<> urlTest() override;
    Task<std::optional<RunningSessionSnapshot>> runningSession() override;
    Task<std::optional<engine::EncodableMap>> refreshProfileState(QString url) override;
    Task<std::optional<engine::EncodableMap>> refreshProfileNow(QString url) override;
    Task<std::optional<engine::EncodableMap>> configureProfileRefresh(engine::EncodableMap refresh,
                                                                      QString configSha256,
                                                                      QString profileSha256) override;
    Task<QVariantMap> deviceInfo() override;
    Task<bool> requestQuickTile() override;
    Task<bool> canInstallPackages() override;
    Task<> installApk(QString path) override;
    Task<std::optional<QString>> apkSignerSha256(QString path) override;
    Task<> openInstallSettings() override;

    // Made on first use, then kept.
    CoreStream<QString> statusStream() override;
    CoreStream<CoreStats> statsStream() override;

protected:
    enum class Feed { status, stats };

    // One method call; raises what the channel raises (engine::MissingPluginError,
    // engine::PlatformError, ...), which the platform maps before it reaches a caller.
    virtual Task<engine::EncodableValue> invoke(std::string method, engine::EncodableValue arguments) = 0;
    // The first listener of a feed arrived / the last one left.
    virtual void listenFeed(Feed feed) = 0;
    virtual Task<> cancelFeed(Feed feed) = 0;

    // What the native side sent on a feed; ignored while the feed has no listener.
    void deliverEvent(Feed feed, const engine::EncodableValue &event);
    void deliverError(Feed feed, std::exception_ptr error);

private:
    // invoke, with the channel's failures raised as CoreError / CoreMissingError.
    Task<engine::EncodableValue> call(std::string method, engine::EncodableValue arguments);
    Task<std::optional<engine::EncodableMap>> refreshCall(std::string method, engine::EncodableMap arguments);

    std::shared_ptr<detail::CoreStreamHub<CoreStats>> stats_;
    std::shared_ptr<detail::CoreStreamHub<QString>> status_;
};

// The platform over the engine's channels.
class MethodChannelQorvCore final : public QorvCoreChannelPlatform {
public:
    // Without a messenger: the one set by setDefaultMessenger.
    MethodChannelQorvCore();
    explicit MethodChannelQorvCore(engine::BinaryMessenger messenger);
    ~MethodChannelQorvCore() override;

    // The app end the lazily made instance uses; set by the application's entry. Until then calls
    // fail as a missing plug-in; setting it drops a default made earlier, so the next instance()
    // talks to the new end.
    static void setDefaultMessenger(engine::BinaryMessenger messenger);

protected:
    Task<engine::EncodableValue> invoke(std::string method, engine::EncodableValue arguments) override;
    void listenFeed(Feed feed) override;
    Task<> cancelFeed(Feed feed) override;

private:
    engine::MethodChannel channel_;
    engine::EventChannel statusChannel_;
    engine::EventChannel statsChannel_;
    std::optional<engine::EventStream> statsEvents_;
    std::optional<engine::EventStream> statusEvents_;
    engine::EventSubscription statsSubscription_;
    engine::EventSubscription statusSubscription_;
};

// The facade every other part talks to the core through. No state of its own. It speaks typed
// values only: the channel's maps stay below it.
class QorvCore {
public:
    Task<> start(QString config, QString profileSha256, QString sessionId);
    // "start" with the profile's refresh metadata.
    Task<> startProfile(QString config, QString profileSha256, NativeRefreshMetadata refresh, QString sessionId);
    Task<> stop();
    Task<> forget();
    Task<> urlTest();
    Task<std::optional<RunningSessionSnapshot>> runningSession();
    Task<std::optional<NativeRefreshState>> refreshProfileState(QString url);
    Task<std::optional<NativeRefreshState>> refreshProfileNow(QString url);
    Task<std::optional<NativeRefreshState>> configureProfileRefresh(NativeRefreshMetadata refresh,
                                                                    QString configSha256, QString profileSha256);
    Task<QVariantMap> deviceInfo();
    Task<bool> requestQuickTile();
    Task<bool> canInstallPackages();
    Task<> installApk(QString path);
    Task<std::optional<QString>> apkSignerSha256(QString path);
    Task<> openInstallSettings();

    CoreStream<QString> statusStream();
    CoreStream<CoreStats> statsStream();
};

// What the engine's channel raised, as the core client's errors; anything else unchanged.
std::exception_ptr coreErrorOf(std::exception_ptr error);

}  // namespace qorv
