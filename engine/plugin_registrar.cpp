#include "plugin_registrar.h"

#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "base/async.h"

namespace qorv::engine {
namespace {

class TaskEvent final : public QEvent {
public:
    explicit TaskEvent(std::function<void()> t) : QEvent(type()), task(std::move(t)) {}
    static QEvent::Type type() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    std::function<void()> task;
};

// Lives on the UI thread; deleting it discards the tasks still queued for it.
class TaskReceiver final : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() != TaskEvent::type()) return QObject::event(e);
        auto task = std::move(static_cast<TaskEvent *>(e)->task);
        // The task may destroy the registrar and with it this receiver: nothing touches *this after.
        try {
            if (task) task();
        } catch (...) {
            logDetachedFailure("UI task", std::current_exception());
        }
        return true;
    }
};

}  // namespace

struct UiExecutor::State {
    std::mutex mutex;
    QObject *receiver = nullptr;  // null once the registrar is gone
};

bool UiExecutor::post(std::function<void()> task) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver) return false;
    // postEvent is thread-safe; the lock keeps the receiver from being deleted meanwhile.
    QCoreApplication::postEvent(state_->receiver, new TaskEvent(std::move(task)));
    return true;
}

PluginRegistrar::PluginRegistrar(BinaryMessenger messenger, ViewHost *view, Clock &clock)
    : messenger_(std::move(messenger)), view_(view), clock_(clock), executor_(std::make_shared<UiExecutor::State>()) {
    executor_->receiver = new TaskReceiver;
}

PluginRegistrar::~PluginRegistrar() {
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(executor_->mutex);
        receiver = std::exchange(executor_->receiver, nullptr);
    }
    delete receiver;
    while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
    if (plugin) plugins_.push_back(std::move(plugin));
}

}  // namespace qorv::engine
