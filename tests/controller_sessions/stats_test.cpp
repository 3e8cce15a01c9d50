// Traffic statistics, path recheck, exit probe and the UI clock.
#include "app/connection/controller/path_recheck.h"
#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

// Feeds traffic events into a connected controller on virtual time and checks what it keeps and
// which native calls it makes. A pushed event updates the samples and the selected path, and from
// these the controller decides whether to look up the exit again, recheck a silent path or restart
// the freshness timer. The tests prove those decisions by call counts. The counts include what
// connecting already did, so expected values either start from one exit lookup or from a number
// read at the beginning of the test.
EncodableMap pathStats(const char *selected, std::int32_t delay, std::int32_t checkedAt = 0) {
    return EncodableMap{{"traffic", true},
                        {"down", std::int32_t(100)},
                        {"selected", selected},
                        {"paths", EncodableList{EncodableMap{{"tag", selected},
                                                             {"delay", delay},
                                                             {"checkedAt", checkedAt}}}}};
}

// Each test starts connected with an applied profile and with the connection's first exit lookup
// already made. That lookup also starts the throttle, so a test that wants another one must first
// invalidate the exit or cause a network change.
class Stats : public SessionFixture {
protected:
    void SetUp() override { connectApplied(); }
    // Settles after emitting, so that assertions can directly follow the call.
    void push(const EncodableMap &event) {
        h.core->emitStats(event);
        h.settle();
    }
    int urlTests() const { return h.core->callCount("urlTest"); }
    int exitCalls() const { return h.profiles->exitCalls; }
};

// The arguments are the time of the last recheck, the current time and whether the path was seen
// alive. With the last recheck at 1,000 ms, 10,999 is 9,999 ms later and still refused, while
// 11,000 is exactly ten seconds and allowed. Without the alive flag, no waiting time is enough.
TEST(PathRecheckRule, OnlyAPathSeenAliveIsRecheckedAtMostEveryTenSeconds) {
    EXPECT_FALSE(shouldRecheckPaths(std::nullopt, 0, false));
    EXPECT_FALSE(shouldRecheckPaths(0, 50'000, false));
    EXPECT_TRUE(shouldRecheckPaths(std::nullopt, 0, true));
    EXPECT_FALSE(shouldRecheckPaths(1'000, 10'999, true));
    EXPECT_TRUE(shouldRecheckPaths(1'000, 11'000, true));
}

TEST_F(Stats, HistoriesKeepTheLastSixtyRatesOldestFirst) {
    const auto samples = p().sampleCount();
    // 61 events overflow the 60 places by one, so the first pair (1, 2) falls out and the oldest
    // left is 2 down and 4 up.
    for (int i = 1; i <= 61; ++i)
        push(EncodableMap{{"traffic", true}, {"down", std::int32_t(i)}, {"up", std::int32_t(2 * i)}});
    const SpeedHistory &history = p().speedHistory();
    ASSERT_EQ(history.down.size(), 60u);
    ASSERT_EQ(history.up.size(), 60u);
    EXPECT_EQ(history.down.front(), 2.0);
    EXPECT_EQ(history.down.back(), 61.0);
    EXPECT_EQ(history.up.front(), 4.0);
    EXPECT_EQ(history.up.back(), 122.0);
    // The sample count is not capped with the histories: it grows by 61 while they stay at 60.
    EXPECT_EQ(p().sampleCount(), samples + 61);
    EXPECT_EQ(p().stats().down, 61);
}

TEST_F(Stats, AnEmptyEventOnlyBumpsTheTick) {
    push(EncodableMap{{"traffic", true}, {"down", std::int32_t(7)}, {"downTotal", std::int32_t(70)}});
    const CoreStats before = p().stats();
    const auto samples = p().sampleCount();
    const int tick = p().tick();
    push(EncodableMap{});
    EXPECT_EQ(p().stats(), before);
    EXPECT_EQ(p().sampleCount(), samples);
    // One entry means that the empty event did not add a zero rate to the history.
    EXPECT_EQ(p().speedHistory().down.size(), 1u);
    EXPECT_EQ(p().tick(), tick + 1);
}

TEST_F(Stats, AnotherSessionsEventIsDroppedAndClearsTheRoutingOwner) {
    const QString id = p().applied()->sessionId();
    const QString cfg(64, QLatin1Char('a'));
    const QString prof(64, QLatin1Char('b'));
    // The event names the applied session and both digests, which gives the controller a routing
    // owner for the foreign event to clear.
    push(EncodableMap{{"sessionId", utf8(id)}, {"configSha256", utf8(cfg)}, {"profileSha256", utf8(prof)},
                      {"traffic", true}, {"down", std::int32_t(1)}});
    ASSERT_TRUE(p().routingOwner());
    EXPECT_EQ(p().routingOwner()->sessionId, id);
    const auto samples = p().sampleCount();
    const int tick = p().tick();

    push(EncodableMap{{"sessionId", "someone-else"}, {"traffic", true}, {"down", std::int32_t(999)}});
    EXPECT_FALSE(p().routingOwner());
    EXPECT_EQ(p().sampleCount(), samples);
    EXPECT_EQ(p().speedHistory().down.size(), 1u);
    EXPECT_EQ(p().stats().down, 1);
    // The tick rises even though the event's figures are dropped.
    EXPECT_EQ(p().tick(), tick + 1);
}

// The expected lookups go from 1 after connecting to 2 for the first tag, 3 for the new epoch, 4
// for the changed digest and 5 for the new tag. The steps that change nothing relevant must leave
// the count where it is.
TEST_F(Stats, ANetworkChangeDropsTheExitAndProbesAtOnceDespiteTheThrottle) {
    ASSERT_EQ(exitCalls(), 1);  // the new connection's probe
    ASSERT_TRUE(p().exitInfo());

    // Within the minute an ordinary probe is throttled.
    auto throttled = begin(p()._probeExit(0));
    h.settle();
    EXPECT_EQ(exitCalls(), 1);

    // Holding the lookup keeps it open, so the test can see that the old exit is dropped before
    // the new answer arrives.
    auto held = h.profiles->holdExit();
    EncodableMap first = pathStats("a", 100);
    first.set("networkEpoch", std::int32_t(1));
    push(first);  // no tag before: a network change
    EXPECT_EQ(exitCalls(), 2);
    EXPECT_FALSE(p().exitInfo());
    held->complete(ExitInfo{QStringLiteral("198.51.100.1")});
    h.settle();
    EXPECT_EQ(p().exitInfo(), (ExitInfo{QStringLiteral("198.51.100.1")}));

    push(first);  // nothing changed
    EXPECT_EQ(exitCalls(), 2);

    // Only the epoch differs from the event before, 2 instead of 1, so the tag cannot be the cause
    // of this lookup.
    EncodableMap epoch = first;
    epoch.set("networkEpoch", std::int32_t(2));
    push(epoch);
    EXPECT_EQ(exitCalls(), 3);

    EncodableMap digestA = epoch;
    digestA.set("configSha256", utf8(QString(64, QLatin1Char('1'))));
    push(digestA);  // the first digest is no change
    EXPECT_EQ(exitCalls(), 3);
    // Replaces one known digest with another, which counts as a change, unlike the step from none
    // to the first.
    EncodableMap digestB = epoch;
    digestB.set("configSha256", utf8(QString(64, QLatin1Char('2'))));
    push(digestB);
    EXPECT_EQ(exitCalls(), 4);
    EXPECT_EQ(p().runningDigest(), QString(64, QLatin1Char('2')));

    push(pathStats("b", 100));
    EXPECT_EQ(exitCalls(), 5);
}

TEST_F(Stats, AFailedLookupIsTriedThreeTimesTwoSecondsApart) {
    h.profiles->exitInfo.reset();
    // Lifts the throttle left by the connection's own lookup. Without this the probe would be
    // refused and no attempt would be counted.
    p()._invalidateExit();
    auto probe = begin(p()._probeExit(0));
    h.settle();
    // One lookup came from connecting, so 2, 3 and 4 are the three attempts. The 30 seconds at the
    // end show that no fourth one follows.
    EXPECT_EQ(exitCalls(), 2);
    h.advance(2s);
    EXPECT_EQ(exitCalls(), 3);
    h.advance(2s);
    EXPECT_EQ(exitCalls(), 4);
    h.advance(30s);
    EXPECT_EQ(exitCalls(), 4);
    EXPECT_FALSE(p().exitInfo());
}

TEST_F(Stats, ASlowLookupCountsAsFailedAndALateOrStaleResultIsDropped) {
    p()._invalidateExit();
    auto slow = h.profiles->holdExit();
    auto probe = begin(p()._probeExit(0));
    h.settle();
    h.advance(8s);  // the limit
    // The probe ends at the limit although its lookup is still open, so the answer completed next
    // has nobody waiting for it.
    EXPECT_TRUE(probe.isReady());
    slow->complete(ExitInfo{QStringLiteral("192.0.2.9")});
    h.settle();
    EXPECT_FALSE(p().exitInfo());

    // Must be in place before the clock moves, because the retry starts during the two-second
    // advance and has to be caught open.
    auto stale = h.profiles->holdExit();
    h.advance(2s);  // the retry
    ASSERT_EQ(exitCalls(), 3);
    // The retry is still within its time limit here, so its answer is refused because the exit was
    // invalidated, not because it came late.
    p()._invalidateExit();  // a network change meanwhile
    stale->complete(ExitInfo{QStringLiteral("192.0.2.10")});
    h.settle();
    EXPECT_FALSE(p().exitInfo());
}

// The wall clock jumps a day back and then two days forward while hardly any real waiting time
// passes. If the throttle used wall time, the forward jump would look like an expired minute and
// start another lookup.
TEST_F(Stats, ThrottlesFollowMonotonicTimeNotTheWallClock) {
    p()._invalidateExit();
    auto probe = begin(p()._probeExit(0));
    h.settle();
    ASSERT_EQ(exitCalls(), 2);
    h.clock.setWallMs(h.clock.nowMs() - 24 * 3'600'000);
    auto again = begin(p()._probeExit(0));
    h.settle();
    EXPECT_EQ(exitCalls(), 2);
    h.clock.setWallMs(h.clock.nowMs() + 48 * 3'600'000);
    auto later = begin(p()._probeExit(0));
    h.settle();
    EXPECT_EQ(exitCalls(), 2);
}

TEST_F(Stats, ASilentPathIsRecheckedOnlyAfterItHadADelayAndAtMostEveryTenSeconds) {
    const int base = urlTests();
    push(pathStats("a", 120));
    EXPECT_EQ(urlTests(), base);
    // Delay 0 and no check time make the path silent. It had 120 before, so the first recheck goes
    // out at once.
    push(pathStats("a", 0));
    EXPECT_EQ(urlTests(), base + 1);
    h.advance(5s);
    push(pathStats("a", 0));
    EXPECT_EQ(urlTests(), base + 1);
    // Completes ten seconds since the first recheck, after the attempt at five seconds was
    // refused.
    h.advance(5s);
    push(pathStats("a", 0));
    EXPECT_EQ(urlTests(), base + 2);
    push(pathStats("a", 0, 5));  // delay 0 but checked: measured
    push(pathStats("a", 130));
    // Outlasts the ten-second gap, so only the measured delay of 140 keeps the next event from
    // causing a recheck.
    h.advance(20s);
    push(pathStats("a", 140));
    EXPECT_EQ(urlTests(), base + 2);

    // After a network change a path that never had a delay is not rechecked.
    push(pathStats("b", 0));
    // Moves past the gap again, so the unchanged count comes from path b never having had a delay.
    h.advance(11s);
    push(pathStats("b", 0));
    EXPECT_EQ(urlTests(), base + 2);
}

TEST_F(Stats, ThePathDelayIsFreshForFiveSecondsAfterAnEvent) {
    push(pathStats("a", 120));
    ASSERT_TRUE(p().pathTimer());
    EXPECT_TRUE(p().pathTimer()->isActive());
    h.advance(4s);
    EXPECT_TRUE(p().pathTimer()->isActive());
    const int tick = p().tick();
    h.advance(1s);
    // The expired timer object still exists and is merely inactive, whereas an event without a
    // selected path removes it altogether.
    EXPECT_FALSE(p().pathTimer()->isActive());
    // A lower bound, since the one-second UI clock can add a tick during the same advance.
    EXPECT_GE(p().tick(), tick + 1);
    // An event without a selected path ends the freshness at once.
    push(pathStats("a", 120));
    push(EncodableMap{{"traffic", true}, {"down", std::int32_t(3)}});
    EXPECT_FALSE(p().pathTimer());
}

TEST_F(Stats, SilenceMeansAnUnmeasuredOrMissingSelectedPath) {
    const auto silent = [&](const EncodableMap &map) { return p()._pathSilent(CoreStats::fromMap(map)); };
    // With no path list there is nothing to judge, so the path is not silent. A list that lacks
    // the selected tag does count as silence.
    EXPECT_FALSE(silent(EncodableMap{{"selected", "a"}}));
    EXPECT_TRUE(silent(EncodableMap{
        {"selected", "a"}, {"paths", EncodableList{EncodableMap{{"tag", "b"}, {"delay", std::int32_t(5)}}}}}));
    EXPECT_FALSE(silent(pathStats("a", 7)));
    EXPECT_FALSE(silent(pathStats("a", 0, 3)));
    EXPECT_TRUE(silent(pathStats("a", 0, 0)));
}

TEST_F(Stats, TheClockRunsOnlyInTheForegroundWhileConnected) {
    ASSERT_TRUE(p().clockTimer());
    int tick = p().tick();
    h.advance(3s);
    EXPECT_GE(p().tick(), tick + 3);

    toBackground();
    EXPECT_FALSE(p().clockTimer());
    tick = p().tick();
    h.advance(10s);
    EXPECT_EQ(p().tick(), tick);  // no wake-ups while hidden

    toForeground();
    EXPECT_TRUE(p().clockTimer());
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_FALSE(p().clockTimer());
}

TEST_F(Stats, BackgroundStopsObservingAndResumeListensAgainAndProbesAtOnce) {
    const int listens = h.core->statsListens();
    const int probes = exitCalls();
    ASSERT_TRUE(p().exitInfo());
    toBackground();
    EXPECT_FALSE(p().statsSubscription());
    EXPECT_FALSE(h.core->statsListening());
    EXPECT_TRUE(p().exitInfo());  // still shown
    // Read while in the background, so the event emitted there can be shown to leave no sample.
    const auto samples = p().sampleCount();
    h.core->emitStats(EncodableMap{{"traffic", true}, {"down", std::int32_t(3)}});
    h.settle();
    EXPECT_EQ(p().sampleCount(), samples);

    toForeground();
    EXPECT_EQ(h.core->statsListens(), listens + 1);
    EXPECT_TRUE(h.core->statsListening());
    EXPECT_EQ(exitCalls(), probes + 1);  // leaving the foreground reset the throttle
    push(EncodableMap{{"traffic", true}, {"down", std::int32_t(4)}});
    EXPECT_EQ(p().sampleCount(), samples + 1);
}

// Going back and forth while the cancel is open must not queue one listen per resume. Two resumes
// happen here, yet one listen and one listener result once the cancel completes.
TEST_F(Stats, ANewListenWaitsForThePreviousCancel) {
    toBackground();
    const int listens = h.core->statsListens();
    auto cancel = std::make_shared<Completer<>>();
    // Set after entering the background, so that the next resume finds a cancel still unanswered.
    p().statsCancel() = cancel->future();  // the native cancel has not answered yet
    toForeground();
    toBackground();
    toForeground();
    EXPECT_EQ(h.core->statsListens(), listens);
    EXPECT_FALSE(p().statsSubscription());
    cancel->complete();
    h.settle();
    EXPECT_EQ(h.core->statsListens(), listens + 1);
    EXPECT_EQ(h.core->statsStream().listenerCount(), 1);
    EXPECT_TRUE(p().statsSubscription());
}

TEST_F(Stats, EventsOutsideAConnectionAreIgnored) {
    h.core->emitStatus("disconnected");
    h.settle();
    const auto samples = p().sampleCount();
    push(EncodableMap{{"traffic", true}, {"down", std::int32_t(3)}});
    EXPECT_EQ(p().sampleCount(), samples);
    // Disconnecting also resets the last figures to the empty defaults, and the late event does
    // not refill them.
    EXPECT_EQ(p().stats(), CoreStats::empty());
}

// The controller goes away while a lookup is open. The lookup's later answer and the passing of
// time must still let the probe finish, and after the destruction the test touches only the held
// lookup and the probe, not the controller.
TEST_F(Stats, DisposingWhileALookupWaitsIsSafe) {
    p()._invalidateExit();
    auto held = h.profiles->holdExit();
    auto probe = begin(p()._probeExit(0));
    h.settle();
    push(pathStats("a", 120));
    toBackground();
    h.destroy();
    held->complete(ExitInfo{QStringLiteral("192.0.2.1")});
    // Ten seconds outlast the eight-second lookup limit, the two-second retry gap and the
    // five-second path freshness, so a timer left from any of them would fire here.
    h.advance(10s);
    EXPECT_TRUE(probe.isReady());
}

}  // namespace
}  // namespace qorv::test
