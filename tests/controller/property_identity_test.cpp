// Random interleavings of connection events with link changes: app-owned refreshes (same,
// changed or failing download), imports of another link, forgets (the service answering or
// refusing), revocations found by an attempt or a status, failing cache clearings, statistics of
// this, another or no session, and background/foreground. The
// controller's invariants are checked after every step; a marker step queued on the identity
// chain shows whether any other link change runs at the same time. Seeded, so a failing schedule
// can be replayed by its seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "app/connection/controller/home_controller.h"
#include "controller/controller_test_util.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;
using test::runningFor;

const QString kSubscriptionKey = QStringLiteral("subscription");

bool timerRuns(const std::unique_ptr<Timer> &timer) { return timer && timer->isActive(); }

class IdentitySchedule {
public:
    explicit IdentitySchedule(std::uint32_t seed) : rng_(seed) {}

    void run(int steps) {
        h_.storeLink();
        if (chance(0.3)) h_.core->reply("refreshProfileState", engine::EncodableMap{{"accepted", false}});
        h_.start();
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
            step();
            h_.settle();
            check();
        }
        // Everything outstanding completes; the controller must come to rest.
        if (marker_) marker_->complete();
        for (auto &held : starts_) held->release();
        for (auto &held : stops_) held->release();
        for (auto &held : forgets_) held->release();
        for (auto &fetch : fetches_) fetch->complete(ProfileResponse{h_.profiles->body, 12h});
        starts_.clear();
        stops_.clear();
        forgets_.clear();
        fetches_.clear();
        h_.updates->setBlocks(false);
        h_.settle();
        check();
        h_.advance(31s);
        check();
        EXPECT_EQ(h_.core->heldCount(), 0) << log_.str();
        EXPECT_EQ(forgetsRunning_, 0) << log_.str();
        auto p = h_.probe();
        EXPECT_TRUE(p.identityChain().idle()) << log_.str();
        EXPECT_FALSE(p.identityBusy()) << log_.str();
        EXPECT_NE(p.phase(), Phase::connecting) << log_.str();
        EXPECT_LE(h_.clock.activeTimers(), 6) << log_.str();
        h_.destroy();
        h_.settle();
        EXPECT_EQ(h_.clock.activeTimers(), 0);
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // The user's forget, checked where it ends: a forget that removed the stored link leaves
    // no link and an idle page behind.
    static Task<> forget(IdentitySchedule *self) {
        auto p = self->h_.probe();
        const std::size_t callsBefore = self->h_.store->calls().size();
        ++self->forgetsRunning_;
        const std::int64_t statusBefore = p.statusEpoch();
        auto run = p._forgetSubscription();
        co_await run;
        // With another forget under way the removal seen may be that one's.
        const bool alone = self->forgetsRunning_ == 1;
        --self->forgetsRunning_;
        if (!alone) co_return;
        const auto &calls = self->h_.store->calls();
        // The last change of the stored link in the meantime: a queued import may have run at
        // once after the forget, before this continuation.
        bool removed = false;
        for (std::size_t i = callsBefore; i < calls.size(); ++i)
            if (calls[i].key == kSubscriptionKey && calls[i].op != test::StoreOps::read)
                removed = calls[i].op == test::StoreOps::remove;
        if (!removed) co_return;
        // A status event applied meanwhile may rightly move the phase on.
        if (p.statusEpoch() != statusBefore) co_return;
        EXPECT_FALSE(self->h_.store->value(kSubscriptionKey)) << "stored link kept: " << self->log_.str();
        EXPECT_FALSE(p.subscription()) << "link kept after a forget: " << self->log_.str();
        EXPECT_EQ(p.phase(), Phase::idle) << "forget did not end idle: " << self->log_.str();
    }

    // A non-blocking step on the identity chain that stays until released: while it runs, no
    // other link change may touch the service or the stored link.
    static Task<> markerBody(IdentitySchedule *self, std::shared_ptr<Completer<>> release) {
        self->markerRunning_ = true;
        self->markerForgets_ = self->h_.core->callCount("forget");
        self->markerLink_ = self->h_.store->value(kSubscriptionKey);
        auto wait = release->future();
        co_await wait;
        self->markerRunning_ = false;
    }

    void step() {
        auto p = h_.probe();
        switch (pick(24)) {
        case 0:
        case 1:
            log_ << "toggle ";
            h_.home().toggle();
            break;
        case 2:
            log_ << "connecting ";
            h_.core->emitStatus("connecting");
            break;
        case 3: {
            const int which = pick(3);
            if (which == 0) h_.core->reply("runningSession", runningFor(*h_.core));
            else if (which == 1) h_.core->reply("runningSession", engine::EncodableMap{{"state", "connected"},
                                                                                        {"sessionId", "ffffffffffffffff"}});
            else h_.core->clearScript("runningSession");
            log_ << "connected" << which << ' ';
            h_.core->emitStatus("connected");
            break;
        }
        case 4:
            log_ << "disconnected ";
            h_.core->emitStatus("disconnected");
            break;
        case 5:
            log_ << "error ";
            h_.core->emitStatus(pick(2) ? "error" : "revoked");
            break;
        case 6:
            if (!starts_.empty()) {
                auto held = starts_.front();
                starts_.erase(starts_.begin());
                const int how = pick(3);
                log_ << "start-reply" << how << ' ';
                if (how == 0) held->release();
                else held->fail(how == 1 ? "SERVICE_UNAVAILABLE" : "CORE_ERROR");
            } else if (chance(0.5)) {
                log_ << "hold-start ";
                starts_.push_back(h_.core->hold("start"));
            }
            break;
        case 7:
            if (!stops_.empty()) {
                auto held = stops_.front();
                stops_.erase(stops_.begin());
                const bool fail = chance(0.3);
                log_ << "stop-reply" << fail << ' ';
                if (fail) held->fail("CORE_ERROR");
                else held->release();
            } else {
                log_ << "hold-stop ";
                stops_.push_back(h_.core->hold("stop"));
            }
            break;
        case 8:
            log_ << "gate ";
            h_.updates->setBlocks(!h_.updates->blocksConnection());
            break;
        case 9: {
            static const std::chrono::milliseconds steps[] = {500ms, 3s, 10s, 31s};
            const auto by = steps[pick(4)];
            log_ << "advance" << by.count() << ' ';
            h_.advance(by);
            break;
        }
        case 10:
            if (!fetches_.empty()) {
                auto fetch = fetches_.front();
                fetches_.erase(fetches_.begin());
                log_ << "fetch-reply ";
                // A failure after the tunnel went down arms a retry while idle (see
                // RefreshFailureAfterDisconnect below), so schedules fail downloads only while connected.
                if (p.phase() != Phase::connected || chance(0.7)) fetch->complete(ProfileResponse{h_.profiles->body, 12h});
                else fetch->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
            } else {
                log_ << "hold-fetch ";
                fetches_.push_back(h_.profiles->holdFetch());
            }
            break;
        case 11:
        case 12: {
            // The app-owned refresh timer fires: the download answers the same profile, a
            // changed one, or fails.
            const int how = pick(3);
            log_ << "refresh" << how << ' ';
            if (how == 1) h_.profiles->body = test::FakeProfiles::validBody(QStringLiteral("tag%1").arg(++bodies_));
            if (how == 2) h_.profiles->failFetchOnce(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
            // Fired as its callback does (twelve virtual hours of clock and report ticks would
            // make each schedule slow); with no timer armed, time just passes.
            if (timerRuns(p.refreshTimer())) {
                p.refreshTimer().reset();
                p._refreshProfile();
            } else {
                h_.advance(10s);
            }
            break;
        }
        case 13:
        case 14: {
            const int which = pick(3);
            const bool yes = chance(0.7);
            log_ << "import" << which << (yes ? 'y' : 'n') << ' ';
            h_.dialogs->replaceAnswer = yes;
            h_.home().importLink(ControllerHarness::link(which));
            break;
        }
        case 15: {
            const bool yes = chance(0.7);
            const int how = pick(3);
            log_ << "forget" << (yes ? 'y' : 'n') << how << ' ';
            h_.dialogs->removeAnswer = yes;
            if (how > 0) forgets_.push_back(h_.core->hold("forget"));
            spawn(forget(this), "forget");
            break;
        }
        case 16:
            // Only a forget that reached the service is answered (an answer given earlier would
            // go to whichever forget comes next).
            if (!forgets_.empty() && forgets_.front()->arrived()) {
                auto held = forgets_.front();
                forgets_.erase(forgets_.begin());
                const bool fail = chance(0.5);
                log_ << "forget-reply" << fail << ' ';
                if (fail) held->fail("SERVICE_UNAVAILABLE");
                else held->release();
            }
            break;
        case 17:
        case 18: {
            // Statistics of this attempt's session, another session, or none.
            const int which = pick(3);
            QString id;
            if (which == 0) id = h_.core->lastCall("start") ? h_.core->lastCall("start")->text("sessionId").value_or(QString()) : QString();
            else if (which == 1) id = QStringLiteral("ffffffffffffffff");
            const int rate = chance(0.3) ? 0 : 1 + pick(5000);
            log_ << "stats" << which << (rate ? "" : "-empty") << ' ';
            h_.core->emitStats(engine::EncodableMap{{"sessionId", test::utf8(id)},
                                                    {"up", rate},
                                                    {"down", rate * 2},
                                                    {"upTotal", rate * 10},
                                                    {"downTotal", rate * 20}});
            break;
        }
        case 19:
            log_ << "lifecycle ";
            h_.lifecycle->set(h_.lifecycle->state() == AppLifecycleState::resumed
                                  ? (chance(0.5) ? AppLifecycleState::inactive : AppLifecycleState::paused)
                                  : AppLifecycleState::resumed);
            break;
        case 20:
            if (marker_) {
                log_ << "marker-done ";
                marker_->complete();
                marker_.reset();
            } else {
                log_ << "marker ";
                marker_ = std::make_shared<Completer<>>();
                auto release = marker_;
                std::function<Task<>()> action = [this, release] { return markerBody(this, release); };
                spawn(p._mutateIdentity(std::move(action), false), "marker");
            }
            break;
        case 21:
            if (p.phase() == Phase::connected) {
                log_ << "reconnect ";
                spawn(p._reconnect());
            }
            break;
        case 22:
            // The core's refresh state says the stored link was revoked (found by the next
            // attempt, a "revoked" status or a refresh exchange), or says nothing again.
            if (chance(0.5) && p.subscription()) {
                log_ << "revoked-answer ";
                h_.core->reply("refreshProfileState",
                               engine::EncodableMap{{"revoked", true},
                                                    {"owner", test::utf8(ProfileCacheRecord::ownerOf(*p.subscription()))}});
            } else {
                log_ << "plain-answer ";
                h_.core->clearScript("refreshProfileState");
            }
            break;
        case 23:
            // The next cache clearing (of a revocation, import or forget) fails.
            log_ << "cache-delete-fails ";
            h_.store->failOn(QStringLiteral("profile_cache_v2"), test::StoreOps::remove, nullptr, 1);
            break;
        }
    }

    void check() {
        auto p = h_.probe();
        const Phase phase = p.phase();
        if (p.reconnecting()) {
            EXPECT_TRUE(phase == Phase::connecting || phase == Phase::disconnecting)
                << "reconnecting while " << name(phase) << ": " << log_.str();
        }
        // One link change at a time.
        int forgetsWaiting = 0;
        for (const auto &held : forgets_) forgetsWaiting += held->arrived() && !held->answered();
        // A forget stops the watchdog before it asks the service; its answer ends the attempt.
        if (phase == Phase::connecting && forgetsWaiting == 0) {
            EXPECT_TRUE(timerRuns(p.timeoutTimer())) << "connecting without a watchdog: " << log_.str();
        }
        if (p.pending()) {
            EXPECT_TRUE(phase == Phase::connecting || phase == Phase::connected)
                << "pending while " << name(phase) << ": " << log_.str();
        }
        std::set<QString> ids;
        for (const auto &call : h_.core->calls("start")) {
            const auto id = call.text("sessionId");
            ASSERT_TRUE(id);
            EXPECT_TRUE(ids.insert(*id).second) << "two starts of one attempt: " << log_.str();
        }
        // A forget stops the tunnel too.
        const int stopsNow = h_.core->callCount("stop") + h_.core->callCount("forget");
        if (!p.stopRequested()) stopsWhenNotRequested_ = stopsNow;
        if (phase == Phase::connected && p.stopRequested()) {
            EXPECT_GT(stopsNow, stopsWhenNotRequested_) << "connected with a stop requested: " << log_.str();
        }

        EXPECT_LE(forgetsWaiting, 1) << "two forgets at once: " << log_.str();
        if (forgetsWaiting > 0) {
            EXPECT_TRUE(p.identityBusy()) << "a link change runs without the busy flag: " << log_.str();
        }
        if (markerRunning_) {
            EXPECT_EQ(h_.core->callCount("forget"), markerForgets_) << "a forget beside another step: " << log_.str();
            EXPECT_EQ(h_.store->value(kSubscriptionKey), markerLink_) << "a link write beside another step: " << log_.str();
            EXPECT_FALSE(p.identityBusy()) << "a blocking step beside another step: " << log_.str();
        }

        // A disconnect the user asked for leaves the clock to end itself on its next tick.
        if (timerRuns(p.clockTimer()) && phase != Phase::connected && p.foreground()) {
            log_ << "tick ";
            h_.advance(1001ms);
        }
        if (timerRuns(p.clockTimer())) {
            EXPECT_TRUE(p.phase() == Phase::connected && p.foreground())
                << "clock runs while " << name(p.phase()) << (p.foreground() ? "" : " in the background") << ": "
                << log_.str();
        }
        // Not checked after a cancel, which leaves the timer armed (see CancelWhileCoreReconnects
        // below).
        if (p.phase() == Phase::idle && !p.stopRequested()) {
            EXPECT_FALSE(timerRuns(p.refreshTimer())) << "refresh timer while idle: " << log_.str();
        }

        EXPECT_LE(h_.clock.activeTimers(), 8) << log_.str();
        EXPECT_LE(h_.core->heldCount(), static_cast<int>(starts_.size() + stops_.size() + forgets_.size()))
            << log_.str();
    }

    std::mt19937 rng_;
    ControllerHarness h_;
    std::vector<std::shared_ptr<test::HeldCoreCall>> starts_;
    std::vector<std::shared_ptr<test::HeldCoreCall>> stops_;
    std::vector<std::shared_ptr<test::HeldCoreCall>> forgets_;
    std::vector<std::shared_ptr<Completer<ProfileResponse>>> fetches_;
    std::shared_ptr<Completer<>> marker_;
    bool markerRunning_ = false;
    int markerForgets_ = 0;
    std::optional<QString> markerLink_;
    int forgetsRunning_ = 0;
    int bodies_ = 0;
    int stopsWhenNotRequested_ = 0;
    std::ostringstream log_;
};

// A started controller with the default link whose connect attempt waits for its "start" reply.
std::shared_ptr<test::HeldCoreCall> attemptWaitingForStart(ControllerHarness &h) {
    h.storeLink();
    h.start();
    auto held = h.core->hold("start");
    h.home().toggle();
    h.settle();
    EXPECT_EQ(h.probe().phase(), Phase::connecting);
    return held;
}

// A few thousand schedules in all, in shards so each test stays short.
class IdentityInterleavings : public ::testing::TestWithParam<int> {};

TEST_P(IdentityInterleavings, InvariantsHoldWithLinkChanges) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kPerShard = 40;
#else
    constexpr int kPerShard = 250;
#endif
    std::uint32_t first = static_cast<std::uint32_t>(GetParam()) * 1000 + 500001;
    std::uint32_t count = kPerShard;
    // QORV_SEED=<n> replays one schedule (in shard 0 only).
    if (const char *only = std::getenv("QORV_SEED")) {
        if (GetParam() != 0) GTEST_SKIP() << "replaying one seed";
        first = static_cast<std::uint32_t>(std::strtoul(only, nullptr, 10));
        count = 1;
    }
    for (std::uint32_t seed = first; seed < first + count && !HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        IdentitySchedule schedule(seed);
        schedule.run(40);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, IdentityInterleavings, ::testing::Range(0, 10));

// Found by the schedules above (seed 503009): a forget the service refuses must give a running
// attempt its watchdog back, or the page stays "connecting" for good.
TEST(IdentityInterleavingCases, RefusedForgetWhileConnecting) {
    ControllerHarness h;
    h.storeLink();
    h.start();
    auto held = h.core->hold("start");
    h.home().toggle();
    h.settle();
    auto p = h.probe();
    ASSERT_EQ(p.phase(), Phase::connecting);
    h.core->failOnce("forget", "SERVICE_UNAVAILABLE");
    spawn(p._forgetSubscription(), "forget");
    h.settle();
    EXPECT_TRUE(p.subscription());
    EXPECT_TRUE(p.phase() != Phase::connecting || timerRuns(p.timeoutTimer()));
    h.advance(31s);
    EXPECT_NE(p.phase(), Phase::connecting);
    held->release();
    h.settle();
}

// Found by the schedules above (seed 500061): the core reconnecting by itself ("connecting"
// while connected) keeps the refresh timer; the user's cancel must drop it.
TEST(IdentityInterleavingCases, CancelWhileCoreReconnects) {
    ControllerHarness h;
    test::connectHome(h);
    auto p = h.probe();
    ASSERT_EQ(p.phase(), Phase::connected);
    ASSERT_TRUE(timerRuns(p.refreshTimer()));
    h.core->emitStatus("connecting");
    h.settle();
    h.home().toggle();
    h.settle();
    ASSERT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(timerRuns(p.refreshTimer()));
}

// Found by the schedules above (shard 9): a download failing after the tunnel went down must
// not arm a refresh retry while the page is idle.
TEST(IdentityInterleavingCases, RefreshFailureAfterDisconnect) {
    ControllerHarness h;
    test::connectHome(h);
    auto p = h.probe();
    ASSERT_EQ(p.phase(), Phase::connected);
    auto fetch = h.profiles->holdFetch();
    p.refreshTimer().reset();
    p._refreshProfile();
    h.settle();
    h.core->emitStatus("disconnected");
    h.settle();
    ASSERT_EQ(p.phase(), Phase::idle);
    fetch->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
    h.settle();
    EXPECT_FALSE(timerRuns(p.refreshTimer()));
}

// Found by the schedules above (seed 506229): a tunnel the core attached during an attempt armed
// the refresh timer, the core went on to reconnect and the attempt's "start" then failed. The
// failed attempt leaves an idle page, which has nothing to refresh. (The schedule's way to the
// armed timer is long; it is armed directly here.)
TEST(IdentityInterleavingCases, AFailedAttemptDropsTheRefreshTimer) {
    ControllerHarness h;
    auto held = attemptWaitingForStart(h);
    auto p = h.probe();
    ASSERT_TRUE(held->arrived());
    p._armProfileRefresh();
    ASSERT_TRUE(timerRuns(p.refreshTimer()));
    held->fail("CORE_ERROR");
    h.settle();
    ASSERT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(timerRuns(p.refreshTimer()));
}

// A revocation found by an attempt whose step then fails (the core refusing the forget, the
// store refusing the cache delete) ends that attempt; the page never stays connecting without a
// watchdog.
TEST(IdentityInterleavingCases, FailingRevocationWhileAnAttemptWaits) {
    for (const bool refuseForget : {true, false}) {
        SCOPED_TRACE(refuseForget ? "forget refused" : "cache delete fails");
        ControllerHarness h;
        auto held = attemptWaitingForStart(h);
        auto p = h.probe();
        h.core->reply("refreshProfileState",
                      engine::EncodableMap{{"revoked", true},
                                           {"owner", test::utf8(ProfileCacheRecord::ownerOf(ControllerHarness::link()))}});
        if (refuseForget) h.core->failOnce("forget", "CORE_ERROR");
        else h.store->failOn(QStringLiteral("profile_cache_v2"), test::StoreOps::remove, nullptr, 1);
        h.core->emitStatus("revoked");
        h.settle();
        EXPECT_TRUE(p.phase() != Phase::connecting || timerRuns(p.timeoutTimer()));
        held->release();
        h.settle();
        EXPECT_TRUE(p.phase() != Phase::connecting || timerRuns(p.timeoutTimer()));
    }
}

}  // namespace
}  // namespace qorv
