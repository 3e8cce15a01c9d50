// Start-up, desktop actions, deep links, lifecycle and disposal of the home controller.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/connection/controller/home_controller.h"
#include "app/connection/records/tun_config.h"
#include "controller/controller_test_util.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;
using test::connectHome;
using test::StoreOps::read;

// Runs a HomeController on the fakes of a ControllerHarness and checks its state, the calls the
// fakes counted and the toasts. Stored values, faults and most replies are prepared before
// start(), since that call begins the load. Events are then emitted, settle() lets queued work run
// and advance() moves the virtual clock, so time limits pass without waiting. Reads that were made
// to hang are let go with releaseHeld(). Counting the reads of one key, as the helper here does,
// shows whether the controller asked the store again or left it alone.
int readsOf(const ControllerHarness &h, const QString &key) {
    int n = 0;
    for (const auto &call : h.store->calls())
        if (call.op == read && call.key == key) ++n;
    return n;
}

// A time-out leads to another try, up to three reads in all; a read that throws is final at once.
// In both cases the load still completes, only without a link.
TEST(ControllerStartup, LinkReadRetriesOnlyTimeouts) {
    struct Case {
        const char *name;
        int timeouts;
        bool throws;
        bool expectLink;
        int expectReads;
    };
    // Two time-outs and an answer make three reads and give the link. Three time-outs also make
    // three reads, but there is no fourth to find it.
    for (const Case c : {Case{"time-out, time-out, answer", 2, false, true, 3},
                         Case{"three time-outs", 3, false, false, 3},
                         Case{"read throws", 0, true, false, 1},
                         Case{"answer", 0, false, true, 1}}) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.storeLink();
        // The count says how many reads hang: with 2, the third one is answered.
        if (c.timeouts) h.store->hangOn(QStringLiteral("subscription"), read, c.timeouts);
        if (c.throws) h.store->failOn(QStringLiteral("subscription"), read);
        auto &home = h.start();
        // Each step outlasts the time limit of one read, so three steps cover the worst case. The
        // loop leaves the clock alone once the load is done.
        for (int i = 0; i < 3 && !home.isLoaded(); ++i) h.advance(3s);
        EXPECT_TRUE(home.isLoaded());
        EXPECT_EQ(home.storedLink().has_value(), c.expectLink);
        EXPECT_EQ(readsOf(h, QStringLiteral("subscription")), c.expectReads);
        h.store->releaseHeld();
    }
}

// One start-up: setup fills the store or plants a fault, and the other fields say what the load
// must leave in the controller.
struct CacheCase {
    const char *name;
    std::function<void(ControllerHarness &)> setup;
    bool expectCached;
    // Checked even when no profile is cached: a refused body or fetch time does not discard the 5
    // h stored beside it, while 12 h stands wherever no usable interval was read.
    std::chrono::hours expectInterval;
    // Age relative to the clock at setup; nullopt means that no fetch time may be known.
    std::optional<std::int64_t> expectFetchedAgoMs;
    // Defaults to none, which fits the cases where the digest is not read or not accepted.
    std::optional<QString> expectDigest = std::nullopt;
};

// Two storage layouts compete here: the single profile_cache_v2 record and the four older keys.
// The older keys count only when the store answers that there is no record. A record that is
// foreign, undecodable or could not be read shuts them out as well.
TEST(ControllerStartup, CachedProfilePrecedence) {
    const QString link = ControllerHarness::link();
    const QString body = test::FakeProfiles::validBody();
    const QString digest(64, QLatin1Char('a'));
    const std::int64_t ago = 3'600'000;
    // Writes the older layout. The digest is stored with spaces before it and a newline after it,
    // so each case that expects the plain 64 characters also shows that it is trimmed.
    auto older = [=](ControllerHarness &h, const QString &b, const QString &fetched, const QString &hours) {
        h.store->set(QStringLiteral("cached_profile_body"), b);
        h.store->set(QStringLiteral("cached_profile_fetched_at"), fetched);
        h.store->set(QStringLiteral("cached_profile_update_hours"), hours);
        h.store->set(QStringLiteral("core_config_digest"), QStringLiteral("  ") + digest + QStringLiteral("\n"));
    };
    auto fetchedText = [=](ControllerHarness &h) { return QString::number(h.clock.nowMs() - ago); };
    // Dated two hours back with a 7 h interval, against one hour and mostly 5 h in the older keys,
    // so the loaded values tell which source was used.
    auto record = [=](ControllerHarness &h, const QString &forLink) {
        return ProfileCacheRecord(ProfileCacheRecord::ownerOf(forLink), body, wallTimeFromMs(h.clock.nowMs() - 2 * ago),
                                  std::chrono::hours(7), digest)
            .encode();
    };
    // The values of the older keys are judged one by one. Hours of 0 and 169 are both refused and
    // become 12 h without costing the profile; a bad fetch time or body costs the profile but
    // keeps the interval and the digest.
    const std::vector<CacheCase> cases = {
        {"older keys only", [=](ControllerHarness &h) { older(h, body, fetchedText(h), QStringLiteral("5")); }, true,
         5h, ago, digest},
        {"current record replaces older keys",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             h.store->set(QStringLiteral("profile_cache_v2"), record(h, link));
         },
         true, 7h, 2 * ago, digest},
        {"record of another link disables older keys",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             // The record's owner is taken from link(1), while the stored link is link(). It gives
             // no profile, yet its presence is enough to keep the older keys out.
             h.store->set(QStringLiteral("profile_cache_v2"), record(h, ControllerHarness::link(1)));
         },
         false, 12h, std::nullopt},
        {"undecodable record",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             // Text that does not decode is still a present record, so there is no return to the
             // older keys.
             h.store->set(QStringLiteral("profile_cache_v2"), QStringLiteral("{"));
         },
         false, 12h, std::nullopt},
        {"hours 0", [=](ControllerHarness &h) { older(h, body, fetchedText(h), QStringLiteral("0")); }, true, 12h, ago,
         digest},
        {"hours 169", [=](ControllerHarness &h) { older(h, body, fetchedText(h), QStringLiteral("169")); }, true, 12h,
         ago, digest},
        {"fetch time not an integer",
         [=](ControllerHarness &h) { older(h, body, QStringLiteral("soon"), QStringLiteral("5")); }, false, 5h,
         std::nullopt, digest},
        {"body that is not a profile",
         [=](ControllerHarness &h) { older(h, QStringLiteral("nope"), fetchedText(h), QStringLiteral("5")); }, false,
         5h, ago, digest},
        {"body with a malformed dns member",
         [=](ControllerHarness &h) {
             // This is valid JSON and has an outbounds array, but dns is a number. Parsing alone
             // would let it through; the check of the profile's members refuses it.
             older(h, QStringLiteral(R"({"dns":5,"outbounds":[]})"), fetchedText(h), QStringLiteral("5"));
         },
         false, 5h, ago, digest},
        {"current record read fails: older keys unused",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             // A failed read leaves open whether a record exists, perhaps one of another link, so
             // it is not taken as "no record".
             h.store->failOn(QStringLiteral("profile_cache_v2"), read);
         },
         false, 12h, std::nullopt},
        {"current record read times out: older keys unused",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             h.store->hangOn(QStringLiteral("profile_cache_v2"), read);
         },
         false, 12h, std::nullopt},
        {"older read fails: it and the later ones count as none",
         [=](ControllerHarness &h) {
             older(h, body, fetchedText(h), QStringLiteral("5"));
             // The hours are read after the body and the fetch time, and before the digest. The
             // first two therefore survive, the interval falls back to 12 h and the digest stays
             // empty although it is in the store.
             h.store->failOn(QStringLiteral("cached_profile_update_hours"), read);
         },
         true, 12h, ago},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.storeLink();
        // Taken before the clock can move: the ages in the table count from here, not from the
        // time after the 2 s step below.
        const std::int64_t t0 = h.clock.nowMs();
        c.setup(h);
        auto &home = h.start();
        // Only a load that is held up by a hanging read needs this time to give up on it.
        if (!home.isLoaded()) h.advance(2s);
        ASSERT_TRUE(home.isLoaded());
        auto p = h.probe();
        EXPECT_EQ(p.cachedProfile().has_value(), c.expectCached);
        if (p.cachedProfile()) {
            EXPECT_EQ(p.cachedProfile()->subscription(), link);
            EXPECT_EQ(p.cachedProfile()->rawProfile(), body);
            EXPECT_EQ(p.cachedProfile()->refreshInterval(), c.expectInterval);
        }
        EXPECT_EQ(p.refreshInterval(), c.expectInterval);
        EXPECT_EQ(p.profileFetchedAt().has_value(), c.expectFetchedAgoMs.has_value());
        // EXPECT does not end the test, so both optionals are checked again before they are
        // dereferenced.
        if (p.profileFetchedAt() && c.expectFetchedAgoMs) {
            EXPECT_EQ(msSinceEpoch(*p.profileFetchedAt()), t0 - *c.expectFetchedAgoMs);
        }
        EXPECT_EQ(p.runningDigest(), c.expectDigest);
        EXPECT_TRUE(p.loadDone().isCompleted());
        h.store->releaseHeld();
    }
}

TEST(ControllerStartup, NoLinkShowsOnboardingAndTheTrayToggleDoesNothing) {
    ControllerHarness h;
    auto &home = h.start();
    EXPECT_TRUE(home.isLoaded());
    EXPECT_FALSE(home.storedLink());
    // Without a link there is nothing to connect, so the action must reach neither the core's
    // start nor its question about the refresh state.
    h.bridge->emitAction("toggleConnection");
    h.settle();
    EXPECT_EQ(home.currentPhase(), Phase::idle);
    EXPECT_EQ(h.core->callCount("refreshProfileState"), 0);
    EXPECT_EQ(h.core->callCount("start"), 0);
}

TEST(ControllerStartup, AStoreThatCouldNotBeReadAtStartIsAskedAgainByTheNextImport) {
    // A keychain that could not be asked (locked, no session bus, a full disk) leaves the first-run
    // page; once it answers again, adding the link works without a restart.
    ControllerHarness h;
    h.storeLink();
    // The fault covers each key and operation, writes included. The controller still counts as
    // loaded, so the first-run page can be used.
    h.store->failOn("*", test::StoreOps::any);
    auto &home = h.start();
    EXPECT_TRUE(home.isLoaded());
    EXPECT_FALSE(home.storedLink());
    h.store->clearFaults();
    // The import brings another link than the one in the store. The new one must win and be
    // written over the old value, which the failed load never saw.
    home.importLink(ControllerHarness::link(1));
    h.settle();
    EXPECT_EQ(home.storedLink(), ControllerHarness::link(1));
    EXPECT_EQ(h.store->value(QStringLiteral("subscription")), ControllerHarness::link(1));
}

// A keychain that could not be asked at start (locked, its Secret Service not yet running) is
// not a store without a link: asked again when it may answer, the link comes back in place.
TEST(ControllerStartup, ALinkTheStoreCouldNotGiveAtStartComesBackWhenTheKeychainAnswers) {
    const QString key = QStringLiteral("subscription");
    struct Case {
        const char *name;
        bool timesOut;  // else the read throws
    };
    for (const Case c : {Case{"the read throws", false}, Case{"three time-outs", true}}) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        std::function<void()> keychainAppeared;
        // Keeps the callback so that the test can play the keychain's appearance, and clears it
        // when the handle is cancelled, which makes the end of the watch visible. It has to be in
        // place before start().
        h.deps.watchKeychain = [&](std::function<void()> appeared) {
            keychainAppeared = std::move(appeared);
            return ListenHandle([&] { keychainAppeared = nullptr; });
        };
        h.storeLink();
        // The 7 h interval differs from the 12 h of a load without a cache, so the check further
        // down can tell that the record was really read.
        h.store->set(QStringLiteral("profile_cache_v2"),
                     ProfileCacheRecord(ProfileCacheRecord::ownerOf(ControllerHarness::link()),
                                        test::FakeProfiles::validBody(), wallTimeFromMs(h.clock.nowMs() - 60'000),
                                        std::chrono::hours(7), QString(64, QLatin1Char('a')))
                         .encode());
        // Three holds use up all tries of the load. They are then spent and a further read would
        // succeed, which is why the time-out case gets a lasting fault before the next question.
        if (c.timesOut) h.store->hangOn(key, read, 3);
        else h.store->failOn(key, read);
        auto &home = h.start();
        for (int i = 0; i < 3 && !home.isLoaded(); ++i) h.advance(3s);
        ASSERT_TRUE(home.isLoaded());
        EXPECT_FALSE(home.storedLink());
        // One read when it throws, three after the time-outs; the later counts are relative to
        // this.
        const int atStart = readsOf(h, key);
        h.store->releaseHeld();

        // Still locked: coming to the front asks, twice in a row only once.
        if (c.timesOut) h.store->failOn(key, read);
        // Leaves the front and returns, so each call is a fresh arrival for the controller.
        const auto front = [&] {
            h.lifecycle->set(AppLifecycleState::inactive);
            h.settle();
            h.lifecycle->set(AppLifecycleState::resumed);
            h.settle();
        };
        front();
        front();
        EXPECT_EQ(readsOf(h, key), atStart + 1);
        EXPECT_FALSE(home.storedLink());

        // The Secret Service appears and answers: asked at once, and the link and its cached
        // profile are back without a restart.
        h.store->clearFaults();
        // Calling an empty std::function throws std::bad_function_call, so a missing watch ends
        // the test here instead.
        ASSERT_TRUE(keychainAppeared);
        keychainAppeared();
        h.settle();
        EXPECT_EQ(home.storedLink(), ControllerHarness::link());
        // The clock has not moved since the two arrivals, yet this read takes place: the limit
        // that swallowed the second arrival does not hold back the keychain's own signal.
        EXPECT_EQ(readsOf(h, key), atStart + 2);
        EXPECT_TRUE(h.probe().cachedProfile().has_value());
        EXPECT_EQ(h.probe().refreshInterval(), std::chrono::hours(7));

        // Once answered, it is not asked again.
        h.advance(10s);
        front();
        keychainAppeared();
        h.settle();
        EXPECT_EQ(readsOf(h, key), atStart + 2);
        // The handle's callback writes to keychainAppeared, which is declared after h and so
        // destroyed before it. Ending the controller here keeps that write within the variable's
        // lifetime.
        h.destroy();
        EXPECT_FALSE(keychainAppeared) << "the watch ends with the controller";
    }
}

// An empty answer is an answer: unlike a failed read it settles the question, and neither a resume
// nor the keychain's signal leads to a second read.
TEST(ControllerStartup, AStoreThatAnsweredNoLinkIsNotAskedAgain) {
    ControllerHarness h;
    std::function<void()> keychainAppeared;
    h.deps.watchKeychain = [&](std::function<void()> appeared) {
        keychainAppeared = std::move(appeared);
        // Does nothing on cancel, because keychainAppeared is destroyed before h and must not be
        // touched by a late call.
        return ListenHandle([] {});
    };
    auto &home = h.start();
    h.lifecycle->set(AppLifecycleState::resumed);
    h.settle();
    keychainAppeared();
    h.settle();
    EXPECT_EQ(readsOf(h, QStringLiteral("subscription")), 1);
    EXPECT_FALSE(home.storedLink());
}

TEST(ControllerStartup, DesktopActions) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    // Keeps the dialog open until it is completed below; otherwise the second openSettings would
    // not meet an open panel.
    auto settings = h.dialogs->holdSettings();
    h.bridge->emitAction("openSettings");
    h.settle();
    EXPECT_TRUE(home.isPanelOpen());
    h.bridge->emitAction("openSettings");  // a panel is open: not a second one
    h.bridge->emitAction("somethingElse");
    h.settle();
    // One call for three actions: the second openSettings and the unknown action were both
    // dropped.
    EXPECT_EQ(h.dialogs->settingsCalls, 1);
    // An empty answer closes the panel without a choice, so the link stays and the toggle below
    // can connect.
    settings->complete(std::nullopt);
    h.settle();
    EXPECT_FALSE(home.isPanelOpen());

    h.bridge->emitAction("toggleConnection");
    h.settle();
    EXPECT_EQ(home.currentPhase(), Phase::connecting);
    EXPECT_EQ(h.core->callCount("start"), 1);
}

TEST(ControllerStartup, DeepLinkWithoutAccess) {
    ControllerHarness h;
    h.storeLink();
    h.start();
    h.links->emitLink(QUrl(QStringLiteral("qorv:?nothing=here")));
    h.links->emitError();  // errors of the link stream are ignored
    h.settle();
    // Exactly one toast: the link without access gives it and the stream error adds none. ASSERT
    // guards the index on the next line.
    ASSERT_EQ(h.dialogs->toasts.size(), 1u);
    EXPECT_EQ(h.dialogs->toasts[0].key, MessageKey::linkNoAccess);
}

TEST(ControllerStartup, StatusBeforeTheLoadIsFollowed) {
    ControllerHarness h;
    h.storeLink();
    // Holds the first read only, so the link stays unknown until that read times out and the retry
    // is answered.
    h.store->hangOn(QStringLiteral("subscription"), read, 1);
    auto &home = h.start();
    EXPECT_FALSE(home.isLoaded());
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(home.currentPhase(), Phase::connected);
    // The revocation question and the refresh-ownership steps wait for the load.
    EXPECT_EQ(h.core->callCount("refreshProfileState"), 0);
    // Counted after the status has settled, so that reads made for it do not pass for those of the
    // load.
    const int sessionReads = h.core->callCount("runningSession");
    h.bridge->emitAction("toggleConnection");  // no link known yet: nothing
    h.settle();
    EXPECT_EQ(home.currentPhase(), Phase::connected);
    EXPECT_EQ(h.core->callCount("stop"), 0);
    // Runs the held read into its time limit; the second try then gets the link and the load
    // completes.
    h.advance(3s);
    EXPECT_TRUE(home.isLoaded());
    // The load repeats the attach steps for the tunnel that came up meanwhile.
    EXPECT_GE(h.core->callCount("refreshProfileState"), 1);
    EXPECT_GT(h.core->callCount("runningSession"), sessionReads);
    h.store->releaseHeld();
}

TEST(ControllerStartup, ReportTimerFlushesEveryMinute) {
    ControllerHarness h;
    h.storeLink();
    h.start();
    const QString key = connectionReportKey(ControllerHarness::link());
    // A flush reads the report key once, even with nothing stored under it, so the number of reads
    // stands for the number of flushes.
    auto reads = [&] { return readsOf(h, key); };
    EXPECT_EQ(reads(), 1);  // the flush of the load
    h.advance(60s);
    EXPECT_EQ(reads(), 2);
    h.advance(60s);
    EXPECT_EQ(reads(), 3);
}

TEST(ControllerStartup, ChangesAreCoalescedIntoOneSignalPerTurn) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    QSignalSpy changed(&home, &HomeController::changed);
    QSignalSpy ticks(&home, &HomeController::tickChanged);
    auto p = h.probe();
    // Five requests before the event loop runs again; they must share one signal.
    for (int i = 0; i < 5; ++i) p._repaint();
    h.core->emitStatus("connecting");
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_GE(ticks.count(), 2);
    // At most three: one for the repaints and one for each of the two status events.
    const int afterFirstTurn = static_cast<int>(changed.count());
    EXPECT_GE(afterFirstTurn, 1);
    EXPECT_LE(afterFirstTurn, 3);  // the two events arrive on their own turns
    // With no event in between, the same five requests give exactly one more signal, where
    // uncoalesced ones would give five.
    for (int i = 0; i < 5; ++i) p._repaint();
    h.settle();
    EXPECT_EQ(changed.count(), afterFirstTurn + 1);
}

TEST(ControllerLifecycle, ResumeWhileConnectedTestsPathsOncePerMinute) {
    ControllerHarness h;
    connectHome(h);
    // Only the return to resumed can start a test, and the pass through inactive is what makes it
    // a return.
    auto cycle = [&] {
        h.lifecycle->set(AppLifecycleState::inactive);
        h.settle();
        h.lifecycle->set(AppLifecycleState::resumed);
        h.settle();
    };
    cycle();
    EXPECT_EQ(h.core->callCount("urlTest"), 1);
    // The second return comes 30 s after the first test and is refused. The third comes at 60 s,
    // when the minute is full, and is accepted.
    h.advance(30s);
    cycle();
    EXPECT_EQ(h.core->callCount("urlTest"), 1);
    h.advance(30s);
    cycle();
    EXPECT_EQ(h.core->callCount("urlTest"), 2);
}

TEST(ControllerLifecycle, ResumeRefreshesAStaleProfile) {
    ControllerHarness h;
    connectHome(h);
    // The probe reaches the controller's own fields, so assigning to profileFetchedAt() below
    // changes what the controller itself reads on resume.
    auto p = h.probe();
    h.lifecycle->set(AppLifecycleState::inactive);
    h.settle();
    // Taken after connecting, so that only a download caused by the resume is counted.
    const std::size_t fetches = h.profiles->fetchUrls.size();
    // The profile went stale while the app was away (its timer did not fire, as on a machine
    // that slept).
    p.profileFetchedAt() = wallTimeFromMs(h.clock.nowMs() - 13 * 3'600'000);
    h.lifecycle->set(AppLifecycleState::resumed);
    h.settle();
    EXPECT_EQ(h.profiles->fetchUrls.size(), fetches + 1);
}

TEST(ControllerLifecycle, BackgroundAndBack) {
    ControllerHarness h;
    connectHome(h);
    auto &home = h.home();
    QSignalSpy ticks(&home, &HomeController::tickChanged);
    h.lifecycle->set(AppLifecycleState::hidden);
    h.settle();
    EXPECT_FALSE(home.isForeground());
    // Going to the background emits a tick itself, so the count starts after it.
    const auto inBackground = ticks.count();
    EXPECT_GE(inBackground, 1);
    h.lifecycle->set(AppLifecycleState::paused);  // still in the background: nothing more
    h.settle();
    h.advance(5s);
    // Neither the step from hidden to paused nor five seconds on the clock adds a tick while the
    // app is away.
    EXPECT_EQ(ticks.count(), inBackground);
    EXPECT_EQ(h.core->callCount("urlTest"), 0);
    h.lifecycle->set(AppLifecycleState::resumed);
    h.settle();
    EXPECT_TRUE(home.isForeground());
    EXPECT_GT(ticks.count(), inBackground);
    EXPECT_EQ(h.core->callCount("urlTest"), 1);
}

TEST(ControllerLifecycle, StartsInTheBackgroundWhenTheAppIsNotActive) {
    // An unknown state counts as the foreground, as resumed does; of the three, only inactive
    // starts in the background.
    for (const auto state : {std::optional<AppLifecycleState>(), std::optional(AppLifecycleState::resumed),
                             std::optional(AppLifecycleState::inactive)}) {
        ControllerHarness h;
        // Set before start(), because this is about the state found at start and not about a later
        // change.
        h.lifecycle->preset(state);
        auto &home = h.start();
        EXPECT_EQ(home.isForeground(), !state || *state == AppLifecycleState::resumed);
    }
}

TEST(ControllerDispose, DisposeEndsEverything) {
    ControllerHarness h;
    connectHome(h);
    auto &home = h.home();
    // Taken before disposal and read after it: dispose() ends the work, but the object stays until
    // the harness lets it go.
    auto p = h.probe();
    home.dispose();
    EXPECT_FALSE(home.mounted());
    EXPECT_EQ(h.lifecycle->listenerCount(), 0);
    EXPECT_EQ(h.updates->listenerCount(), 0);
    EXPECT_EQ(h.bridge->listenerCount(), 0);
    EXPECT_EQ(h.links->listenerCount(), 0);
    EXPECT_TRUE(p.subscriptions().empty());
    EXPECT_TRUE(p.loadDone().isCompleted());
    // Lets work that was already queued finish, so a timer started by it would show in the count.
    h.settle();
    EXPECT_EQ(h.clock.activeTimers(), 0);
    // The tunnel keeps running, and nothing reacts any more.
    EXPECT_EQ(h.core->callCount("stop"), 0);
    h.core->emitStatus("disconnected");
    h.bridge->emitAction("toggleConnection");
    h.lifecycle->set(AppLifecycleState::inactive);
    h.settle();
    // The phase keeps its last value although the core reported "disconnected": the event no
    // longer reaches the controller.
    EXPECT_EQ(p.phase(), Phase::connected);
    EXPECT_EQ(h.core->callCount("stop"), 0);
}

TEST(ControllerStartup, DeepLinkWithAnAccessLinkImportsIt) {
    ControllerHarness h;
    h.start();
    h.links->emitLink(QUrl(ControllerHarness::link(1)));
    h.settle();
    EXPECT_EQ(h.home().storedLink(), ControllerHarness::link(1));
    // Calling back() on an empty vector is undefined, so the test stops here if no toast came.
    ASSERT_FALSE(h.dialogs->toasts.empty());
    EXPECT_EQ(h.dialogs->toasts.back().key, MessageKey::accessAdded);
}

// A tunnel that an earlier run of the app left up: the cached profile is what runs, so its checks
// measure that session until the first refresh makes it the applied one.
TEST(ControllerStartup, AnAttachedTunnelCanBeMeasuredBeforeItsFirstRefresh) {
    const QString body = test::FakeProfiles::validBody();
    // The digest of the configuration built from the profile, not of the profile text. The running
    // session reports both, and they are compared separately.
    const QString runningConfig = profileSha256(buildTunConfig(body));
    struct Case {
        const char *name;
        QString runningProfile;
        QString runningConfig;
        bool measured;
    };
    // Both digests must match the cached profile. The second and third rows each break just one of
    // them, so neither check can stand in for the other.
    for (const Case &c : {Case{"the cached profile runs", profileSha256(body), runningConfig, true},
                         Case{"another profile runs", QString(64, QLatin1Char('b')), runningConfig, false},
                         Case{"the cached profile runs with another configuration", profileSha256(body),
                              QString(64, QLatin1Char('c')), false}}) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.storeLink();
        // Fetched an hour ago: the refresh is hours away, so no applied session comes meanwhile.
        h.store->set(QStringLiteral("profile_cache_v2"),
                     ProfileCacheRecord(ProfileCacheRecord::ownerOf(ControllerHarness::link()), body,
                                        wallTimeFromMs(h.clock.nowMs() - 3'600'000), 12h, runningConfig)
                         .encode());
        const engine::EncodableMap running{{"state", "connected"},
                                           {"sessionId", "earlier-run"},
                                           {"configSha256", test::utf8(c.runningConfig)},
                                           {"profileSha256", test::utf8(c.runningProfile)}};
        // Set before start(), so that the session is already there when the controller attaches to
        // the tunnel.
        h.core->reply("runningSession", running);
        auto &home = h.start();
        h.core->emitStatus("connected");
        h.settle();
        ASSERT_EQ(home.currentPhase(), Phase::connected);
        // This and the next check secure the premise: with an applied session or a download, the
        // measurement would not rest on the cached profile.
        ASSERT_FALSE(h.probe().applied());
        ASSERT_EQ(h.profiles->fetchUrls.size(), 0u);

        MeasureIsCurrent isCurrent;
        QString config, profile, kind, target;
        // Stands in for the real measurement: it answers true at once and keeps its arguments,
        // above all the isCurrent callback, which is asked again after the session has changed.
        home.reachabilityMeasure = [&](MeasureIsCurrent current, QString k, TargetProbe, QUrl, QString configSha,
                                       QString profileSha, QString t) -> Task<std::optional<bool>> {
            isCurrent = std::move(current);
            kind = k;
            config = configSha;
            profile = profileSha;
            target = t;
            co_return true;
        };
        // Starts the check and lets it run to its end. A check that did not finish counts as
        // false, so get() is never called on a future that is not ready.
        auto current = [&] {
            auto future = SharedFuture<bool>::fromTask(isCurrent());
            h.settle();
            return future.isReady() && future.get();
        };
        auto result = SharedFuture<std::optional<bool>>::fromTask(home.measureReachability(std::nullopt, 7));
        h.settle();
        ASSERT_TRUE(result.isReady());
        // No result, and isCurrent still empty, which shows that the measurement was not even
        // started.
        if (!c.measured) {
            EXPECT_EQ(result.get(), std::nullopt);
            EXPECT_FALSE(isCurrent);
            continue;
        }
        ASSERT_EQ(result.get(), true);
        // The numeric argument 7 arrives as the text "7" under the kind "resource".
        EXPECT_EQ(kind, QStringLiteral("resource"));
        EXPECT_EQ(target, QStringLiteral("7"));
        EXPECT_EQ(config, runningConfig);
        EXPECT_EQ(profile, profileSha256(body));
        EXPECT_TRUE(current());
        // Another session comes up behind the app's back: the measurement is no longer wanted.
        engine::EncodableMap other = running;
        other.set("sessionId", "another-run");
        // Only the session id differs and both digests stay the same, so the id alone must make
        // the measurement outdated.
        h.core->reply("runningSession", other);
        EXPECT_FALSE(current());
    }
}

}  // namespace
}  // namespace qorv
