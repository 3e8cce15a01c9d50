// Profile sessions: promotion, cache, confirmation, the app-owned refresh with its back-off, the
// hand-over of the refresh to the tunnel service, attaching to a running tunnel.
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#include "app/connection/records/storage_keys.h"
#include "app/connection/service/refresh_policy.h"
#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

// Adds a running count of downloads. The connect's own download counts too, so after
// connectApplied() fetches() is already 1 and the first refresh makes it 2, while a tunnel reached
// through attach() starts from 0.
class Sessions : public SessionFixture {
protected:
    std::size_t fetches() const { return h.profiles->fetchUrls.size(); }
};

// Follows one connect through all its effects: the applied session, the cache record, the
// confirmation and the refresh timer. The applied session keeps the id that was sent to the core
// with "start", which is how later answers can be matched to it.
TEST_F(Sessions, ConnectPromotesCachesAndConfirmsTheSession) {
    connectApplied();
    const auto &applied = *p().applied();
    EXPECT_EQ(applied.subscription(), link());
    EXPECT_EQ(applied.configSha256(), configSha(h.profiles->body));
    EXPECT_EQ(applied.sessionId(), *h.core->lastCall("start")->text("sessionId"));
    ASSERT_EQ(h.profiles->confirmedRaw.size(), 1u);
    EXPECT_EQ(h.profiles->confirmedRaw[0], h.profiles->body);

    // Decoding takes the link as well as the text, because a record is bound to the owner derived
    // from its link.
    const auto record = ProfileCacheRecord::decode(*h.store->value(kCacheKey), link());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->body(), h.profiles->body);
    EXPECT_EQ(record->configSha256(), applied.configSha256());
    ASSERT_TRUE(p().cachedProfile());
    EXPECT_EQ(p().runningDigest(), applied.configSha256());
    EXPECT_TRUE(p().refreshTimer());
    EXPECT_EQ(p().refreshRetries(), 0);
}

// A refresh replaces the running tunnel only if the new profile builds another configuration. Here
// the body is unchanged, so its digest equals the one the core reports, and the refresh ends in a
// save and a confirmation without a "stop".
TEST_F(Sessions, RefreshOfTheRunningConfigurationIsConfirmedWithoutRestart) {
    connectApplied();
    toBackground();
    const AppliedProfileSession first = *p().applied();
    h.core->reply("runningSession", runningMap(first.sessionId(), first.configSha256()));
    // Connecting has already written the cache, so the test counts from here and expects exactly
    // one more write.
    const int writes = storeOps(StoreOps::write, kCacheKey);

    h.advance(12h);
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 2u);
    EXPECT_EQ(storeOps(StoreOps::write, kCacheKey), writes + 1);
    EXPECT_EQ(h.core->callCount("stop"), 0);
    EXPECT_EQ(p().phase(), Phase::connected);
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), first.sessionId());
    // The fetch time moves on while the session id and the applied time stay. Together they say
    // that the same tunnel is running on a newer download.
    EXPECT_GT(p().applied()->fetchedAt(), first.fetchedAt());
    EXPECT_EQ(p().applied()->appliedAt(), first.appliedAt());

    // The next refresh comes one full interval after the confirmation.
    h.advance(12h - 1s);
    EXPECT_EQ(fetches(), 2u);
    h.advance(1s);
    EXPECT_EQ(fetches(), 3u);
}

// The counterpart of the unchanged refresh: the digest differs, so the controller stops the tunnel
// and starts it again by itself. The downloaded profile is kept across the stop, which is why the
// count of downloads stays at 2 (one for the connect, one for the refresh) while "start" reaches
// 2.
TEST_F(Sessions, RefreshWithAnotherConfigurationReconnectsWithoutSecondDownload) {
    connectApplied();
    toBackground();
    const AppliedProfileSession first = *p().applied();
    h.core->reply("runningSession", runningMap(first.sessionId(), first.configSha256()));
    const QString other = FakeProfiles::validBody(QStringLiteral("other"));
    h.profiles->body = other;

    // Called directly rather than by waiting for the timer, so no time passes between the connect
    // and the refresh.
    p()._refreshProfile();
    h.settle();
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(h.core->callCount("stop"), 1);
    EXPECT_EQ(p().phase(), Phase::disconnecting);
    EXPECT_TRUE(p().reconnecting());
    ASSERT_TRUE(p().freshProfile());
    EXPECT_EQ(p().freshProfile()->rawProfile(), other);

    // The scripted answer still names the first session and its digest. Left in place, it would
    // describe the old tunnel while the second one is being confirmed.
    h.core->clearScript("runningSession");
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(h.core->callCount("start"), 2);
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(h.core->lastCall("start")->text("config"), buildTunConfig(other));
    // The reconnecting flag has to last through the new start; it drops only when "connected"
    // arrives, as checked below.
    EXPECT_TRUE(p().reconnecting());

    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p().phase(), Phase::connected);
    EXPECT_FALSE(p().reconnecting());
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->rawProfile(), other);
}

// With no digest to compare against, the controller cannot tell that the downloaded profile is the
// one running, so it takes the side of restarting. The single download is the refresh itself,
// since the app did not start this tunnel.
TEST_F(Sessions, RefreshWithoutAnyKnownDigestReconnects) {
    h.storeLink();
    h.start();
    attach();  // no cache, no applied session, no digest from the core or the statistics
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(h.core->callCount("stop"), 1);
    EXPECT_EQ(p().phase(), Phase::disconnecting);
    EXPECT_TRUE(p().reconnecting());
}

// Each failed download schedules the next attempt after a longer delay: 60 s, 300 s, 900 s, then
// 3600 s. The tunnel stays connected throughout, and one success returns the schedule to the
// profile's 12 h interval.
TEST_F(Sessions, FailedRefreshesBackOffAndASuccessResetsTheSchedule) {
    connectApplied();
    toBackground();
    h.profiles->fetchFailure = std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network));
    p()._refreshProfile();
    h.settle();
    ASSERT_EQ(fetches(), 2u);
    EXPECT_EQ(p().refreshRetries(), 1);

    std::size_t expected = 2;
    // The second 3600 s shows that the last delay repeats instead of growing. The call above made
    // the first failure, so the five passes take the count of downloads from 2 to 7.
    for (const auto delay : {60s, 300s, 900s, 3600s, 3600s}) {
        // Stopping one second short and then advancing that second pins the delay from both sides:
        // an attempt that comes too early fails the first check, one that comes too late fails the
        // second.
        h.advance(delay - 1s);
        EXPECT_EQ(fetches(), expected) << delay.count();
        h.advance(1s);
        EXPECT_EQ(fetches(), ++expected) << delay.count();
    }
    EXPECT_EQ(p().phase(), Phase::connected);

    h.profiles->fetchFailure = nullptr;
    h.advance(3600s);
    EXPECT_EQ(fetches(), ++expected);
    EXPECT_EQ(p().refreshRetries(), 0);
    // One confirmation belongs to the connect and one to this success; the failed attempts in
    // between confirmed nothing.
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 2u);
    h.advance(12h - 1s);
    EXPECT_EQ(fetches(), expected);
    h.advance(1s);
    EXPECT_EQ(fetches(), expected + 1);
}

// While a refresh is running, further calls share it instead of downloading again. The held fetch
// keeps the first run open long enough for the second call to meet it.
TEST_F(Sessions, OverlappingRefreshesJoinOneDownload) {
    connectApplied();
    auto held = h.profiles->holdFetch();
    auto first = p()._refreshProfile();
    auto second = p()._refreshProfile();
    h.settle();
    EXPECT_EQ(fetches(), 2u);
    EXPECT_FALSE(first.isReady());
    held->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    // The finished run must be dropped. If it stayed valid, the next call would join a completed
    // run and no new download would start.
    EXPECT_FALSE(p().refreshRun().valid());
    // A later request starts a new run.
    p()._refreshProfile();
    h.settle();
    EXPECT_EQ(fetches(), 3u);
}

// A revoked link is not treated like a network failure: there is no back-off, the controller goes
// idle with the revocation message and tells the core to forget. The link itself stays set, so the
// subscription is still known afterwards.
TEST_F(Sessions, RevokedRefreshGoesToTheRevocation) {
    connectApplied();
    h.profiles->fetchFailure = std::make_exception_ptr(SubscriptionError(SubscriptionProblem::revoked));
    p()._refreshProfile();
    h.settle();
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(p().errorMessage(), (ControllerMessage{MessageKey::errorRevoked, std::nullopt}));
    EXPECT_EQ(h.core->callCount("forget"), 1);
    EXPECT_EQ(p().subscription(), link());
}

// Saving the profile comes before confirming it, so a failed cache write leaves the profile
// unconfirmed and counts as a failed refresh with the first delay of 60 s. The session is applied
// all the same, since connectApplied() checks that.
TEST_F(Sessions, ASaveFailureRetriesAfterAMinute) {
    // The failure covers a single write: the connect's save meets it, and the retry's save a
    // minute later succeeds.
    h.store->failOn(kCacheKey, StoreOps::write, nullptr, 1);
    connectApplied();
    EXPECT_TRUE(h.profiles->confirmedRaw.empty());
    EXPECT_EQ(p().refreshRetries(), 1);
    toBackground();
    h.advance(59s);
    EXPECT_EQ(fetches(), 1u);
    h.advance(1s);
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 1u);
    EXPECT_EQ(p().refreshRetries(), 0);
}

// The assertions inside connectApplied() carry most of this test: the session must be promoted
// although "runningSession" has no answer at all. The line after it adds that the profile is also
// confirmed once.
TEST_F(Sessions, PromotionWithoutPlugInAnswerFollowsTheStatistics) {
    h.core->missingPlugin("runningSession");
    connectApplied();
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 1u);
}

TEST_F(Sessions, PromotionDeferredByOlderStatisticsCompletesOnAMatchingEvent) {
    h.storeLink();
    h.start();
    h.home().toggle();
    h.settle();
    const QString sessionId = p().pending()->sessionId();
    // Statistics that name another session contradict the pending one. The phase still becomes
    // connected, but the pending session is kept and nothing is applied until an event carries the
    // matching id.
    p().stats().sessionId = QStringLiteral("previous-session");
    h.core->emitStatus("connected");
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connected);
    EXPECT_TRUE(p().pending());
    EXPECT_FALSE(p().applied());

    h.core->emitStats(EncodableMap{{"sessionId", utf8(sessionId)}, {"traffic", true}, {"down", std::int32_t(10)}});
    h.settle();
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), sessionId);
    EXPECT_FALSE(p().pending());
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 1u);
}

// Takes the sources away one at a time to show their order. The core's answer wins, then the
// digest in the statistics, then the applied session if it belongs to the link asked about, and
// last the digest known from before.
TEST_F(Sessions, RunningDigestComesFromTheCoreThenStatisticsThenTheAppliedSession) {
    connectApplied();
    const QString applied = p().applied()->configSha256();
    const QString fromCore(64, QLatin1Char('c'));
    const QString fromStats(64, QLatin1Char('d'));

    h.core->reply("runningSession", runningMap(QStringLiteral("s"), fromCore));
    auto a = begin(p()._resolveAuthoritativeRunningDigest(link()));
    h.settle();
    EXPECT_EQ(a.get(), fromCore);
    EXPECT_EQ(p().runningDigest(), fromCore);

    // A core that says it is disconnected settles the question. The digest in the same answer is
    // ignored, and the lookup does not go on to the statistics or the applied session.
    h.core->reply("runningSession", EncodableMap{{"state", "disconnected"}, {"configSha256", utf8(fromCore)}});
    auto b = begin(p()._resolveAuthoritativeRunningDigest(link()));
    h.settle();
    EXPECT_EQ(b.get(), std::nullopt);

    h.core->clearScript("runningSession");
    p().stats().configSha256 = fromStats;
    auto c = begin(p()._resolveAuthoritativeRunningDigest(link()));
    h.settle();
    EXPECT_EQ(c.get(), fromStats);

    // With the statistics emptied, two links give two results: link() is the applied session's and
    // gets its digest, while link(1) falls through to the value that the previous lookup left
    // behind.
    p().stats().configSha256.reset();
    auto d = begin(p()._resolveAuthoritativeRunningDigest(link()));
    auto e = begin(p()._resolveAuthoritativeRunningDigest(link(1)));
    h.settle();
    EXPECT_EQ(d.get(), applied);
    EXPECT_EQ(e.get(), fromStats);  // not the applied session's link: the last known digest
}

// ---- the service's refresh answers

class AcceptNativeRefresh : public Sessions {
protected:
    // The link is stored and the controller started, but nothing is connected, so an answer is
    // judged on its own content and the link.
    void SetUp() override {
        h.storeLink();
        h.start();
    }
    // Runs _acceptNativeRefresh on the map; the state is reset first.
    std::optional<bool> accept(const EncodableMap &map, std::function<bool()> current = [] { return true; }) {
        // accept() is called many times on one controller. Without this reset, a rejected answer
        // could appear to have set what an earlier accepted one left behind.
        p().applied().reset();
        p().nativeRefreshOwned() = false;
        auto run = begin(p()._acceptNativeRefresh(NativeRefreshState::fromMap(map), link(), std::move(current)));
        h.settle();
        // An unfinished or failed run gives nullopt, which equals neither true nor false. An
        // expected false therefore means a real rejection and cannot be met by an exception or a
        // hang.
        if (!run.isReady() || run.hasError()) return std::nullopt;
        return run.get();
    }
    EncodableMap valid() { return serviceOwnedMap(h.profiles->body); }
    EncodableMap with(const char *key, EncodableValue value) {
        EncodableMap map = valid();
        map.set(key, std::move(value));
        return map;
    }
    EncodableMap without(const char *key) {
        EncodableMap map = valid();
        map.erase(key);
        return map;
    }
};

// Acceptance changes several things together: the applied session, the ownership flag, the
// preferred country, the fetch time and the cache record. The app keeps no refresh timer of its
// own, because two owners would both refresh.
TEST_F(AcceptNativeRefresh, AValidAnswerHandsTheRefreshToTheService) {
    const EncodableMap map = valid();
    EXPECT_EQ(accept(map), true);
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), QStringLiteral("svc-session"));
    EXPECT_EQ(p().applied()->preferredCountry(), QStringLiteral("DE"));
    EXPECT_EQ(p().applied()->refreshInterval(), 12h);
    EXPECT_EQ(msSinceEpoch(p().applied()->fetchedAt()), *map.find(std::string("fetchedAtMs"))->getIf<std::int64_t>());
    EXPECT_TRUE(p().nativeRefreshOwned());
    EXPECT_EQ(p().preferredCountry(), QStringLiteral("DE"));
    EXPECT_FALSE(p().refreshTimer());
    EXPECT_EQ(p().profileFetchedAt(), p().applied()->fetchedAt());
    EXPECT_TRUE(ProfileCacheRecord::decode(*h.store->value(kCacheKey), link()));
}

TEST_F(AcceptNativeRefresh, EveryFieldIsCheckedByItsExactKind) {
    const std::int64_t now = h.clock.nowMs();
    const QString raw = h.profiles->body;
    struct Case {
        const char *what;
        EncodableMap map;
        bool accepted;
    };
    // Each row breaks or moves one field of a valid answer. The pairs mark the limits: a fetch
    // time 300 s ahead passes and 600 s ahead does not; intervals of 0 h and 169 h fail and 168 h
    // passes. Integers may be 32 or 64 bits wide, but a real such as 1.5 is refused. The country
    // is optional, so a missing or wrongly typed one does not spoil the answer.
    const Case cases[] = {
        {"fetched 10 min ahead", with("fetchedAtMs", std::int64_t(now + 600'000)), false},
        {"fetched 300 s ahead", with("fetchedAtMs", std::int64_t(now + 300'000)), true},
        {"fetched at 0", with("fetchedAtMs", std::int32_t(0)), false},
        {"fetch time as a real", with("fetchedAtMs", double(now - 1000)), false},
        {"interval 0 h", with("intervalHours", std::int32_t(0)), false},
        {"interval 169 h", with("intervalHours", std::int32_t(169)), false},
        {"interval 1.5 h", with("intervalHours", 1.5), false},
        {"interval as text", with("intervalHours", "12"), false},
        {"interval 168 h as int64", with("intervalHours", std::int64_t(168)), true},
        {"upper-case digest", with("configSha256", utf8(configSha(raw).toUpper())), false},
        {"short digest", with("configSha256", utf8(configSha(raw).left(63))), false},
        {"profile digest of another text", with("profileSha256", utf8(profileSha256(raw + QLatin1Char(' ')))), false},
        {"another link", with("url", utf8(link(1))), false},
        {"not a link", with("url", "not a link"), false},
        {"url missing", without("url"), false},
        {"empty session id", with("sessionId", ""), false},
        {"session id as a number", with("sessionId", std::int32_t(7)), false},
        {"accepted as text", with("accepted", "true"), false},
        {"accepted as 1", with("accepted", std::int32_t(1)), false},
        {"accepted false", with("accepted", false), false},
        {"not owned", with("nativeOwned", false), false},
        {"owned missing", without("nativeOwned"), false},
        {"raw profile missing", without("rawProfile"), false},
        {"country missing", without("preferredCountry"), true},
        {"country as a number", with("preferredCountry", std::int32_t(49)), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(accept(c.map), c.accepted) << c.what;
        // The ownership flag has to agree with the returned value; a rejected answer must leave
        // the refresh with the app.
        EXPECT_EQ(p().nativeRefreshOwned(), c.accepted) << c.what;
    }
    EXPECT_EQ(accept(without("preferredCountry")), true);
    EXPECT_EQ(p().preferredCountry(), std::nullopt);
    // The same valid answer is refused once the caller's check says it is no longer current, and
    // no session is applied.
    EXPECT_EQ(accept(valid(), [] { return false; }), false);
    EXPECT_FALSE(p().applied());
}

// Breaks a valid answer at random and checks the rule from the other side: whatever is accepted
// must still hold the original value in every field that matters. The fixed seed gives the same
// 400 rounds on each run.
TEST_F(AcceptNativeRefresh, RandomlyBrokenAnswersAreNeverTakenForValid) {
    std::mt19937 random(7);
    const EncodableMap good = valid();
    const QString raw = h.profiles->body;
    // Values of many kinds, some of which are harmless in some places: true put on "accepted"
    // equals the good value, and "true" is a usable session id. For that reason the test compares
    // the fields of accepted answers and does not assume that every change leads to a rejection.
    const EncodableValue odd[] = {EncodableValue(),
                                  EncodableValue(true),
                                  EncodableValue(std::int32_t(-1)),
                                  EncodableValue(std::numeric_limits<std::int64_t>::max()),
                                  EncodableValue(12.0),
                                  EncodableValue(std::string()),
                                  EncodableValue("true"),
                                  EncodableValue(EncodableList{}),
                                  EncodableValue(EncodableMap{})};
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        EncodableMap map = good;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i) {
            // The map starts with ten entries and loses at most three, so the modulus is never
            // zero.
            auto it = map.begin() + static_cast<long>(random() % map.size());
            // The key is copied first, because erasing the entry would destroy the string that the
            // iterator refers to.
            const std::string key = *it->first.getIf<std::string>();
            if (random() % 4 == 0) map.erase(key);
            else map.set(key, odd[random() % std::size(odd)]);
        }
        const auto result = accept(map);
        ASSERT_TRUE(result.has_value()) << round;  // an answer, never an exception: the profile builds
        if (!*result) continue;
        ++accepted;
        // Only the optional country may have been broken (or the session id be another text).
        for (const auto &[key, value] : good) {
            const std::string name = *key.getIf<std::string>();
            if (name == "preferredCountry") continue;
            // A field may have been erased, so the lookup result is tested for null before it is
            // compared.
            const EncodableValue *now = map.find(name);
            if (name == "sessionId" && now && now->is<std::string>() && !now->getIf<std::string>()->empty())
                continue;  // any session id will do
            ASSERT_TRUE(now && *now == value) << round << " " << name;
        }
        EXPECT_EQ(p().applied()->rawProfile(), raw);
    }
    // Guards against an empty proof: had no round been accepted, the field comparison above would
    // never have run.
    EXPECT_GT(accepted, 0);
}

// A profile that cannot be turned into a configuration ends in an error, not in false. The test
// starts the run itself because accept() would fold the error into nullopt.
TEST_F(AcceptNativeRefresh, AProfileThatDoesNotBuildIsTheCallersFailure) {
    const QString raw = QStringLiteral("{\"no\":\"outbounds\"}");
    EncodableMap map = valid();
    map.set("rawProfile", utf8(raw));
    // The profile digest is recomputed to match the new text; otherwise the answer could be
    // rejected for its digest and the build would not be reached.
    map.set("profileSha256", utf8(profileSha256(raw)));
    p().applied().reset();
    auto run = begin(p()._acceptNativeRefresh(NativeRefreshState::fromMap(map), link(), [] { return true; }));
    h.settle();
    ASSERT_TRUE(run.isReady());
    EXPECT_TRUE(run.hasError());
    EXPECT_FALSE(p().nativeRefreshOwned());
}

TEST_F(AcceptNativeRefresh, AnAnswerThatTurnsStaleDuringTheSaveAnswersFalse) {
    bool current = true;
    // Holds the cache write open, so that the answer can become stale after its checks have passed
    // but before the save is done.
    h.store->hangOn(kCacheKey, StoreOps::write, 1);
    auto run = begin(p()._acceptNativeRefresh(NativeRefreshState::fromMap(valid()), link(), [&] { return current; }));
    h.settle();
    ASSERT_EQ(h.store->heldCount(), 1);
    current = false;
    h.store->releaseHeld();
    h.settle();
    ASSERT_TRUE(run.isReady());
    EXPECT_FALSE(run.get());
    // As the service's state said: the applied session and the ownership stay.
    EXPECT_TRUE(p().applied());
    EXPECT_TRUE(p().nativeRefreshOwned());
    // The country and the cached profile are set only after the save and the second check for
    // staleness, so both remain unset here, unlike the session and the ownership.
    EXPECT_EQ(p().preferredCountry(), std::nullopt);
    EXPECT_FALSE(p().cachedProfile());
}

// ---- ownership exchange

TEST_F(Sessions, OwnershipExchangesJoinPerLinkConnectAndStatus) {
    connectApplied();
    // Connecting has already made such calls, so only the increase from here counts.
    const int before = h.core->callCount("refreshProfileState");
    auto held = h.core->hold("refreshProfileState");
    auto a = p()._ensureNativeRefreshOwner();
    auto b = p()._ensureNativeRefreshOwner();
    h.core->emitStatus("connected");  // a repeated "connected" leaves the status epoch alone
    h.settle();
    auto c = p()._ensureNativeRefreshOwner();
    h.settle();
    EXPECT_EQ(h.core->callCount("refreshProfileState"), before + 1);

    // An exchange is shared only while the status epoch is unchanged. The first three calls join
    // one request; after this step the fourth sends its own, which makes two in all.
    ++p().statusEpoch();  // what any other status event does
    auto d = p()._ensureNativeRefreshOwner();
    h.settle();
    EXPECT_EQ(h.core->callCount("refreshProfileState"), before + 2);

    held->release();
    h.settle();
    for (auto *f : {&a, &b, &c, &d}) {
        ASSERT_TRUE(f->isReady());
        EXPECT_FALSE(f->get());
    }
    // Once the exchanges are done, no run may be left behind for a later call to join.
    EXPECT_FALSE(p().ownerRun().valid());
}

TEST_F(Sessions, AnExchangeForAStoppedTunnelAnswersFalseAndChangesNothing) {
    connectApplied();
    auto held = h.core->hold("refreshProfileState");
    auto exchange = p()._ensureNativeRefreshOwner();
    h.settle();
    // Makes sure that the question was already sent before the tunnel stops; the answer is then
    // late, not unasked.
    ASSERT_TRUE(held->arrived());
    h.core->emitStatus("disconnected");
    h.settle();
    // The answer is valid in itself, so the false below can only come from the tunnel having
    // stopped in the meantime.
    held->release(serviceOwnedMap(h.profiles->body));
    h.settle();
    ASSERT_TRUE(exchange.isReady());
    EXPECT_FALSE(exchange.get());
    EXPECT_FALSE(p().nativeRefreshOwned());
    EXPECT_FALSE(p().applied());
}

// The answer names the link by the same owner value that cache records use. The exchange returns
// true although the service has taken over nothing, because the revocation has dealt with the
// refresh.
TEST_F(Sessions, AnExchangeThatFindsTheLinkRevokedRevokesIt) {
    connectApplied();
    h.core->reply("refreshProfileState",
                  EncodableMap{{"revoked", true}, {"owner", utf8(ProfileCacheRecord::ownerOf(link()))}});
    auto exchange = p()._ensureNativeRefreshOwner();
    h.settle();
    ASSERT_TRUE(exchange.isReady());
    EXPECT_TRUE(exchange.get());
    EXPECT_EQ(p().errorMessage(), (ControllerMessage{MessageKey::errorRevoked, std::nullopt}));
    EXPECT_EQ(h.core->callCount("forget"), 1);
}

TEST_F(Sessions, ServiceOwnedRefreshHasNoAppTimerAndNoConfirmation) {
    connectServiceOwned();
    ASSERT_EQ(h.core->callCount("start"), 1);  // "start" with the refresh metadata
    ASSERT_EQ(p().phase(), Phase::connected);
    EXPECT_TRUE(p().nativeRefreshOwned());
    EXPECT_TRUE(h.profiles->confirmedRaw.empty());
    EXPECT_FALSE(p().refreshTimer());
    ASSERT_TRUE(p().applied());
    // The id comes from the service's answer and replaces the one the app had sent with "start".
    EXPECT_EQ(p().applied()->sessionId(), QStringLiteral("svc-session"));

    // Fresh: nothing is asked of the service.
    p()._refreshProfile();
    h.settle();
    EXPECT_EQ(h.core->callCount("refreshProfileNow"), 0);
    // No app timer fires; once stale, a refresh asks the service.
    h.advance(12h);
    EXPECT_EQ(h.core->callCount("refreshProfileNow"), 0);
    EXPECT_EQ(h.profiles->fetchUrls.size(), 1u);
    // The service answers with the profile it fetched: that is the profile from now on.
    const QString fresh = FakeProfiles::validBody(QStringLiteral("fresh"));
    EncodableMap now = serviceOwnedMap(fresh);
    // serviceOwnedMap() dates the fetch one hour back, so the time is set to now to stand for a
    // download just made.
    now.set("fetchedAtMs", std::int64_t(h.clock.nowMs()));
    h.core->reply("refreshProfileNow", now);
    p()._refreshProfile();
    h.settle();
    ASSERT_EQ(h.core->callCount("refreshProfileNow"), 1);
    EXPECT_EQ(h.core->lastCall("refreshProfileNow")->text("url"), nativeProfileUrl(link(), h.deps.linkSettings));
    // Still the connect's own download: the app takes the service's profile and fetches nothing
    // itself.
    EXPECT_EQ(h.profiles->fetchUrls.size(), 1u);
    ASSERT_TRUE(p().cachedProfile());
    EXPECT_EQ(p().cachedProfile()->rawProfile(), fresh);

    // The tunnel stops: the app owns the refresh again.
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_FALSE(p().nativeRefreshOwned());
}

TEST_F(Sessions, TheAppOffersTheRefreshForTheProfileThatRuns) {
    // With no store in the request context the install id comes from the controller's store, as
    // for a connect.
    h.deps.requestContext.storage.reset();
    h.store->set(QString::fromLatin1(secure_keys::kInstallId), QStringLiteral("AAAAAAAAAAA"));
    // One hour old against an interval of 12 h, so no refresh is due and the empty download list
    // at the end is meaningful.
    seedCache(h.clock.nowMs() - 3'600'000);
    h.storeLink();
    h.start();
    toBackground();
    const QString raw = h.profiles->body;
    // The core reports the same two digests as the cached profile. This ties the cache to the
    // running tunnel and lets the app offer that profile's refresh.
    h.core->reply("runningSession", runningMap(QStringLiteral("core-session"), configSha(raw), profileSha256(raw)));
    // The service first says that it does not own the refresh, which leads the controller to offer
    // it through "configureProfileRefresh". The valid answer to that call then moves the
    // ownership.
    h.core->reply("refreshProfileState", EncodableMap{{"accepted", false}, {"nativeOwned", false}});
    h.core->reply("configureProfileRefresh", serviceOwnedMap(raw, QStringLiteral("core-session")));
    attach();
    ASSERT_EQ(h.core->callCount("configureProfileRefresh"), 1);
    const CoreCall call = *h.core->lastCall("configureProfileRefresh");
    EXPECT_EQ(call.text("configSha256"), configSha(raw));
    EXPECT_EQ(call.text("profileSha256"), profileSha256(raw));
    const EncodableValue *refresh = call.argument("refresh");
    ASSERT_TRUE(refresh && refresh->member("installId"));
    EXPECT_EQ(*refresh->member("installId"), EncodableValue("AAAAAAAAAAA"));
    EXPECT_TRUE(p().nativeRefreshOwned());
    EXPECT_FALSE(p().refreshTimer());
    EXPECT_TRUE(h.profiles->fetchUrls.empty());
}

// ---- attaching to a tunnel that runs

TEST_F(Sessions, AnAttachedTunnelWithAnOldProfileRefreshesAtOnce) {
    seedCache(h.clock.nowMs() - 20 * 3'600'000);
    h.storeLink();
    h.start();
    toBackground();
    attach();
    EXPECT_EQ(fetches(), 1u);
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), QStringLiteral("attached"));
    EXPECT_EQ(h.profiles->confirmedRaw.size(), 1u);
}

// The due time counts from the fetch, not from attaching: 12 h less the 2 h already passed leaves
// 10 h.
TEST_F(Sessions, AnAttachedTunnelWithARecentProfileWaitsForItsDueTime) {
    seedCache(h.clock.nowMs() - 2 * 3'600'000);
    h.storeLink();
    h.start();
    toBackground();
    attach();
    EXPECT_EQ(fetches(), 0u);
    h.advance(10h - 1s);
    EXPECT_EQ(fetches(), 0u);
    h.advance(1s);
    EXPECT_EQ(fetches(), 1u);
}

// Counted plainly, a fetch time 48 h ahead would put the next refresh 60 h away. The wait is
// capped at one interval, so a clock that was once wrong cannot suspend refreshes for long.
TEST_F(Sessions, AFetchTimeInTheFutureDelaysTheRefreshByOneIntervalAtMost) {
    seedCache(h.clock.nowMs() + 48 * 3'600'000);
    h.storeLink();
    h.start();
    toBackground();
    attach();
    EXPECT_EQ(fetches(), 0u);
    h.advance(12h);
    EXPECT_EQ(fetches(), 1u);
}

// The same overdue profile as in the attaching test, but with a core that names its session; that
// id is used in place of the placeholder.
TEST_F(Sessions, ARefreshTakesTheSessionIdTheCoreReports) {
    seedCache(h.clock.nowMs() - 20 * 3'600'000);
    h.core->reply("runningSession", runningMap(QStringLiteral("core-session"), configSha(h.profiles->body)));
    h.storeLink();
    h.start();
    toBackground();
    attach();
    ASSERT_TRUE(p().applied());
    EXPECT_EQ(p().applied()->sessionId(), QStringLiteral("core-session"));
}

// The placeholder id matches no real session, so comparing ids alone would discard every
// statistics event of this tunnel. The event carries the digests of the applied profile and is
// accepted; its id then becomes the known one.
TEST_F(Sessions, AnAttachedSessionRefreshedWhileHiddenStillAcceptsItsStatistics) {
    seedCache(h.clock.nowMs() - 20 * 3'600'000);
    h.storeLink();
    h.start();
    toBackground();
    attach();
    ASSERT_EQ(p().applied()->sessionId(), QStringLiteral("attached"));
    toForeground();
    const auto samples = p().sampleCount();
    const QString raw = h.profiles->body;
    h.core->emitStats(EncodableMap{{"sessionId", "real-session"},
                                   {"configSha256", utf8(configSha(raw))},
                                   {"profileSha256", utf8(profileSha256(raw))},
                                   {"traffic", true},
                                   {"down", std::int32_t(500)}});
    h.settle();
    EXPECT_EQ(p().sampleCount(), samples + 1);
    EXPECT_EQ(p().stats().sessionId, QStringLiteral("real-session"));
    ASSERT_TRUE(p().routingOwner());
    EXPECT_EQ(p().routingOwner()->sessionId, QStringLiteral("real-session"));
}

TEST_F(Sessions, RunningSessionSyncTakesTheCoresConnectionTimeAndDigest) {
    connectApplied();
    const QString digest(64, QLatin1Char('e'));
    EncodableMap map = runningMap(QStringLiteral("s1"), digest, QString(64, QLatin1Char('f')));
    map.set("connectedAtMs", std::int64_t(1'600'000'000'000));
    h.core->reply("runningSession", map);
    auto sync = begin(p()._syncRunningSessionFromOwner());
    h.settle();
    ASSERT_TRUE(sync.isReady());
    EXPECT_EQ(p().connectedAt(), wallTimeFromMs(1'600'000'000'000));
    EXPECT_EQ(p().runningDigest(), digest);
    ASSERT_TRUE(p().routingOwner());
    EXPECT_EQ(p().routingOwner()->sessionId, QStringLiteral("s1"));

    // A status event while the core was asked: the answer is not used.
    auto held = h.core->hold("runningSession");
    auto late = begin(p()._syncRunningSessionFromOwner());
    h.settle();
    // Raised by hand in place of a real status event, so that nothing else in the controller
    // changes and the dropped answer is due to the epoch alone.
    ++p().statusEpoch();
    held->release(runningMap(QStringLiteral("s2"), digest, QString(64, QLatin1Char('f'))));
    h.settle();
    EXPECT_EQ(p().routingOwner()->sessionId, QStringLiteral("s1"));
}

TEST_F(Sessions, ClearingTheCacheEndsTheAttemptAndDeletesEveryCacheKey) {
    h.storeLink();
    h.start();
    // Holding "start" keeps the connect attempt open, so there is a pending session, a running
    // timeout and, after 10 s, the slow flag for the clearing to remove.
    auto held = h.core->hold("start");
    h.home().toggle();
    h.settle();
    h.advance(10s);
    ASSERT_TRUE(p().connectSlow());
    p().reconnecting() = true;
    const auto epoch = p().connectEpoch();
    // A failure to remove this older key must not stop the clearing: the keys after it are still
    // removed and no error is reported. The end of the test shows that a failure on the main cache
    // key is reported.
    h.store->failOn(QStringLiteral("cached_profile_body"), StoreOps::remove);

    auto clear = begin(p()._clearProfileCache());
    h.settle();
    ASSERT_TRUE(clear.isReady());
    EXPECT_FALSE(clear.hasError());
    EXPECT_EQ(p().connectEpoch(), epoch + 1);
    EXPECT_FALSE(p().timeoutTimer());
    EXPECT_FALSE(p().connectSlow());
    EXPECT_FALSE(p().reconnecting());
    EXPECT_FALSE(p().pending());
    EXPECT_EQ(p().refreshInterval(), 12h);
    // Checks presence and order in one pass. storeIndex() gives -1 for a key that was not removed,
    // which is not greater than the starting -1 or any later index, so a missing key fails as
    // surely as one out of order.
    int last = -1;
    for (const char *key : {"profile_cache_v2", "cached_profile_body", "cached_profile_fetched_at",
                            "cached_profile_update_hours", "core_config_digest"}) {
        const int at = storeIndex(StoreOps::remove, QString::fromLatin1(key));
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // Lets the late answer to "start" arrive after its attempt has been ended.
    held->release();

    h.store->failOn(kCacheKey, StoreOps::remove);
    auto failing = begin(p()._clearProfileCache());
    h.settle();
    ASSERT_TRUE(failing.isReady());
    EXPECT_TRUE(failing.hasError());
}

// ---- disposal while things wait

TEST_F(Sessions, DisposingWhileARefreshAndAnExchangeWaitTouchesNothing) {
    connectApplied();
    auto fetch = h.profiles->holdFetch();
    auto state = h.core->hold("refreshProfileState");
    auto refresh = p()._refreshProfile();
    h.settle();
    ASSERT_TRUE(state->arrived());
    // The refresh asks the service before it downloads. Answering this first question moves it on
    // to the held download, and the new hold below then catches the second exchange, so both are
    // waiting when the controller is destroyed.
    state->release();
    h.settle();
    auto owner = h.core->hold("refreshProfileState");
    auto exchange = p()._adoptNativeRefreshOwner();
    h.settle();
    h.destroy();
    fetch->complete(ProfileResponse{h.profiles->body, 12h});
    owner->release(serviceOwnedMap(h.profiles->body));
    h.settle();
    // Longer than the 12 h interval and the longest retry delay, so a timer that outlived the
    // controller would fire within it.
    h.advance(13h);
    SUCCEED();
}

// The confirmation is held before connecting, which shows that the session is applied without
// waiting for it. Its failure then uses the same retry schedule as a failed download, starting
// with 60 s.
TEST_F(Sessions, ASuccessfulConfirmationSwapsInANewSessionAndAFailedOneRetries) {
    auto confirm = h.profiles->holdConfirm();
    connectApplied();
    confirm->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
    h.settle();
    EXPECT_EQ(p().refreshRetries(), 1);
    ASSERT_TRUE(p().refreshTimer() && p().refreshTimer()->isActive());
    const auto before = p().applied();
    // The retry a minute later confirms; the controller swaps in a new session object.
    h.advance(60s);
    ASSERT_TRUE(p().applied());
    EXPECT_NE(p().applied(), before);
}

// Revocation can also come from the confirmation, after the tunnel is already up. It ends as it
// does for a refused download: idle, the revocation message and one "forget".
TEST_F(Sessions, ARevokedConfirmationRevokesTheLink) {
    auto confirm = h.profiles->holdConfirm();
    connectApplied();
    confirm->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::revoked)));
    h.settle();
    EXPECT_EQ(p().phase(), Phase::idle);
    EXPECT_EQ(p().errorMessage(), (ControllerMessage{MessageKey::errorRevoked, std::nullopt}));
    EXPECT_EQ(h.core->callCount("forget"), 1);
}


}  // namespace
}  // namespace qorv::test
