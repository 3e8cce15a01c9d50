#pragma once
// Hands the workers' results to the UI thread. Workers append tasks and post a wake-up; the UI
// thread takes the whole list in one swap and runs it in order on the plug-in. A task is never
// dropped while the plug-in lives: when the wake-up cannot be posted the task stays queued and
// the plug-in's next timer tick runs it. Only close() (the plug-in's destructor) discards tasks.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core_plugin/ui_loop.h"

namespace qorv::plugin {

class QorvCorePlugin;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Task = std::function<void(QorvCorePlugin &)>;

    explicit DispatchQueue(std::shared_ptr<UiLoop> ui);

    // UI thread: the plug-in the tasks run on.
    void attach(QorvCorePlugin *target);
    // Any thread. False once the queue is closed; the task is then dropped.
    bool post(Task task);
    // UI thread: runs every queued task in posting order.
    void drain();
    // UI thread: refuses later tasks and drops the queued ones.
    void close();

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    bool accepting_ = true;
    QorvCorePlugin *target_ = nullptr;
    std::vector<Task> tasks_;
    // A wake-up is on its way; later posts need none until the next drain.
    bool wakePending_ = false;
    const std::shared_ptr<UiLoop> ui_;
};

}  // namespace qorv::plugin
