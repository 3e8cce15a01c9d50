#pragma once
// Time for the whole client, injectable. Wall time is for instants that are shown or stored;
// monotonic time is for throttles and elapsed spans. Tests use VirtualClock, which fires timers
// in order when advanced, so long watchdogs and back-offs run in milliseconds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QCoroTask>

namespace qorv {

class Timer {
public:
    virtual ~Timer() = default;
    // (Re)starts the timer; a running one is stopped first. The callback runs on the UI thread.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void startRepeating(std::chrono::milliseconds interval, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t nowMs() const = 0;
    // Milliseconds on a clock that never goes back; its origin means nothing.
    virtual std::int64_t monotonicMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Resumes after the delay.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    static Clock &system();
};

// Virtual time: timers fire only when advance() or runDue() is called. Between timers the Qt
// event loop is pumped, so posted work (channel replies, queued tasks) runs in between.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startWallMs = 1'700'000'000'000, std::int64_t startMonotonicMs = 1'000'000);
    ~VirtualClock() override;

    std::int64_t nowMs() const override { return wall_; }
    std::int64_t monotonicMs() const override { return mono_; }
    std::unique_ptr<Timer> createTimer() override;

    // Moves time forward, firing every timer due on the way in due order.
    void advance(std::chrono::milliseconds by);
    // Sets the wall clock only (the user changed the system time).
    void setWallMs(std::int64_t ms) { wall_ = ms; }
    // Pumps the event loop until nothing is pending (bounded).
    static void pumpEvents();
    int activeTimers() const { return static_cast<int>(queue_.size()); }

private:
    class VTimer;
    friend class VTimer;
    struct Entry {
        VTimer *timer;
        std::uint64_t generation;
    };
    std::uint64_t schedule(VTimer *t, std::int64_t dueMono);
    void cancel(std::uint64_t key, std::int64_t dueMono);

    std::int64_t wall_;
    std::int64_t mono_;
    std::uint64_t seq_ = 0;
    // (due, sequence) -> timer; the sequence keeps equal due times in start order.
    std::map<std::pair<std::int64_t, std::uint64_t>, VTimer *> queue_;
};

}  // namespace qorv
