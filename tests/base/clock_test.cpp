/*
 * Pins down the VirtualClock rules that other timing tests lean on. Time moves only through
 * advance(), which runs the callbacks falling due on the way, including those of timers started by
 * a callback.
 */
#include <gtest/gtest.h>

#include "base/clock.h"

using namespace qorv;
using namespace std::chrono_literals;

TEST(VirtualClock, FiresInDueOrderAndMovesBothTimes) {
    VirtualClock clock(1000, 0);
    std::vector<int> fired;
    std::vector<std::int64_t> at;
    auto t1 = clock.createTimer();
    auto t2 = clock.createTimer();
    auto t3 = clock.createTimer();
    t1->start(30ms, [&] { fired.push_back(1); at.push_back(clock.monotonicMs()); });
    t2->start(10ms, [&] { fired.push_back(2); at.push_back(clock.monotonicMs()); });
    t3->start(10ms, [&] { fired.push_back(3); at.push_back(clock.monotonicMs()); });
    // t2 and t3 share the due time 10 and fire in the order they were started, while t1 at 30 must
    // wait. Inside a callback the clock reads that due time, not the target of 25.
    clock.advance(25ms);
    EXPECT_EQ(fired, (std::vector<int>{2, 3}));
    EXPECT_EQ(clock.nowMs(), 1025);
    clock.advance(5ms);
    EXPECT_EQ(fired, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(at, (std::vector<std::int64_t>{10, 10, 30}));
}

TEST(VirtualClock, RepeatingStopAndDestroyedTimers) {
    VirtualClock clock(0, 0);
    int ticks = 0;
    auto rep = clock.createTimer();
    rep->startRepeating(1000ms, [&] {
        // Stops the timer from inside its own callback; otherwise 12 hours would bring 43200
        // ticks.
        if (++ticks == 3) rep->stop();
    });
    {
        auto gone = clock.createTimer();
        gone->start(500ms, [&] { ADD_FAILURE() << "destroyed timer fired"; });
    }
    clock.advance(std::chrono::hours(12));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(VirtualClock, CallbackMayRestartItsOwnTimer) {
    VirtualClock clock(0, 0);
    auto t = clock.createTimer();
    int n = 0;
    std::function<void()> again = [&] {
        // `again` refers to itself, so it must outlive the timer's use of it. The firings at 60,
        // 120, 180 and 240 s all fit into the single 10 minute advance.
        if (++n < 4) t->start(60s, again);
    };
    t->start(60s, again);
    clock.advance(10min);
    EXPECT_EQ(n, 4);
}
