#pragma once
// What a plug-in gets from the engine: the native end of the messenger, a thread-safe way to run a
// task on the UI thread, UI-thread timers, the view, and ownership of its plug-in objects.
#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar_c.h"

namespace qorv::engine {

class ViewHost;

// Base of plug-in objects the registrar owns.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// Posts tasks to the UI thread. Copyable; every copy may be used from any thread. Tasks run in
// posting order on the UI event loop; once the registrar is gone, queued and later tasks are
// dropped (a task refused by post() is destroyed on the calling thread).
class UiExecutor {
public:
    UiExecutor() = default;  // refuses every task

    // False when the task was dropped because the registrar is gone.
    bool post(std::function<void()> task) const;

private:
    friend class PluginRegistrar;
    struct State;
    explicit UiExecutor(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class PluginRegistrar {
public:
    // UI thread. `clock` makes the timers (a virtual clock in tests).
    explicit PluginRegistrar(BinaryMessenger messenger, ViewHost *view = nullptr, Clock &clock = Clock::system());
    // Drops queued tasks, then destroys the plug-ins, the last added first.
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const BinaryMessenger &messenger() const { return messenger_; }
    // The engine's view, or null when there is none (tests).
    ViewHost *view() const { return view_; }

    UiExecutor uiExecutor() const { return UiExecutor(executor_); }
    // Thread-safe; see UiExecutor::post.
    bool postToUi(std::function<void()> task) const { return uiExecutor().post(std::move(task)); }

    // A single-shot or repeating timer whose callback runs on the UI thread. Create and use it on
    // the UI thread; destroy it before the registrar.
    std::unique_ptr<Timer> createTimer() const { return clock_.createTimer(); }

    void addPlugin(std::unique_ptr<Plugin> plugin);

    // The opaque handle handed to a plug-in's C registration export, and back.
    QorvPluginRegistrarRef ref() { return reinterpret_cast<QorvPluginRegistrarRef>(this); }
    static PluginRegistrar *fromRef(QorvPluginRegistrarRef ref) { return reinterpret_cast<PluginRegistrar *>(ref); }

private:
    BinaryMessenger messenger_;
    ViewHost *view_;
    Clock &clock_;
    std::shared_ptr<UiExecutor::State> executor_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace qorv::engine
