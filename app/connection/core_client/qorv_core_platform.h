#pragma once
// The platform beneath QorvCore: the interface the facade forwards to, and its implementation
// over the engine's method and event channels. Only the core client and the tests' fakes include
// this header; everything else talks to the core through QorvCore (qorv_core.h).

#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QVariantMap>

#include "app/connection/core_client/qorv_core.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

namespace qorv {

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

}  // namespace qorv
