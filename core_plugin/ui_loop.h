#pragma once
// The UI thread as the plug-in sees it: a wake-up that any thread may post, and UI timers. The
// registrar's executor and timers in production; tests drive a manual loop and virtual time.
#include <functional>
#include <memory>

#include "base/clock.h"
#include "engine/plugin_registrar.h"

namespace qorv::plugin {

class UiLoop {
public:
    virtual ~UiLoop() = default;
    // Any thread. Runs `task` later on the UI thread; false when it was refused (and dropped).
    virtual bool post(std::function<void()> task) = 0;
    // UI thread.
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

class RegistrarUiLoop final : public UiLoop {
public:
    // The registrar must outlive the timers made here; the executor is safe to use after it.
    explicit RegistrarUiLoop(const engine::PluginRegistrar &registrar)
        : registrar_(registrar), executor_(registrar.uiExecutor()) {}
    bool post(std::function<void()> task) override { return executor_.post(std::move(task)); }
    std::unique_ptr<Timer> createTimer() override { return registrar_.createTimer(); }

private:
    const engine::PluginRegistrar &registrar_;
    engine::UiExecutor executor_;
};

}  // namespace qorv::plugin
