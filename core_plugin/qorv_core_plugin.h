#pragma once
// The plug-in object behind the core channel "qorv_core" and the event channels
// "qorv_core/status", "qorv_core/logs" and "qorv_core/stats".
//
// Five methods are answered locally; every other method is forwarded to the tunnel service on a
// worker thread of its own, at most 16 at a time. While an event channel has a listener, a 1 s
// timer polls the service ("status", "trafficStats", "logs") on one poll worker at a time and
// turns the answers into events.
//
// Threads: the UI thread alone runs construction, destruction, the channel handlers, the timer and
// every queued task, and alone touches the plug-in's fields. Workers hold only their own copies,
// the shared `alive` flag, the service caller and the dispatch queue, never the plug-in; pending
// channel results stay here, keyed by call id, and are answered on the UI thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_plugin/dispatch_queue.h"
#include "core_plugin/json_value.h"
#include "core_plugin/service_caller.h"
#include "core_plugin/ui_loop.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace qorv::plugin {

// Starts `work` on a new detached thread; throws std::system_error when none can be started.
using ThreadStarter = std::function<void(std::function<void()> work)>;
void startDetachedThread(std::function<void()> work);

// The channel's errors (details always none).
namespace errors {
inline constexpr char kBusy[] = "BUSY";
inline constexpr char kBusyMessage[] = "Too many requests";
inline constexpr char kInvalidArgument[] = "INVALID_ARGUMENT";
inline constexpr char kInvalidArgumentMessage[] = "Invalid request";
inline constexpr char kCoreError[] = "CORE_ERROR";
inline constexpr char kCannotScheduleMessage[] = "Cannot schedule native request";
inline constexpr char kRejectedMessage[] = "Native service unavailable or request rejected";
inline constexpr char kServiceUnavailable[] = "SERVICE_UNAVAILABLE";
inline constexpr char kServiceUnavailableMessage[] = "Cannot reach the QORV Windows service";
}  // namespace errors

// What "deviceInfo" answers in "os".
#ifdef _WIN32
inline constexpr char kOsName[] = "Windows";
#else
inline constexpr char kOsName[] = "Linux";
#endif

class QorvCorePlugin final : public engine::Plugin {
public:
    using DispatchQueue = plugin::DispatchQueue;

    static constexpr int kMaxInFlight = 16;
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // Null members take the production form: the service at its compiled-in endpoint, the
    // registrar's executor and timers, detached std::threads.
    struct Dependencies {
        std::shared_ptr<const ServiceCaller> service;
        std::shared_ptr<UiLoop> ui;
        ThreadStarter startThread;
    };

    explicit QorvCorePlugin(engine::PluginRegistrar &registrar, Dependencies deps = {});
    // `deps.ui` is required here.
    QorvCorePlugin(engine::BinaryMessenger messenger, Dependencies deps);
    // Workers still running finish their exchange and post nothing; calls still waiting for one
    // are answered as a missing plug-in.
    ~QorvCorePlugin() override;
    QorvCorePlugin(const QorvCorePlugin &) = delete;
    QorvCorePlugin &operator=(const QorvCorePlugin &) = delete;

    // The UI-thread state, read-only (tests and diagnostics).
    int inFlight() const { return static_cast<int>(pending_.size()); }
    bool polling() const { return polling_; }
    const std::string &lastStatus() const { return lastStatus_; }
    std::int64_t lastLogSequence() const { return lastLogSequence_; }

private:
    enum class Outcome { success, unavailable, failed };

    void method(engine::MethodCall call, engine::MethodResult result);
    void finishCall(std::uint64_t id, Outcome outcome, const JsonValue &value, bool startOrStop);
    static void forwardedCallWorker(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<DispatchQueue> dispatch,
                                    std::shared_ptr<const ServiceCaller> service, std::string command,
                                    JsonValue args, std::uint64_t id);

    // Event channels and polling.
    void onListen(const std::string &name, std::shared_ptr<engine::EventSink> sink);
    void onCancel(const std::string &name);
    void onTimer();
    void poll();
    static void pollWorker(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<DispatchQueue> dispatch,
                           std::shared_ptr<const ServiceCaller> service);
    void deliverPoll(const JsonValue &status, const JsonValue &traffic, const JsonValue &logs);
    void onPollFailed();

    const std::shared_ptr<const ServiceCaller> service_;
    const std::shared_ptr<UiLoop> ui_;
    const ThreadStarter startThread_;
    const std::shared_ptr<std::atomic<bool>> alive_;
    const std::shared_ptr<DispatchQueue> dispatch_;

    std::unique_ptr<engine::MethodChannel> methodChannel_;
    std::vector<std::unique_ptr<engine::EventChannel>> eventChannels_;
    std::shared_ptr<engine::EventSink> statusSink_, logsSink_, statsSink_;
    std::unique_ptr<Timer> pollTimer_;
    bool polling_ = false;
    // Bumped when a start or stop is sent and when its answer arrives. A poll whose status was
    // read across such a change may describe the service before it, so its status is dropped
    // (the next poll reads it again): a "stopped" read before a start must not follow the start's
    // answer.
    std::uint64_t runChanges_ = 0;
    std::uint64_t pollRunChanges_ = 0;
    // The forwarded calls in flight: their results, answered when the worker's outcome arrives.
    std::unordered_map<std::uint64_t, engine::MethodResult> pending_;
    std::uint64_t nextCallId_ = 1;
    std::int64_t lastLogSequence_ = 0;
    std::string lastStatus_;
};

// How many of a logs reply's `lines` are new: sequence - lastSequence when the count went up,
// sequence when it went back (a restarted service), never below 0 nor above `lines`.
std::size_t newLogLineCount(std::int64_t sequence, std::int64_t lastSequence, std::size_t lines);

// What the C export does: a plug-in for the registrar, owned by it from then on.
void registerQorvCorePlugin(engine::PluginRegistrar &registrar, QorvCorePlugin::Dependencies deps = {});

}  // namespace qorv::plugin
