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
// Every operation forwards to QorvCorePlatform::instance() (qorv_core_platform.h), so all QorvCore
// objects share one channel client; tests install their own platform with setInstance(). This
// header names nothing of the engine: the controller and the views include it.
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
