// Random interleavings of user toggles, core status events, start and stop replies, update-gate
// flips, identity-busy windows, lifecycle changes and time, with the controller's invariants
// checked after every step. Seeded, so a failing schedule can be replayed by its seed.
#include <gtest/gtest.h>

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

// Drives one controller through a random schedule and then checks that it comes to rest. run()
// starts the harness, and each round makes one random step(), lets the queued work settle and
// tests the invariants in check(). Steps may hold back "start", "stop" and download replies, so
// later steps land while those operations are still waiting. At the end run() answers whatever is
// still held, moves the clock on and destroys the controller. The parameterized test below builds
// a fresh Schedule for each seed, so no state passes between schedules.
class Schedule {
public:
    explicit Schedule(std::uint32_t seed) : rng_(seed) {}

    void run(int steps) {
        h_.storeLink();
        if (chance(0.3)) h_.core->reply("refreshProfileState", engine::EncodableMap{{"accepted", false}});
        h_.start();
        // Stopping at the first failure leaves the breaking step as the last word of the log.
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
            step();
            h_.settle();
            check();
        }
        // Everything outstanding completes; the controller must come to rest.
        for (auto &held : starts_) held->release();
        for (auto &held : stops_) held->release();
        for (auto &fetch : fetches_) fetch->complete(ProfileResponse{h_.profiles->body, 12h});
        // The next check() allows no more held calls than these lists contain, so once they are
        // empty it demands none at all.
        starts_.clear();
        stops_.clear();
        fetches_.clear();
        // Steps flip the gate and the busy flag directly, so a schedule can end with either one
        // still on.
        h_.updates->setBlocks(false);
        h_.probe().identityBusy() = false;
        h_.settle();
        check();
        h_.advance(31s);
        check();
        EXPECT_EQ(h_.core->heldCount(), 0);
        auto p = h_.probe();
        EXPECT_NE(p.phase(), Phase::connecting);  // bounded by the watchdog
        // A refused quit has to clear the quitting state again.
        EXPECT_FALSE(p.quitting());
        EXPECT_LE(h_.clock.activeTimers(), 6);
        h_.destroy();
        h_.settle();
        EXPECT_EQ(h_.clock.activeTimers(), 0);
    }

    std::string log() const { return log_.str(); }

private:
    // chance() and pick() draw from the same generator, so adding, removing or reordering a draw
    // changes what every later step of a seed does. The standard distributions may also give other
    // values with another standard library.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    // The distribution includes its upper bound, hence n - 1: pick(3) gives 0, 1 or 2. n must be
    // at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void step() {
        auto p = h_.probe();
        // The argument must match the number of case labels. Toggles and "connected" own two
        // labels each, so each comes up in 2 of 16 steps.
        switch (pick(16)) {
        case 0:
        case 1:
            log_ << "toggle ";
            h_.home().toggle();
            break;
        case 2:
            log_ << "connecting ";
            h_.core->emitStatus("connecting");
            break;
        case 3:
        case 4: {
            // The core's running session: this attempt's, another one, or unknown.
            const int which = pick(3);
            // The answer is scripted before the status goes out, so it is in place if the
            // controller asks for the session while handling that status.
            if (which == 0) h_.core->reply("runningSession", runningFor(*h_.core));
            else if (which == 1) h_.core->reply("runningSession", engine::EncodableMap{{"state", "connected"},
                                                                                        {"sessionId", "ffffffffffffffff"}});
            else h_.core->clearScript("runningSession");
            log_ << "connected" << which << ' ';
            h_.core->emitStatus("connected");
            break;
        }
        case 5:
            log_ << "disconnected ";
            h_.core->emitStatus("disconnected");
            break;
        case 6:
            log_ << "error ";
            // The log says "error" for either status; only replaying the seed tells them apart.
            h_.core->emitStatus(pick(2) ? "error" : "revoked");
            break;
        case 7:
            if (!starts_.empty()) {
                // The pointer is copied out before the erase drops the list's reference. A hold
                // may be answered here even if no "start" has reached it yet.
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
        case 8:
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
        case 9:
            log_ << "gate ";
            h_.updates->setBlocks(!h_.updates->blocksConnection());
            break;
        case 10:
            log_ << "busy ";
            p.identityBusy() = !p.identityBusy();
            break;
        case 11: {
            static const std::chrono::milliseconds steps[] = {500ms, 3s, 10s, 20s, 31s};
            const auto by = steps[pick(5)];
            log_ << "advance" << by.count() << ' ';
            h_.advance(by);
            break;
        }
        case 12:
            if (p.phase() == Phase::connected) {
                log_ << "reconnect ";
                // Half of the reconnects find a fresh profile already in place, stamped with the
                // harness clock's current time.
                if (chance(0.5))
                    p.freshProfile() = DownloadedProfile(wallTimeFromMs(h_.clock.nowMs()), h_.profiles->body,
                                                         ControllerHarness::link(), 12h);
                // Spawned rather than awaited, so later steps can interleave with a reconnect that
                // is still running.
                spawn(p._reconnect());
            }
            break;
        case 13:
            if (!fetches_.empty()) {
                auto fetch = fetches_.front();
                fetches_.erase(fetches_.begin());
                log_ << "fetch-reply ";
                if (chance(0.7)) fetch->complete(ProfileResponse{h_.profiles->body, 12h});
                else fetch->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
            } else {
                log_ << "hold-fetch ";
                fetches_.push_back(h_.profiles->holdFetch());
            }
            break;
        case 14:
            log_ << "lifecycle ";
            h_.lifecycle->set(h_.lifecycle->state() == AppLifecycleState::resumed ? AppLifecycleState::inactive
                                                                                   : AppLifecycleState::resumed);
            break;
        case 15:
            // A quit comes up in 0.3 / 16 of the steps, on average 0.75 times in a schedule of 40.
            if (chance(0.3)) {
                // The runner refuses, so the run goes on after the quit.
                log_ << "quit ";
                h_.bridge->quitFailure = std::make_exception_ptr(std::runtime_error("refused"));
                h_.bridge->emitAction("quitApp");
            }
            break;
        }
    }

    // Call this only after the work has settled: the rules hold between steps, not in the middle
    // of a transition.
    void check() {
        auto p = h_.probe();
        const Phase phase = p.phase();
        if (p.reconnecting()) {
            EXPECT_TRUE(phase == Phase::connecting || phase == Phase::disconnecting)
                << "reconnecting while " << name(phase) << ": " << log_.str();
        }
        if (phase == Phase::connecting) {
            EXPECT_TRUE(p.timeoutTimer() && p.timeoutTimer()->isActive())
                << "connecting without a watchdog: " << log_.str();
        }
        if (p.pending()) {
            EXPECT_TRUE(phase == Phase::connecting || phase == Phase::connected)
                << "pending while " << name(phase) << ": " << log_.str();
        }
        std::set<QString> ids;
        for (const auto &call : h_.core->calls("start")) {
            const auto id = call.text("sessionId");
            // A failed ASSERT leaves only check(); the HasFailure() test in run() then ends the
            // schedule.
            ASSERT_TRUE(id);
            EXPECT_TRUE(ids.insert(*id).second) << "two starts of one attempt: " << log_.str();
        }
        const int stopsNow = h_.core->callCount("stop");
        // The baseline follows the stop count while no stop is requested and freezes once one is.
        // If it froze at 2, a controller that is connected with a stop requested must have made at
        // least a third "stop" call.
        if (!p.stopRequested()) stopsWhenNotRequested_ = stopsNow;
        if (phase == Phase::connected && p.stopRequested()) {
            EXPECT_GT(stopsNow, stopsWhenNotRequested_) << "connected with a stop requested: " << log_.str();
        }
        EXPECT_LE(h_.clock.activeTimers(), 8) << log_.str();
        EXPECT_LE(h_.core->heldCount(), static_cast<int>(starts_.size() + stops_.size())) << log_.str();
    }

    std::mt19937 rng_;
    ControllerHarness h_;
    // A step adds a hold only when its list is empty, so this list, stops_ and fetches_ never
    // contain more than one entry each.
    std::vector<std::shared_ptr<test::HeldCoreCall>> starts_;
    std::vector<std::shared_ptr<test::HeldCoreCall>> stops_;
    std::vector<std::shared_ptr<Completer<ProfileResponse>>> fetches_;
    int stopsWhenNotRequested_ = 0;
    std::ostringstream log_;
};

// Thousands of schedules in all, in shards of a few hundred so each test stays short.
class ControllerInterleavings : public ::testing::TestWithParam<int> {};

TEST_P(ControllerInterleavings, InvariantsHoldOnRandomSchedules) {
#if defined(__SANITIZE_ADDRESS__)
    // With ten shards this makes 600 schedules under AddressSanitizer, against 3000 without it.
    constexpr int kPerShard = 60;
#else
    constexpr int kPerShard = 300;
#endif
    // Shard 0 runs seeds 1 to 300 and shard 9 runs 9001 to 9300. Above 1000 schedules per shard,
    // neighbouring shards would repeat each other's seeds.
    const std::uint32_t first = static_cast<std::uint32_t>(GetParam()) * 1000 + 1;
    for (std::uint32_t seed = first; seed < first + kPerShard && !HasFailure(); ++seed) {
        // Adds the seed to every failure reported inside the schedule, including those from step()
        // and check().
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Schedule schedule(seed);
        schedule.run(40);
    }
}

// The end of Range is exclusive, so the shards are 0 to 9.
INSTANTIATE_TEST_SUITE_P(Shards, ControllerInterleavings, ::testing::Range(0, 10));

}  // namespace
}  // namespace qorv
