// The plug-in's threads: the in-flight limit, results that cannot be woken for, slow polls and
// teardown while workers are still blocked in the service.
#include <gtest/gtest.h>

#include "plugin_harness.h"

using namespace qorv;
using namespace qorv::test;

namespace {

const std::string kBusy = "error:BUSY|Too many requests|null";

int answered(const std::vector<std::shared_ptr<CallProbe>> &probes) {
    int n = 0;
    for (auto &p : probes) n += p->done();
    return n;
}

}  // namespace

TEST(CorePluginThreads, SixteenInFlightThenBusyWhileLocalAnswersGoOn) {
    PluginHarness h;
    h.create();
    h.service->hold();
    std::vector<std::shared_ptr<CallProbe>> held;
    for (int i = 0; i < 16; ++i) held.push_back(h.call("stop"));
    h.pump();
    ASSERT_TRUE(h.service->waitBlocked(16));
    EXPECT_EQ(h.plugin->inFlight(), 16);

    auto busy = h.call("stop");
    auto info = h.call("deviceInfo");
    auto start = h.call("start");  // refused before its arguments are even looked at
    ASSERT_TRUE(h.settle([&] { return busy->done() && info->done() && start->done(); }));
    EXPECT_EQ(busy->outcome, kBusy);
    EXPECT_EQ(start->outcome, kBusy);
    EXPECT_EQ(info->outcome.rfind("ok:{\"os\":", 0), 0u);
    EXPECT_EQ(answered(held), 0);
    EXPECT_EQ(h.threads.started(), 16);

    // One answer frees one slot.
    h.service->release(1);
    ASSERT_TRUE(h.settle([&] { return answered(held) == 1; }));
    EXPECT_EQ(h.plugin->inFlight(), 15);
    auto next = h.call("stop");
    h.pump();
    ASSERT_TRUE(h.service->waitBlocked(16));
    EXPECT_FALSE(next->done());
    auto again = h.call("stop");  // the 17th again
    ASSERT_TRUE(h.settle([&] { return again->done(); }));
    EXPECT_EQ(again->outcome, kBusy);
    h.service->releaseAll();
    held.push_back(next);
    ASSERT_TRUE(h.settle([&] { return answered(held) == 17; }));
    h.quiesce();
    for (auto &p : held) {
        EXPECT_EQ(p->replies, 1);
        EXPECT_EQ(p->outcome, "ok:null");
    }
    EXPECT_EQ(h.plugin->inFlight(), 0);
}

TEST(CorePluginThreads, AnswersWhoseWakeUpWasRefusedArriveAtTheNextTick) {
    PluginHarness h;
    h.create();
    h.ui->setRefusing(true);
    std::vector<std::shared_ptr<CallProbe>> probes;
    for (int i = 0; i < 3; ++i) probes.push_back(h.call("stop"));
    h.quiesce();  // all three workers are done and have queued their results
    EXPECT_EQ(answered(probes), 0);
    EXPECT_EQ(h.plugin->inFlight(), 3);

    h.tick();
    EXPECT_EQ(answered(probes), 3);
    EXPECT_EQ(h.plugin->inFlight(), 0);

    // Later wake-ups that do get through still work.
    h.ui->setRefusing(false);
    auto later = h.call("stop");
    ASSERT_TRUE(h.settle([&] { return later->done(); }));
    for (auto &p : probes) EXPECT_EQ(p->replies, 1);
}

TEST(CorePluginThreads, APollResultWhoseWakeUpWasRefusedIsDeliveredAtTheNextTick) {
    PluginHarness h;
    h.service->set("status", ScriptedReply::json(R"({"state":"connected"})"));
    h.create();
    h.ui->setRefusing(true);
    auto status = h.listen("status");
    h.quiesce();
    EXPECT_TRUE(status->events.empty());
    EXPECT_TRUE(h.plugin->polling());
    // The tick runs the delivery first, then starts the next poll.
    h.tick();
    EXPECT_EQ(status->events, std::vector<std::string>{"\"connected\""});
    EXPECT_EQ(h.service->count("status"), 2);
}

TEST(CorePluginThreads, ASlowServiceDelaysPollsInsteadOfStackingThem) {
    PluginHarness h;
    h.service->set("status", ScriptedReply::json(R"({"state":"connecting"})"));
    h.create();
    h.service->hold();
    auto status = h.listen("stats");
    h.pump();
    ASSERT_TRUE(h.service->waitBlocked(1));
    for (int i = 0; i < 5; ++i) h.clock.advance(plugin::QorvCorePlugin::kPollInterval);
    h.pump();
    EXPECT_EQ(h.service->count("status"), 1);
    EXPECT_EQ(h.threads.started(), 1);

    h.service->releaseAll();
    h.quiesce();
    EXPECT_FALSE(h.plugin->polling());
    EXPECT_EQ(h.service->count("status"), 1);  // no catch-up poll
    h.tick();
    EXPECT_EQ(h.service->count("status"), 2);
}

TEST(CorePluginThreads, DestroyedWithBlockedWorkersNothingArrivesAfterwards) {
    PluginHarness h;
    h.service->set("status", ScriptedReply::json(R"({"state":"connected"})"));
    h.create();
    h.service->hold();
    std::vector<std::shared_ptr<CallProbe>> probes;
    for (int i = 0; i < 3; ++i) probes.push_back(h.call("stop"));
    auto status = h.listen("status");
    h.pump();
    ASSERT_TRUE(h.service->waitBlocked(4));  // three calls and the poll

    h.destroy();
    // The calls are answered once, as a missing plug-in: the worker's result is never used.
    ASSERT_TRUE(h.settle([&] { return answered(probes) == 3; }));
    for (auto &p : probes) EXPECT_EQ(p->outcome, "missing");

    h.service->releaseAll();
    ASSERT_TRUE(h.threads.waitIdle());
    h.pump();
    EXPECT_EQ(h.ui->posted(), 0u);
    for (auto &p : probes) EXPECT_EQ(p->replies, 1);
    EXPECT_TRUE(status->events.empty());
}

TEST(CorePluginThreads, DestroyedWithResultsQueuedButNotYetRun) {
    PluginHarness h;
    h.create();
    std::vector<std::shared_ptr<CallProbe>> probes;
    for (int i = 0; i < 3; ++i) probes.push_back(h.call("stop"));
    // The calls reach the plug-in; the wake-ups are not run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(h.threads.waitIdle());
    EXPECT_EQ(h.threads.started(), 3);
    EXPECT_GT(h.ui->posted(), 0u);
    h.destroy();
    h.pump();
    ASSERT_TRUE(h.settle([&] { return answered(probes) == 3; }));
    for (auto &p : probes) EXPECT_EQ(p->outcome, "missing");
}
