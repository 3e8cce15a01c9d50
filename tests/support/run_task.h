#pragma once
// Runs a coroutine to its end inside a test, pumping the Qt event loop meanwhile.
#include <chrono>
#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoroTask>

#include "base/async.h"

namespace qorv::test {

// Waits (real time, bounded) for the task; throws if it does not finish in time.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto future = SharedFuture<T>::fromTask(std::move(task));
    QDeadlineTimer deadline(limit);
    while (!future.isReady()) {
        if (deadline.hasExpired()) throw std::runtime_error("runTask: task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    if constexpr (std::is_void_v<T>) {
        future.get();
    } else {
        return T(future.get());
    }
}

// Pumps real events until the predicate holds (bounded).
template <typename P>
bool waitUntil(P pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QDeadlineTimer deadline(limit);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}  // namespace qorv::test
