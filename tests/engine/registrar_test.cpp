/*
 * Checks how tasks, timers and plug-in calls depend on the life of a registrar built on one end of
 * a MessageTransport. Posted tasks wait for the event loop of the UI thread, so the tests turn
 * that loop with pump() or waitUntil() before they look at results. Some tests destroy the
 * registrar midway and check that queued tasks, later posts or channel calls no longer get
 * through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "fixtures/test_plugin.h"
#include "support/run_task.h"
#include "tests/engine/pump.h"

using namespace qorv;
using namespace qorv::engine;
using namespace std::chrono_literals;

namespace {
}  // namespace

// Each worker gets its own executor and its own t. The vector needs no lock because only posted
// tasks append to it, and those are expected on this thread; offUi counts the ones that are not.
TEST(Registrar, TasksFromAnyThreadRunOnTheUiThreadInOrder) {
    MessageTransport transport;
    PluginRegistrar registrar(transport.nativeMessenger());
    std::vector<int> order;
    std::atomic<int> offUi{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t, executor = registrar.uiExecutor()] {
            for (int i = 0; i < 50; ++i) {
                executor.post([&, t, i] {
                    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offUi;
                    // The value carries its source: task 7 of thread 2 is 2007, so v / 1000 gives
                    // back the thread. This holds while a thread posts at most 1000 tasks.
                    order.push_back(t * 1000 + i);
                });
            }
        });
    }
    for (auto &w : workers) w.join();
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 200; }));
    EXPECT_EQ(offUi.load(), 0);
    for (int t = 0; t < 4; ++t) {  // each thread's tasks keep their order
        int last = -1;
        for (int v : order) {
            if (v / 1000 != t) continue;
            EXPECT_LT(last, v);
            last = v;
        }
    }
}

TEST(Registrar, TasksAreDroppedOnceTheRegistrarIsGone) {
    MessageTransport transport;
    auto registrar = std::make_unique<PluginRegistrar>(transport.nativeMessenger());
    UiExecutor executor = registrar->uiExecutor();
    int ran = 0;
    auto counted = std::make_shared<int>(0);
    EXPECT_TRUE(executor.post([&ran, counted] { ++ran; }));
    registrar.reset();  // before the queued task ran
    pump();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(counted.use_count(), 1);  // the dropped task was destroyed
    std::atomic<bool> accepted{true};
    // accepted starts as true, so the false expected below can only come from post() itself.
    std::thread([&] { accepted = executor.post([&ran] { ++ran; }); }).join();
    EXPECT_FALSE(accepted.load());
    EXPECT_FALSE(UiExecutor().post([] {}));
}

TEST(Registrar, ATaskMayDestroyItsRegistrar) {
    MessageTransport transport;
    auto registrar = std::make_unique<PluginRegistrar>(transport.nativeMessenger());
    int after = 0;
    registrar->postToUi([&] { registrar.reset(); });
    // Posted while the registrar still lives, but queued behind the task that destroys it, so it
    // must be dropped.
    registrar->postToUi([&] { ++after; });
    pump();
    EXPECT_FALSE(registrar);
    EXPECT_EQ(after, 0);
}

TEST(Registrar, TimersComeFromTheGivenClock) {
    MessageTransport transport;
    VirtualClock clock;
    PluginRegistrar registrar(transport.nativeMessenger(), nullptr, clock);
    int fired = 0;
    auto timer = registrar.createTimer();
    timer->startRepeating(1000ms, [&] { ++fired; });
    // Firings fall at 1000, 2000 and 3000 ms; the next, at 4000, lies past 3500.
    clock.advance(3500ms);
    EXPECT_EQ(fired, 3);
}

TEST(Registrar, PluginFromASharedLibraryServesACallThroughItsCExport) {
    MessageTransport transport;
    auto registrar = std::make_unique<PluginRegistrar>(transport.nativeMessenger());
    QorvPluginRegisterFn registerFn = &EngineTestPluginRegisterWithRegistrar;
    registerFn(registrar->ref());
    EXPECT_EQ(PluginRegistrar::fromRef(registrar->ref()), registrar.get());

    MethodChannel app(transport.appMessenger(), "engine_test/plugin");
    const auto sum = test::runTask(app.invokeMethod("add", EncodableMap{{"a", std::int64_t{40}}, {"b", std::int64_t{2}}}));
    EXPECT_EQ(sum, EncodableValue(std::int64_t{42}));
    EXPECT_THROW(test::runTask(app.invokeMethod("add", EncodableMap{{"a", std::int32_t{1}}})), PlatformError);
    EXPECT_THROW(test::runTask(app.invokeMethod("sub")), MissingPluginError);

    registrar.reset();  // the plug-in goes with its registrar, and its channel with it
    EXPECT_THROW(test::runTask(app.invokeMethod("add", EncodableMap{{"a", std::int64_t{1}}, {"b", std::int64_t{1}}})),
                 MissingPluginError);
}
