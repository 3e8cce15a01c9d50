// The fake core platform that the controller tests lean on: script precedence, held calls,
// delivery on a later turn, the call log, event injection and its listen bookkeeping.
#include <gtest/gtest.h>

#include "app/connection/core_client/qorv_core_platform.h"
#include "support/fake_core/fake_core.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using test::FakeQorvCorePlatform;
using test::runTask;

// installed is built from fake, so it has to stay declared after it. Members are destroyed in
// reverse order, which takes the scope object down while the fixture still holds the fake.
struct FakeCoreTest : testing::Test {
    std::shared_ptr<FakeQorvCorePlatform> fake = std::make_shared<FakeQorvCorePlatform>();
    test::ScopedQorvCorePlatform installed{fake};
};

Task<std::string> stopOutcome() {
    try {
        // The client and the call are named locals, so both sit in the coroutine frame and stay
        // alive while the await is suspended, which for a held call lasts until the test answers
        // it.
        QorvCore core;
        auto call = core.stop();
        co_await call;
        co_return std::string("done");
    } catch (const CoreError &e) {
        co_return "error " + e.code().toStdString();
    } catch (const CoreMissingError &) {
        co_return std::string("missing");
    }
}

TEST_F(FakeCoreTest, HoldsComeFirstThenOnceRepliesThenTheStandingReply) {
    fake->fail("stop", "CORE_ERROR");
    fake->failOnce("stop", "BUSY");
    auto held = fake->hold("stop");
    // fromTask runs the call up to its first wait at once: the hold has arrived on the next line
    // although no turn was run in between.
    auto first = SharedFuture<std::string>::fromTask(stopOutcome());
    EXPECT_TRUE(held->arrived());
    EXPECT_EQ(fake->heldCount(), 1);
    EXPECT_EQ(runTask(stopOutcome()), "error BUSY");
    EXPECT_EQ(runTask(stopOutcome()), "error CORE_ERROR");
    EXPECT_FALSE(first.isReady());
    held->release();
    // Never inside release(): the reply comes on a later turn.
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(fake->pendingDeliveries(), 1);
    fake->settle();
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.get(), "done");
    // A held call counts from its arrival, so the held one and the two answered ones make 3.
    EXPECT_EQ(fake->callCount("stop"), 3);

    // The standing CORE_ERROR goes with the script, and an unscripted stop succeeds.
    fake->clearScript("stop");
    EXPECT_EQ(runTask(stopOutcome()), "done");
    fake->setPluginMissing(true);
    EXPECT_EQ(runTask(stopOutcome()), "missing");
}

TEST_F(FakeCoreTest, HeldCallsFailOrAnswerEarlyAndShowTheirArguments) {
    auto a = fake->hold("start");
    auto b = fake->hold("start");
    b->fail("SERVICE_UNAVAILABLE", "Cannot reach the QORV Windows service");  // answered before it arrives
    auto one = SharedFuture<>::fromTask(QorvCore().start("cfg", "p", "s1"));
    auto two = SharedFuture<>::fromTask(QorvCore().start("cfg", "p", "s2"));
    // Holds are matched in the order they were made: the first start, s1, lands on a, while the
    // second, s2, meets b with its failure already waiting.
    EXPECT_EQ(*a->arguments().member("sessionId")->getIf<std::string>(), "s1");
    EXPECT_EQ(fake->lastCall("start")->text("sessionId"), QString("s2"));
    fake->settle();
    ASSERT_TRUE(two.isReady());
    EXPECT_THROW(two.get(), CoreError);
    EXPECT_FALSE(one.isReady());
    a->failMissingPlugin();
    fake->settle();
    EXPECT_THROW(one.get(), CoreMissingError);
}

TEST_F(FakeCoreTest, TheChannelContractRunsOnTopOfTheFake) {
    fake->fail("runningSession", "CORE_ERROR");
    EXPECT_FALSE(runTask(QorvCore().runningSession()));
    // This reply takes the place of the standing failure set above.
    fake->reply("runningSession", EncodableMap{{"state", "connected"}});
    EXPECT_EQ(runTask(QorvCore().runningSession())->state, "connected");
    fake->missingPlugin("deviceInfo");
    EXPECT_THROW(runTask(QorvCore().deviceInfo()), CoreMissingError);
    EXPECT_FALSE(runTask(QorvCore().canInstallPackages()));
    // Calls are logged whatever their outcome: runningSession twice, deviceInfo and
    // canInstallPackages once each, 4 in total.
    EXPECT_EQ(fake->calls().size(), 4u);
    EXPECT_EQ(fake->calls()[0].method, "runningSession");
}

TEST_F(FakeCoreTest, EventsReachListenersOnlyWhileTheStreamIsListenedTo) {
    std::vector<QString> status;
    std::vector<std::int64_t> ups;
    int errors = 0;
    fake->emitStatus("lost");  // no listener: the native side has no sink
    CoreSubscription s = QorvCore().statusStream().listen([&](const QString &v) { status.push_back(v); });
    CoreSubscription t = QorvCore().statsStream().listen([&](const CoreStats &v) { ups.push_back(v.up); },
                                                          [&](std::exception_ptr) { ++errors; });
    // A second status listener shares the native listen of the first, hence the count of 1 below.
    // It also keeps the stream open after s is cancelled.
    CoreSubscription u = QorvCore().statusStream().listen([](const QString &) {});
    EXPECT_TRUE(fake->statusListening());
    EXPECT_EQ(fake->statusListens(), 1);
    fake->emitStatus("connected");
    fake->emitStats(EncodableMap{{"up", std::int32_t(7)}});
    fake->emitStats("not a map");
    fake->emitStats(EncodableMap{{"up", "x"}});
    fake->emitStatusError("E");
    EXPECT_TRUE(status.empty());  // on a later turn
    fake->settle();
    EXPECT_EQ(status, std::vector<QString>{"connected"});
    EXPECT_EQ(ups, std::vector<std::int64_t>{7});
    // The map whose up is a text makes the one error. The plain text is dropped silently, and the
    // status error belongs to the other stream.
    EXPECT_EQ(errors, 1);

    runTask(s.cancel());
    EXPECT_TRUE(fake->statusListening());
    runTask(u.cancel());
    EXPECT_FALSE(fake->statusListening());
    EXPECT_EQ(fake->statusCancels(), 1);
    // With the last status listener gone this event is lost, so the size below stays at 1.
    fake->emitStatus("connecting");
    fake->settle();
    EXPECT_EQ(status.size(), 1u);
    EXPECT_TRUE(fake->statsListening());
}

TEST_F(FakeCoreTest, DroppingAHeldCallAnswersItAsAMissingPlugin) {
    auto held = fake->hold("stop");
    auto outcome = SharedFuture<std::string>::fromTask(stopOutcome());
    EXPECT_TRUE(held->arrived());
    // Giving up the handle unanswered still ends the call, so the waiting coroutine finishes
    // instead of staying suspended.
    held.reset();
    fake->settle();
    ASSERT_TRUE(outcome.isReady());
    EXPECT_EQ(outcome.get(), "missing");
}

}  // namespace
}  // namespace qorv
