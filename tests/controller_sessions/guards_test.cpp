// Races the controller's staleness checks exist for: an answer, failure or observation that
// belongs to an attempt, refresh, subscription or snapshot that was overtaken meanwhile.
#include "app/connection/service/profile_fetch.h"
#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

// The race tests hold one asynchronous answer (a profile fetch, a core call, the statistics
// cancel), let a newer event overtake it, then release it and check that the controller keeps the
// newer state. The two service-owned cases script a reply instead and check that the app neither
// confirms nor times a refresh itself. A hold or reply has to be in place before the event that
// triggers the call, and settle() separates the steps so that each assertion sees a finished one.
class Guards : public SessionFixture {
protected:
    // Dereferences the last "start" unchecked, so a test may call it only after an attempt has
    // reached the core.
    QString startedSession() const { return *h.core->lastCall("start")->text("sessionId"); }
    // The core's running-session answer for the session of the last "start".
    EncodableMap running() const {
        const auto start = h.core->lastCall("start");
        if (!start) return EncodableMap{{"state", "connected"}};
        // The hash comes from the config that "start" carried, so the answer matches what the core
        // was given even if the fake's profile body changes later.
        return runningMap(*start->text("sessionId"), profileSha256(*start->text("config")));
    }
    void lifecycle(AppLifecycleState state) { h.lifecycle->set(state); }
    int cacheWrites() const { return storeOps(StoreOps::write, kCacheKey); }
    void pushStats(const EncodableMap &event) {
        h.core->emitStats(event);
        h.settle();
    }
};

// Both attempts have a fetch of their own, so the failure of the first can be delivered while the
// second is still downloading.
TEST_F(Guards, TheFailureOfACancelledAttemptLeavesTheNextOneConnecting) {
    h.storeLink();
    h.start();
    auto first = h.profiles->holdFetch();
    h.home().toggle();
    h.settle();
    ASSERT_EQ(h.profiles->fetchUrls.size(), 1u);
    h.home().toggle();  // cancel
    h.settle();
    auto second = h.profiles->holdFetch();
    h.home().toggle();  // connect again
    h.settle();
    ASSERT_EQ(h.profiles->fetchUrls.size(), 2u);

    // Taken for the current attempt's failure, this status 500 would end the connecting phase and
    // set an error message.
    first->fail(std::make_exception_ptr(SubscriptionError::withStatus(500)));
    h.settle();
    EXPECT_EQ(p().phase(), Phase::connecting);
    EXPECT_FALSE(p().errorMessage());

    second->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    // running() reads the last "start", which exists only once the second download is complete;
    // the reply must also be set before "connected" makes the controller ask for it.
    h.core->reply("runningSession", running());
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p().phase(), Phase::connected);
}

TEST_F(Guards, AStatisticsObservationOvertakenWhileTheCancelWaitsLeavesTheNewestListening) {
    connectApplied();
    auto cancel = h.core->holdStatsCancel();
    lifecycle(AppLifecycleState::inactive);  // the cancel waits
    lifecycle(AppLifecycleState::resumed);   // this observation waits behind it ...
    lifecycle(AppLifecycleState::inactive);  // ... and is overtaken
    lifecycle(AppLifecycleState::resumed);
    cancel->complete();
    h.settle();
    ASSERT_TRUE(h.core->statsListening());
    // Comparing with samples + 1 catches both faults: no listener leaves the count unchanged, and
    // two would add 2.
    const auto samples = p().sampleCount();
    pushStats(EncodableMap{{"traffic", true}, {"down", std::int32_t(9)}});
    EXPECT_EQ(p().sampleCount(), samples + 1);
    EXPECT_EQ(p().stats().down, 9);
}

TEST_F(Guards, AResumeWhoseObservationWasOvertakenRunsNoPathTest) {
    connectApplied();
    auto cancel = h.core->holdStatsCancel();
    lifecycle(AppLifecycleState::inactive);
    lifecycle(AppLifecycleState::resumed);  // its path test waits for this observation
    lifecycle(AppLifecycleState::inactive);
    // The tunnel reconnects by itself meanwhile, so the next resume schedules no path test.
    h.core->emitStatus("connecting");
    h.settle();
    lifecycle(AppLifecycleState::resumed);
    h.core->emitStatus("connected");
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connected);
    // Counted just before the release, so only a path test run by the overtaken resume could raise
    // it.
    const int before = h.core->callCount("urlTest");
    cancel->complete();
    h.settle();
    EXPECT_EQ(h.core->callCount("urlTest"), before);
}

TEST_F(Guards, AServiceThatOwnsTheRefreshOfTheStartedSessionIsNotConfirmedByTheApp) {
    h.storeLink();
    h.start();
    h.home().toggle();
    h.settle();
    ASSERT_EQ(h.core->callCount("start"), 1);
    // The service reports the session this app started as its own refresh.
    h.core->reply("refreshProfileState", serviceOwnedMap(h.profiles->body, startedSession()));
    // The service-owned reply had to wait for "start", whose session id it repeats, and had to be
    // set before this event.
    h.core->emitStatus("connected");
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connected);
    EXPECT_TRUE(p().nativeRefreshOwned());
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), startedSession());
    EXPECT_TRUE(h.profiles->confirmedRaw.empty());
    EXPECT_FALSE(p().refreshTimer());
}

TEST_F(Guards, AConnectedAcceptedWhileAForgetWaitsForTheCoreIsNotApplied) {
    h.storeLink();
    h.start();
    h.home().toggle();
    h.settle();
    ASSERT_TRUE(p().pending() && p().pending()->started());
    // Held so that the accepted "connected" is still waiting for its session check when the forget
    // begins.
    auto read = h.core->hold("runningSession");
    h.core->emitStatus("connected");
    h.settle();
    ASSERT_TRUE(read->arrived());
    auto forget = h.core->hold("forget");
    auto removal = begin(p()._forgetSubscription());
    h.settle();
    ASSERT_TRUE(forget->arrived());

    // The running session matches the pending one exactly; only the forget in progress speaks
    // against applying it. Applying it here would cache a profile for a link that is being
    // removed.
    read->release(running());
    h.settle();
    EXPECT_NE(p().phase(), Phase::connected);
    EXPECT_FALSE(p().applied());
    EXPECT_EQ(cacheWrites(), 0);

    forget->release();
    h.settle();
    ASSERT_TRUE(removal.isReady());
    EXPECT_FALSE(p().subscription());
    EXPECT_TRUE(h.profiles->confirmedRaw.empty());
}

TEST_F(Guards, ARepeatedConnectedDuringThePromotionPromotesOnce) {
    h.storeLink();
    h.start();
    h.home().toggle();
    h.settle();
    // Holds on the same method are used up in order: the first catches the read that accepts
    // "connected", the second the read of the promotion that follows.
    auto accept = h.core->hold("runningSession");
    auto promote = h.core->hold("runningSession");
    h.core->emitStatus("connected");
    h.settle();
    accept->release(running());
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connected);
    ASSERT_TRUE(promote->arrived());  // the first promotion reads the running session

    auto acceptAgain = h.core->hold("runningSession");
    auto promoteAgain = h.core->hold("runningSession");
    h.core->emitStatus("connected");
    h.settle();
    acceptAgain->release(running());
    h.settle();
    ASSERT_TRUE(promoteAgain->arrived());  // a second promotion of the same pending session

    promote->release(running());
    h.settle();
    ASSERT_TRUE(p().applied());
    ASSERT_EQ(h.profiles->confirmedRaw.size(), 1u);
    const auto applied = p().applied();
    // The second promotion now finds its session already applied. Running it through again would
    // write the cache and confirm the profile twice, so both counts must stay at 1.
    promoteAgain->release(running());
    h.settle();
    EXPECT_EQ(p().applied(), applied);
    EXPECT_EQ(cacheWrites(), 1);
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 1u);
}

TEST_F(Guards, TheFailureOfARefreshOfAnEarlierConnectionArmsNoRetry) {
    connectApplied();
    // This download belongs to the first connection and stays open across the disconnect and the
    // reconnect.
    auto fetch = h.profiles->holdFetch();
    p()._refreshProfile();
    h.settle();
    ASSERT_EQ(h.profiles->fetchUrls.size(), 2u);
    h.home().toggle();  // disconnect while the refresh downloads
    h.settle();
    h.core->emitStatus("disconnected");
    h.settle();
    ASSERT_EQ(p().phase(), Phase::idle);
    h.home().toggle();
    h.settle();
    h.core->reply("runningSession", running());
    h.core->emitStatus("connected");
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connected);
    // One confirmation for each of the two connections, so the new one is fully applied before the
    // old failure arrives.
    ASSERT_EQ(h.profiles->confirmedRaw.size(), 2u);
    ASSERT_TRUE(p().refreshTimer());

    fetch->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
    h.settle();
    EXPECT_EQ(p().refreshRetries(), 0);
    // The new connection's refresh is due after its interval, not after a retry's minute.
    const std::size_t fetches = h.profiles->fetchUrls.size();
    // Half an hour is far beyond a one-minute retry, so a wrongly armed retry would show as an
    // extra fetch.
    h.advance(30min);
    EXPECT_EQ(h.profiles->fetchUrls.size(), fetches);
}

TEST_F(Guards, AServiceOwnedRefreshWhoseProfileDoesNotBuildArmsNoAppTimer) {
    connectServiceOwned();
    ASSERT_TRUE(p().nativeRefreshOwned());
    ASSERT_FALSE(p().refreshTimer());

    h.advance(12h);  // stale: the next refresh asks the service
    const QString raw = QStringLiteral("{\"no\":\"outbounds\"}");
    EncodableMap broken = serviceOwnedMap(h.profiles->body);
    broken.set("rawProfile", utf8(raw));
    // The hash is recomputed for the broken text, so the answer is consistent in itself and fails
    // only when the profile is built, not at a checksum comparison.
    broken.set("profileSha256", utf8(profileSha256(raw)));
    broken.set("fetchedAtMs", std::int64_t(h.clock.nowMs()));
    h.core->reply("refreshProfileNow", broken);
    p()._refreshProfile();
    h.settle();
    ASSERT_EQ(h.core->callCount("refreshProfileNow"), 1);
    EXPECT_TRUE(p().nativeRefreshOwned());
    EXPECT_FALSE(p().refreshTimer());
    EXPECT_EQ(h.profiles->fetchUrls.size(), 1u);
}

TEST_F(Guards, AnOlderRunningSnapshotDoesNotReplaceTheOwnerTheStatisticsSetMeanwhile) {
    connectApplied();
    const QString session = startedSession();
    // The snapshot is requested before the statistics event and answered after it, which makes it
    // the older of the two.
    auto read = h.core->hold("runningSession");
    auto sync = begin(p()._syncRunningSessionFromOwner());
    h.settle();
    ASSERT_TRUE(read->arrived());
    const QString fresh = FakeProfiles::validBody(QStringLiteral("fresh"));
    pushStats(EncodableMap{{"traffic", true},
                           {"down", std::int32_t(1)},
                           {"sessionId", utf8(session)},
                           {"configSha256", utf8(configSha(fresh))},
                           {"profileSha256", utf8(profileSha256(fresh))}});
    ASSERT_TRUE(p().routingOwner());
    // A copy, because the comparison below needs the value from before the release.
    const RoutingOwner owner = *p().routingOwner();

    // Same session but the hashes of the old profile body: the session id alone cannot tell this
    // snapshot from the newer owner.
    read->release(runningMap(session, configSha(h.profiles->body), profileSha256(h.profiles->body)));
    h.settle();
    ASSERT_TRUE(sync.isReady());
    ASSERT_TRUE(p().routingOwner());
    EXPECT_EQ(*p().routingOwner(), owner);
}

}  // namespace
}  // namespace qorv::test
