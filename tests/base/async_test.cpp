/*
 * Exercises the coroutine helpers: detached tasks, shared results, serial chains, timeouts and
 * lifetime tokens. Most tests start coroutines with spawn and then move a VirtualClock by hand, so
 * sleeps end inside advance() and the outcome can be checked on the next line without an event
 * loop. Results are written to locals of the test through references, so each coroutine has to
 * finish before its test returns.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTimer>

#include "base/async.h"
#include "support/run_task.h"

using namespace qorv;
using namespace std::chrono_literals;

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which a capturing lambda
// cannot become. Each test that uses it must clear it first.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg) { g_logged << msg; }

Task<int> failLater(Clock &clock) {
    co_await clock.sleep(5ms);
    throw std::runtime_error("boom");
}

Task<int> valueAfter(Clock &clock, std::chrono::milliseconds d, int v) {
    co_await clock.sleep(d);
    co_return v;
}

}  // namespace

TEST(Spawn, ExceptionOfDetachedTaskIsLoggedNotLost) {
    g_logged.clear();
    auto previous = qInstallMessageHandler(captureLog);
    VirtualClock clock;
    spawn(failLater(clock), "probe");
    clock.advance(10ms);
    // Restored before the first ASSERT, which would leave the test early with the capturing
    // handler still installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged[0].contains("probe"));
    EXPECT_FALSE(g_logged[0].contains("boom"));  // foreign texts may carry data
}

TEST(SharedFuture, EveryAwaiterGetsTheOneResult) {
    VirtualClock clock;
    int runs = 0;
    auto once = [&]() -> Task<int> {
        ++runs;
        co_await clock.sleep(10ms);
        co_return 42;
    };
    JoinedRun<int> joined;
    auto f1 = joined.run(once);
    // Called while the first run is still asleep, so it joins that run and `runs` stays at 1.
    auto f2 = joined.run(once);
    int a = 0, b = 0;
    auto await1 = [](SharedFuture<int> f, int &out) -> Task<> { out = co_await f; };
    spawn(await1(f1, a));
    spawn(await1(f2, b));
    clock.advance(10ms);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 42);
    // After the run finished a new one starts.
    auto f3 = joined.run(once);
    // The count is 2 before the clock moves again: run() enters the body at once, up to its first
    // sleep.
    EXPECT_EQ(runs, 2);
    clock.advance(10ms);
    EXPECT_EQ(f3.get(), 42);
}

TEST(SharedFuture, ErrorReachesEveryAwaiterAndAbandonedCompleterBreaks) {
    // Optional, so that the completer can be destroyed while its futures are still being awaited.
    std::optional<Completer<int>> c;
    c.emplace();
    auto f = c->future();
    int failures = 0;
    auto await1 = [](SharedFuture<int> fut, int &fails) -> Task<> {
        try {
            co_await fut;
        } catch (const BrokenPromise &) {
            ++fails;
        }
    };
    spawn(await1(f, failures));
    spawn(await1(f, failures));
    // Dropping the completer without a result must wake both awaiters with BrokenPromise before
    // reset() returns, as the count is read straight after it.
    c.reset();
    EXPECT_EQ(failures, 2);
}

TEST(SerialChain, RunsInOrderAndAFailureDoesNotBlockTheNext) {
    VirtualClock clock;
    SerialChain chain;
    std::vector<std::string> events;
    auto step = [&](std::string name, std::chrono::milliseconds d, bool fail) {
        // name, d and fail are copied because step() returns before a queued body runs. The
        // references are to locals that outlive the chain's work.
        return chain.run([&events, &clock, name, d, fail]() -> Task<std::string> {
            events.push_back("start " + name);
            co_await clock.sleep(d);
            events.push_back("end " + name);
            if (fail) throw std::runtime_error("step failed");
            co_return name;
        });
    };
    auto r1 = SharedFuture<std::string>::fromTask(step("a", 30ms, true));
    auto r2 = SharedFuture<std::string>::fromTask(step("b", 10ms, false));
    auto r3 = SharedFuture<std::string>::fromTask(step("c", 0ms, false));
    // The step already running counts as pending too.
    EXPECT_EQ(chain.pending(), 3);
    // The steps need 30 + 10 + 0 = 40 ms one after another. Run side by side, "c" would end before
    // "a", and the order below would show it.
    clock.advance(100ms);
    EXPECT_EQ((std::vector<std::string>{"start a", "end a", "start b", "end b", "start c", "end c"}), events);
    EXPECT_TRUE(r1.hasError());
    EXPECT_EQ(r2.get(), "b");
    EXPECT_EQ(r3.get(), "c");
    EXPECT_TRUE(chain.idle());
}

TEST(SerialChain, NextStepStartsWithoutAnEventLoopTurn) {
    SerialChain chain;
    Completer<> gate;
    auto gateFuture = gate.future();
    bool secondStarted = false;
    bool sawTurn = false;
    // Holds the chain until the gate opens, so the second step has to wait.
    spawn(chain.run([gateFuture]() -> Task<> { co_await gateFuture; }));
    spawn(chain.run([&]() -> Task<> {
        secondStarted = true;
        co_return;
    }));
    QTimer turn;  // scoped, so it cannot fire into a later test
    turn.setSingleShot(true);
    QObject::connect(&turn, &QTimer::timeout, [&] { sawTurn = true; });
    // A zero timer fires on the next turn of the event loop. If it has not fired when the second
    // step has started, complete() ran that step directly.
    turn.start(0);
    gate.complete();
    EXPECT_TRUE(secondStarted);
    EXPECT_FALSE(sawTurn);
}

TEST(WithTimeout, LateResultIsDroppedAndTimeoutRaised) {
    VirtualClock clock;
    bool timedOut = false;
    int value = 0;
    auto body = [&]() -> Task<> {
        try {
            // The limit falls at 20 ms and the value 7 is due at 50. The clock goes on to 100, so
            // `value` staying 0 shows that the late result went nowhere.
            value = co_await withTimeout(valueAfter(clock, 50ms, 7), 20ms, clock);
        } catch (const TimeoutError &) {
            timedOut = true;
        }
    };
    spawn(body());
    clock.advance(100ms);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(value, 0);

    timedOut = false;
    // A coroutine lambda must outlive its coroutine: keep it named.
    auto inTime = [&]() -> Task<> { value = co_await withTimeout(valueAfter(clock, 5ms, 9), 20ms, clock); };
    spawn(inTime());
    clock.advance(100ms);
    EXPECT_EQ(value, 9);
    // The task ended at 5 ms, and the timer for the 20 ms limit must not remain armed either.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(Lifetime, TokenOutlivesOwner) {
    Lifetime::Token token;
    {
        Lifetime life;
        token = life.token();
        EXPECT_TRUE(token.alive());
    }
    EXPECT_FALSE(token.alive());
}

TEST(RunTask, RealClockSleep) {
    // Real time cannot be advanced by hand, so this task goes through runTask, which returns its
    // value.
    EXPECT_EQ(test::runTask(valueAfter(Clock::system(), 5ms, 3)), 3);
}
