#include "core_plugin/dispatch_queue.h"

#include <exception>

#include "base/async.h"

namespace qorv::plugin {

DispatchQueue::DispatchQueue(std::shared_ptr<UiLoop> ui) : ui_(std::move(ui)) {}

void DispatchQueue::attach(QorvCorePlugin *target) {
    std::lock_guard lock(mutex_);
    if (accepting_) target_ = target;
}

bool DispatchQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    if (!accepting_) return false;
    tasks_.push_back(std::move(task));
    if (!wakePending_) {
        // Posted under the lock: close() cannot slip in between, so no wake-up is posted for a
        // queue whose plug-in is already gone.
        try {
            wakePending_ = ui_->post([weak = weak_from_this()] {
                if (auto queue = weak.lock()) queue->drain();
            });
        } catch (...) {
            wakePending_ = false;  // the tick drains instead
        }
    }
    return true;
}

void DispatchQueue::drain() {
    std::vector<Task> batch;
    QorvCorePlugin *target = nullptr;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
        wakePending_ = false;
        target = target_;
    }
    if (!target) return;
    for (auto &task : batch) {
        {
            std::lock_guard lock(mutex_);
            if (!target_) return;
        }
        try {
            task(*target);
        } catch (...) {
            logDetachedFailure("core plug-in task", std::current_exception());
        }
    }
}

void DispatchQueue::close() {
    std::vector<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        target_ = nullptr;
        dropped.swap(tasks_);
    }
    // Destroyed outside the lock: a task's captures may be large.
}

std::size_t DispatchQueue::size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace qorv::plugin
