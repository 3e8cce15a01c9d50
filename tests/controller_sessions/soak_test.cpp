// Random status events, refreshes, link changes, statistics and lifecycle changes on virtual
// time: timers, queued identity steps and joined runs never pile up, and the state stays sane.
#include <random>

#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

// Drives the controller through 1500 random actions and checks after each one that no work is left
// over. Each step picks one action, lets everything it started finish, then reads the controller's
// runs, identity chain, timers and histories. The actions share state: a body, failure or scripted
// reply stays in the fakes until a later step replaces it, so steps combine into situations that
// no single case sets up.
class Soak : public SessionFixture {};

TEST_F(Soak, RandomEventsLeaveNoPileUp) {
    // The fixed seed makes the draws repeatable, so the step number in a failure message can be
    // reached again. Adding, removing or reordering a draw changes all the steps after it.
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    h.storeLink();
    h.start();
    const QString bodies[] = {FakeProfiles::validBody(), FakeProfiles::validBody(QStringLiteral("other"))};
    const char *statuses[] = {"connecting", "connected", "connected", "disconnected", "error", "revoked"};

    for (int step = 0; step < 1500; ++step) {
        // Cases 1 and 2 share a body, so a status event is twice as likely as the other actions.
        const int action = pick(14);
        std::chrono::milliseconds advanced{0};
        switch (action) {
        case 0: h.home().toggle(); break;
        case 1:
        case 2: h.core->emitStatus(statuses[pick(6)]); break;
        case 3: p()._refreshProfile(); break;
        case 4: h.profiles->body = bodies[pick(2)]; break;
        case 5:
            // One draw in three sets a network failure and the others clear it. It then stays
            // until this case is picked again.
            h.profiles->fetchFailure =
                pick(3) == 0 ? std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)) : nullptr;
            break;
        case 6: {
            EncodableMap event{{"traffic", pick(2) == 0}, {"down", std::int32_t(pick(1000))}};
            if (pick(2)) event.set("selected", pick(2) ? "a" : "b");
            if (pick(3) == 0) event.set("networkEpoch", std::int32_t(pick(3)));
            // The second draw happens only while a profile is applied, so the later sequence also
            // depends on the controller's own behaviour.
            if (p().applied() && pick(2)) event.set("sessionId", utf8(p().applied()->sessionId()));
            h.core->emitStats(event);
            break;
        }
        case 7: h.home().importLink(link(pick(3))); break;
        case 8:
            if (pick(4) == 0) spawn(p()._forgetSubscription(), "forget");
            break;
        case 9:
            h.lifecycle->set(pick(2) ? AppLifecycleState::resumed : AppLifecycleState::inactive);
            break;
        case 10:
            if (pick(2) && p().applied())
                h.core->reply("runningSession", runningMap(p().applied()->sessionId(), p().applied()->configSha256()));
            else h.core->clearScript("runningSession");
            break;
        case 11:
            if (pick(5) == 0)
                h.core->reply("refreshProfileState", serviceOwnedMap(h.profiles->body));
            else h.core->clearScript("refreshProfileState");
            break;
        case 12:
            // Gives 0 to 119 seconds. A zero advance skips the clock check below, which needs at
            // least one second to have passed.
            advanced = std::chrono::seconds(pick(120));
            h.advance(advanced);
            break;
        case 13:
            if (pick(20) == 0) {
                // Jumps 1 to 12 hours, on average in one step of 280, or about five times in the
                // run.
                advanced = std::chrono::hours(1 + pick(12));
                h.advance(advanced);
            }
            break;
        }
        h.settle();

        // Nothing is held anywhere, so every run has ended.
        ASSERT_FALSE(p().refreshRun().valid()) << step;
        ASSERT_FALSE(p().ownerRun().valid()) << step;
        ASSERT_EQ(p().identityChain().pending(), 0) << step;
        ASSERT_FALSE(p().identityBusy()) << step;
        // Refresh, two watchdog, report, clock, path and exit-retry timers at most.
        ASSERT_LE(h.clock.activeTimers(), 7) << step;
        ASSERT_LE(p().speedHistory().down.size(), 60u) << step;
        // The clock never outlives the connection by more than one of its ticks.
        if (advanced >= 1s && (p().phase() == Phase::idle || p().phase() == Phase::connecting)) {
            ASSERT_FALSE(p().clockTimer() && p().clockTimer()->isActive()) << step << " action " << action;
        }
        if (!p().foreground()) {
            ASSERT_FALSE(p().statsSubscription()) << step;
        }
        if (p().nativeRefreshOwned()) {
            ASSERT_FALSE(p().refreshTimer() && p().refreshTimer()->isActive()) << step;
        }
    }
}

}  // namespace
}  // namespace qorv::test
