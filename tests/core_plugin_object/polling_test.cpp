// The event channels and the status poll.
#include <gtest/gtest.h>

#include <limits>

#include "plugin_harness.h"

using namespace qorv;
using namespace qorv::test;
using plugin::newLogLineCount;

namespace {

// Starts each test with the plug-in created and a scripted service that answers "connected", fixed
// traffic figures and an empty log. A test then subscribes, changes a scripted answer and calls
// tick(), which is one poll interval followed by waiting for the workers.
class CorePluginPolling : public ::testing::Test {
protected:
    // Scripting the answers after create() is soon enough: no poll runs until a channel has a
    // listener.
    void SetUp() override {
        h.create();
        setState("connected");
        h.service->set("trafficStats", ScriptedReply::json(R"({"up":1,"down":2})"));
        h.service->set("logs", ScriptedReply::json(R"({"sequence":0,"lines":[]})"));
    }
    void setState(const std::string &state) {
        h.service->set("status", ScriptedReply::of(plugin::JsonValue::object({{"state", state}})));
    }
    void failStatus() { h.service->set("status", ScriptedReply{ScriptedReply::Kind::unavailable, {}}); }
    // Waits for the poll that the subscription sets off, so the returned log already holds the
    // first events and can be checked without a tick.
    std::shared_ptr<EventLog> listen(const std::string &name) {
        auto log = h.listen(name);
        h.quiesce();
        return log;
    }

    PluginHarness h;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(CorePluginPolling, StatusIsSentOnChangeOnlyAndAgainToANewListener) {
    auto status = listen("status");
    EXPECT_EQ(status->events, Events{"\"connected\""});
    h.tick();
    h.tick();
    EXPECT_EQ(status->events, Events{"\"connected\""});
    // Three reads: one when the listener arrived and one per tick. The service is asked each time;
    // only the unchanged answer is held back.
    EXPECT_EQ(h.service->count("status"), 3);

    h.cancel("status");
    auto again = listen("status");
    EXPECT_EQ(again->events, Events{"\"connected\""});

    // A missing state reads as the empty text (stopped).
    h.service->set("status", ScriptedReply::json(R"({"other":1})"));
    h.tick();
    EXPECT_EQ(again->events, (Events{"\"connected\"", "\"\""}));
    EXPECT_TRUE(again->errors.empty());
}

// Three failed reads make one "error" event because the failure becomes the last status and the
// repeats equal it. The "connected" that follows differs from it, so it is sent again.
TEST_F(CorePluginPolling, AFailureWhileConnectedSendsErrorOnceAndRecoveryResendsTheState) {
    auto status = listen("status");
    failStatus();
    h.tick();
    h.tick();
    h.tick();
    EXPECT_EQ(status->events, (Events{"\"connected\"", "\"error\""}));
    EXPECT_EQ(h.plugin->lastStatus(), "error");
    EXPECT_FALSE(h.plugin->polling());
    setState("connected");
    h.tick();
    EXPECT_EQ(status->events, (Events{"\"connected\"", "\"error\"", "\"connected\""}));
    // No error events on the channel, ever: failures travel as the "error" state.
    EXPECT_TRUE(status->errors.empty());
}

// Whether a failed read turns into "error" depends on the last known state: with none yet, or
// after "stopped", the failure stays silent.
TEST_F(CorePluginPolling, AFailureBeforeAnyStateOrWhileStoppedSendsNothing) {
    failStatus();
    auto status = listen("status");
    h.tick();
    EXPECT_TRUE(status->events.empty());
    setState("stopped");
    h.tick();
    failStatus();
    h.tick();
    EXPECT_EQ(status->events, Events{"\"stopped\""});
}

TEST_F(CorePluginPolling, CommandsGoOneAfterAnotherAndStopAtTheFirstFailure) {
    auto stats = listen("stats");
    auto calls = h.service->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(h.service->commands(), (std::vector<std::string>{"status", "trafficStats", "logs"}));
    for (const auto &c : calls) EXPECT_EQ(c.args, "{}");

    h.service->set("trafficStats", ScriptedReply{ScriptedReply::Kind::rejected, {}});
    h.tick();
    EXPECT_EQ(h.service->commands().size(), 5u);  // status, trafficStats; no logs
    EXPECT_EQ(h.service->commands().back(), "trafficStats");
    EXPECT_EQ(stats->events, Events{R"({"down":2,"up":1})"});
}

TEST_F(CorePluginPolling, AStatisticsListenerAloneKeepsPollingWithoutTrackingTheState) {
    auto stats = listen("stats");
    h.service->set("trafficStats", ScriptedReply::json(R"({"up":5,"paths":[{"tag":"a"}]})"));
    h.tick();
    EXPECT_EQ(stats->events, (Events{R"({"down":2,"up":1})", R"({"paths":[{"tag":"a"}],"up":5})"}));
    // The polls above did send the status command, but its answer is not kept while the status
    // channel has no listener.
    EXPECT_EQ(h.plugin->lastStatus(), "");
    // Whatever the service answers is passed on.
    h.service->set("trafficStats", ScriptedReply::json("[1]"));
    h.tick();
    EXPECT_EQ(stats->events.back(), "[1]");

    auto status = listen("status");
    EXPECT_EQ(status->events, Events{"\"connected\""});
}

TEST_F(CorePluginPolling, NothingIsPolledWithoutAListener) {
    h.tick();
    EXPECT_TRUE(h.service->calls().empty());
    listen("stats");
    h.cancel("stats");
    const auto before = h.service->calls().size();
    h.tick();
    h.tick();
    EXPECT_EQ(h.service->calls().size(), before);
}

TEST_F(CorePluginPolling, LogsSendOnlyNewLinesOldestFirst) {
    auto logs = listen("logs");
    h.service->set("logs", ScriptedReply::json(R"({"sequence":10})"));  // no lines: nothing sent
    h.tick();
    EXPECT_TRUE(logs->events.empty());
    EXPECT_EQ(h.plugin->lastLogSequence(), 10);

    struct Case {
        std::int64_t sequence;
        Events expected;
    };
    // With 10 as the last sequence, 13 means three new lines, taken from the end of the list. 4 is
    // below 10, so the count starts over and the last four lines go out. 20 would mean ten new
    // lines, but only five are there. A negative sequence yields none.
    const std::vector<Case> cases = {
        {13, {"\"c\"", "\"d\"", "\"e\""}},
        {4, {"\"b\"", "\"c\"", "\"d\"", "\"e\""}},              // went back: a restarted service
        {20, {"\"a\"", "\"b\"", "\"c\"", "\"d\"", "\"e\""}},
        {-5, {}},
    };
    for (const auto &c : cases) {
        // Start each case from 10 again.
        h.service->set("logs", ScriptedReply::json(R"({"sequence":10})"));
        h.tick();
        logs->events.clear();
        h.service->set("logs", ScriptedReply::of(plugin::JsonValue::object(
                                   {{"sequence", c.sequence},
                                    {"lines", plugin::JsonValue::array({"a", "b", "c", "d", "e"})}})));
        h.tick();
        EXPECT_EQ(logs->events, c.expected) << c.sequence;
        EXPECT_EQ(h.plugin->lastLogSequence(), c.sequence);
    }
    // A non-integer sequence counts as 0.
    h.service->set("logs", ScriptedReply::json(R"({"sequence":"9","lines":["x"]})"));
    // The last case left -5, so finding 0 afterwards shows that the text "9" was stored as zero
    // and not skipped.
    h.tick();
    EXPECT_EQ(h.plugin->lastLogSequence(), 0);
}

TEST_F(CorePluginPolling, LogSequenceIsTrackedWithoutALogListener) {
    listen("stats");
    h.service->set("logs", ScriptedReply::json(R"({"sequence":7,"lines":["a","b","c"]})"));
    h.tick();
    EXPECT_EQ(h.plugin->lastLogSequence(), 7);

    h.service->set("logs", ScriptedReply::json(R"({"sequence":9,"lines":["a","b","c","d","e"]})"));
    // Subscribing starts a poll without a tick. With 7 remembered from the earlier poll, 9 means
    // two new lines, so the listener gets "d" and "e" and not the backlog.
    auto logs = listen("logs");
    EXPECT_EQ(logs->events, (Events{"\"d\"", "\"e\""}));
}

TEST(NewLogLineCount, ClampedAndFreeOfOverflow) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t sequence, last;
        std::size_t lines, expected;
    };
    // At or above last, the count is the difference capped at lines: 20 after 10 gives 5. Below
    // last, the sequence itself is limited to the range 0 to lines: 4 after 10 gives 4, and -5
    // gives 0. Subtracting kMin from kMax directly would overflow a signed integer, which is
    // undefined behaviour.
    const std::vector<Case> cases = {
        {13, 10, 5, 3}, {4, 10, 5, 4}, {20, 10, 5, 5}, {10, 10, 5, 0}, {-5, 10, 5, 0}, {0, 0, 5, 0},
        {kMax, kMin, 5, 5},   // the difference does not fit in int64
        {kMax, -1, 5, 5},
        {kMin, kMax, 5, 0},   // went back to a negative count
        {kMin, kMin, 5, 0},
        {kMax, kMax - 2, 5, 2},
        {3, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(newLogLineCount(c.sequence, c.last, c.lines), c.expected) << c.sequence << " after " << c.last;
    }
}

TEST_F(CorePluginPolling, ExtremeSequencesThroughThePoll) {
    auto logs = listen("logs");
    h.service->set("logs", ScriptedReply::of(plugin::JsonValue::object(
                               {{"sequence", std::numeric_limits<std::int64_t>::min()},
                                {"lines", plugin::JsonValue::array({"a"})}})));
    // The minimum is below the remembered 0 and negative, so it sends nothing. It is then the last
    // value when the maximum arrives, and that difference is capped at the two lines present.
    h.tick();
    h.service->set("logs", ScriptedReply::of(plugin::JsonValue::object(
                               {{"sequence", std::numeric_limits<std::int64_t>::max()},
                                {"lines", plugin::JsonValue::array({"a", "b"})}})));
    h.tick();
    EXPECT_EQ(logs->events, (Events{"\"a\"", "\"b\""}));
}

TEST_F(CorePluginPolling, APollThreadThatCannotStartIsRetriedAtTheNextTick) {
    h.threads.setFailing(true);
    auto status = h.listen("status");
    h.quiesce();
    // This must be false after the failed start, since a tick starts no new poll while one counts
    // as running.
    EXPECT_FALSE(h.plugin->polling());
    EXPECT_TRUE(h.service->calls().empty());
    h.threads.setFailing(false);
    h.tick();
    EXPECT_EQ(status->events, Events{"\"connected\""});
}

// A poll whose status read straddles a start or stop (sent or answered while the poll ran) may
// describe the service before it: its status is dropped and the next poll reads it again.
TEST_F(CorePluginPolling, AStatusReadAcrossAStartOrStopIsDropped) {
    auto status = listen("status");
    ASSERT_EQ(status->events, Events{"\"connected\""});
    for (const char *command : {"start", "stop"}) {
        SCOPED_TRACE(command);
        // Sent while the poll's status read (a "stopped" from before it) is out.
        setState("stopped");
        h.service->hold();
        // tick() would not do here: it waits for the workers to end, and this one is held in the
        // service.
        h.clock.advance(plugin::QorvCorePlugin::kPollInterval);
        h.pump();
        ASSERT_TRUE(h.service->waitBlocked(1));
        auto sent = h.call(command);
        h.pump();
        ASSERT_TRUE(h.service->waitBlocked(2));
        // The held poll keeps its "stopped": callService copies the scripted reply before it
        // blocks, so this changes later reads only.
        setState("connected");
        h.service->releaseAll();
        // Both conditions matter. Without the second, the event check below could pass before the
        // poll's result had been handled.
        ASSERT_TRUE(h.settle([&] { return sent->done() && !h.plugin->polling(); }));
        EXPECT_EQ(sent->outcome, "ok:null");
        EXPECT_EQ(status->events, Events{"\"connected\""});

        // Answered while the poll's read is out: the poll began after the call was sent.
        h.service->hold();
        auto answered = h.call(command);
        h.pump();
        ASSERT_TRUE(h.service->waitBlocked(1));
        setState("stopped");
        h.clock.advance(plugin::QorvCorePlugin::kPollInterval);
        h.pump();
        ASSERT_TRUE(h.service->waitBlocked(2));
        // Lets the command through while the poll stays blocked, so the answer arrives in the
        // middle of the status read.
        h.service->release(command, 1);
        ASSERT_TRUE(h.settle([&] { return answered->done(); }));
        setState("connected");
        h.service->releaseAll();
        h.quiesce();
        EXPECT_EQ(status->events, Events{"\"connected\""});

        // The polls after it report as before.
        h.tick();
        EXPECT_EQ(status->events, Events{"\"connected\""});
    }
    setState("stopped");
    h.tick();
    EXPECT_EQ(status->events, (Events{"\"connected\"", "\"stopped\""}));
}
