// Disposal (and destruction) while each awaited step of start-up, connect, status handling and
// quit is pending: the step's late completion must touch nothing. Meant to run under ASan.
#include <gtest/gtest.h>

#include <tuple>

#include "app/connection/controller/home_controller.h"
#include "controller/controller_test_util.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;
using test::connectHome;
using test::runningFor;
using test::StoreOps::read;

// Gathers the probed state into one tuple, so a single EXPECT_EQ covers it all. The pending
// attempt goes in as a raw pointer, which compares identity and not content. The cached profile
// counts only as present or absent, so swapping one profile for another would not show. A new
// controller field that a late completion could change belongs here too.
auto snapshot(test::HomeControllerProbe p) {
    return std::make_tuple(p.phase(), p.errorMessage(), p.stage(), p.lastFailure(), p.pending().get(),
                           p.stopRequested(), p.stopSettled(), p.connectEpoch(), p.statusEpoch(), p.refreshEpoch(),
                           p.subscription(), p.loaded(), p.reconnecting(), p.reconnectPending(), p.quitting(),
                           p.panelOpen(), p.tick(), p.connectSlow(), p.cachedProfile().has_value());
}

// Reaches the await and returns what completes it.
using Reach = std::function<std::function<void()>(ControllerHarness &)>;

// The closure keeps a reference to h, so it must run while the harness is in scope, as it is in
// both tests.
std::function<void()> releaseStore(ControllerHarness &h) {
    return [&h] { h.store->releaseHeld(); };
}

// Holds the call by value: the shared pointer keeps it alive after the reach function that made it
// has returned.
std::function<void()> releaseCore(std::shared_ptr<test::HeldCoreCall> held) {
    return [held] { held->release(); };
}

struct DisposeCase {
    const char *name;
    Reach reach;
};

// Built once on first use and shared by both tests. The reach functions capture nothing, so each
// can be run again on a fresh harness. In each case the hold has to be in place before the action
// that triggers the awaited step, otherwise the step would finish at once and nothing would be
// pending.
const std::vector<DisposeCase> &cases() {
    static const std::vector<DisposeCase> all = {
        {"link read",
         [](ControllerHarness &h) {
             h.storeLink();
             h.store->hangOn(QStringLiteral("subscription"), read);
             h.start();
             return releaseStore(h);
         }},
        {"link read time-out",
         [](ControllerHarness &h) {
             h.storeLink();
             h.store->hangOn(QStringLiteral("subscription"), read);
             h.start();
             // The clock moves first and the read is let go afterwards, so the value arrives 3 s
             // late instead of straight away.
             return std::function<void()>([&h] { h.advance(3s); h.store->releaseHeld(); });
         }},
        {"current cache record read",
         [](ControllerHarness &h) {
             h.storeLink();
             h.store->hangOn(QStringLiteral("profile_cache_v2"), read);
             h.start();
             return releaseStore(h);
         }},
        {"older cache key read",
         [](ControllerHarness &h) {
             h.storeLink();
             h.store->hangOn(QStringLiteral("cached_profile_update_hours"), read);
             h.start();
             return releaseStore(h);
         }},
        {"revocation question after the load",
         [](ControllerHarness &h) {
             h.storeLink();
             // Held before start(), so the question asked during start-up is the one that hangs.
             auto held = h.core->hold("refreshProfileState");
             h.start();
             return releaseCore(held);
         }},
        {"refresh state of an attempt",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             // Held only after start(), so the start-up question passes and the one asked by the
             // toggle hangs.
             auto held = h.core->hold("refreshProfileState");
             h.home().toggle();
             h.settle();
             return releaseCore(held);
         }},
        {"download",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             auto held = h.profiles->holdFetch();
             h.home().toggle();
             h.settle();
             return std::function<void()>(
                 [held, &h] { held->complete(ProfileResponse{h.profiles->body, std::chrono::hours(12)}); });
         }},
        {"failing download",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             auto held = h.profiles->holdFetch();
             h.home().toggle();
             h.settle();
             // Ends the download with an exception, so the error path of the attempt is resumed
             // late, not its success path.
             return std::function<void()>([held] {
                 held->fail(std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)));
             });
         }},
        {"refresh metadata (install id)",
         [](ControllerHarness &h) {
             h.storeLink();
             // With the refresh question answered by "accepted" false, the attempt goes on as far
             // as the install id read, which is held below.
             h.core->reply("refreshProfileState", engine::EncodableMap{{"accepted", false}});
             h.start();
             h.store->hangOn(QStringLiteral("install-id"), read);
             h.home().toggle();
             h.settle();
             return releaseStore(h);
         }},
        {"start",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             auto held = h.core->hold("start");
             h.home().toggle();
             h.settle();
             return releaseCore(held);
         }},
        {"running session for a pending connected",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             h.home().toggle();
             h.settle();
             auto held = h.core->hold("runningSession");
             h.core->emitStatus("connected");
             h.settle();
             // Built after the toggle has settled, because runningFor copies the session id and
             // hashes the config of the last "start" sent. The reply therefore matches the pending
             // attempt and is not turned down as a foreign session.
             auto reply = runningFor(*h.core);
             return std::function<void()>([held, reply] { held->release(reply); });
         }},
        {"user stop",
         [](ControllerHarness &h) {
             connectHome(h);
             auto held = h.core->hold("stop");
             h.home().toggle();
             h.settle();
             // A late failure, where the cancel case below releases the same call normally.
             return std::function<void()>([held] { held->fail("CORE_ERROR"); });
         }},
        {"cancel's stop",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             h.home().toggle();
             h.settle();
             auto held = h.core->hold("stop");
             // The second toggle comes without a "connected" in between, so it cancels the attempt
             // instead of ending a connection.
             h.home().toggle();
             h.settle();
             return releaseCore(held);
         }},
        {"reconnect's stop",
         [](ControllerHarness &h) {
             connectHome(h);
             auto held = h.core->hold("stop");
             // Spawned, not awaited: the coroutine stays suspended on the held stop while the case
             // returns.
             spawn(h.probe()._reconnect());
             h.settle();
             return std::function<void()>([held] { held->fail("CORE_ERROR"); });
         }},
        {"quit's stop",
         [](ControllerHarness &h) {
             connectHome(h);
             auto held = h.core->hold("stop");
             h.bridge->emitAction("quitApp");
             h.settle();
             return std::function<void()>([held] { held->fail("CORE_ERROR"); });
         }},
        {"quit request",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             // Here the home never connected, so quitting reaches the bridge's quit request; in
             // the case above it waits on the core's stop first.
             auto held = h.bridge->holdQuit();
             h.bridge->emitAction("quitApp");
             h.settle();
             return std::function<void()>([held] { held->fail(std::make_exception_ptr(std::runtime_error("no"))); });
         }},
        {"resume urlTest",
         [](ControllerHarness &h) {
             connectHome(h);
             auto held = h.core->hold("urlTest");
             h.lifecycle->set(AppLifecycleState::inactive);
             h.lifecycle->set(AppLifecycleState::resumed);
             h.settle();
             return releaseCore(held);
         }},
        {"settings panel",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             auto held = h.dialogs->holdSettings();
             h.bridge->emitAction("openSettings");
             h.settle();
             // The panel returns a link other than the stored one, so a controller that still took
             // it would show a changed subscription.
             return std::function<void()>([held] { held->complete(std::optional<QString>(QStringLiteral("x"))); });
         }},
        {"watchdog armed",
         [](ControllerHarness &h) {
             h.storeLink();
             h.start();
             h.home().toggle();
             h.settle();
             // No call is held here: what is pending is a timer, and moving the clock 31 s is
             // meant to pass its deadline.
             return std::function<void()>([&h] { h.advance(31s); });
         }},
    };
    return all;
}

TEST(ControllerDispose, DisposeDuringEveryPendingAwait) {
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        auto release = c.reach(h);
        // The counts are taken after the step is reached and before dispose(), so a core call,
        // toast or quit made by dispose() itself would fail the test as well.
        const std::size_t calls = h.core->calls().size();
        const int toasts = static_cast<int>(h.dialogs->toasts.size());
        const int quits = h.bridge->quitCalls;
        h.home().dispose();
        // Taken after dispose(), which may change state itself; only what changes later counts.
        auto before = snapshot(h.probe());
        release();
        h.settle();
        h.advance(31s);
        EXPECT_EQ(snapshot(h.probe()), before);
        EXPECT_EQ(h.core->calls().size(), calls);
        EXPECT_EQ(static_cast<int>(h.dialogs->toasts.size()), toasts);
        // A one-shot timer due within the 31 s has already fired by now, so this finds repeating
        // or longer ones left behind.
        EXPECT_EQ(h.clock.activeTimers(), 0);
        EXPECT_EQ(h.bridge->quitCalls, quits);
    }
}

// With the controller gone there is no state to compare, so a stray access is left to the
// sanitizer, and the checks cover only the core calls and the timers. The harness outlives the
// controller, which keeps the closures that refer to it valid.
TEST(ControllerDispose, DestroyDuringEveryPendingAwait) {
    for (const auto &c : cases()) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        auto release = c.reach(h);
        const std::size_t calls = h.core->calls().size();
        h.destroy();
        release();
        h.settle();
        h.advance(31s);
        EXPECT_EQ(h.core->calls().size(), calls);
        EXPECT_EQ(h.clock.activeTimers(), 0);
    }
}

}  // namespace
}  // namespace qorv
