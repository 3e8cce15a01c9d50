/*
 * Drives UpdateWatch through checks, snoozing, gate dismissal and installs, with preferences in
 * memory, a virtual clock and scripted fetch and install callbacks. A test sets the next release
 * or a pending completer, triggers the watcher, pumps events with settle and then reads the
 * published view. Time moves only when a test advances the clock, which makes the exact limits of
 * the daily timer, the throttle and the snooze testable. The watcher and its preferences last for
 * the whole test, so later checks see what earlier ones stored.
 */
#include "app/updates/update_watch.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/platform/preferences.h"
#include "app/updates/update_gate_adapter.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Suits calls that can finish by themselves. An install held open by a completer is started
// through SharedFuture instead, so that the test can go on and complete it.
void run(Task<> task) { test::runTask(std::move(task)); }

// Typed values in memory; a key can be made to fail on read or write.
class MemoryPreferences final : public Preferences {
public:
    Task<std::optional<PreferenceValue>> get(QString key) override {
        if (failGet.count(key)) throw std::runtime_error("read failed");
        // A missing key is an empty optional, not an error; only keys in failGet throw.
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<PreferenceValue>(it->second);
    }
    Task<> set(QString key, PreferenceValue value) override {
        // Thrown before anything changes, so a failed write leaves both the old value and the
        // write count as they were.
        if (failSet.count(key)) throw std::runtime_error("write failed");
        ++writes[key];
        values[key] = std::move(value);
        co_return;
    }
    Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
    std::map<QString, PreferenceValue> values;
    // Counts successful writes per key, which tells a skipped write from one that stores the same
    // value again.
    std::map<QString, int> writes;
    std::set<QString> failGet, failSet;
};

Release watchedRelease(std::int64_t build, std::int64_t minSupported = 40, bool security = false) {
    Release r;
    // The version trails the build by one: build 61 becomes 0.1.60. The release stamp is the same
    // for every build unless a test changes it, and an equal stamp is not a rollback.
    r.version = "0.1." + QString::number(build - 1);
    r.build = build;
    r.minSupportedBuild = minSupported;
    r.releasedAt = "2026-12-01T10:00:00Z";
    r.security = security;
    r.hasEntry = true;
    r.platform = "linux";
    r.url = "https://dl.example/a.tar.gz";
    r.mirror = "https://mirror.example/a.tar.gz";
    r.sha256 = QString(64, 'a');
    r.size = 10;
    return r;
}

class UpdateWatchTest : public ::testing::Test {
protected:
    UpdateWatchTest() {
        // No installed build is set here; the install test sees 59 arrive, and the builds and
        // minimums in the tests are chosen around that number.
        UpdateWatch::Deps deps;
        deps.preferences = prefs;
        deps.clock = &clock;
        deps.fetch = [this](std::optional<QString> seen) -> Task<Fetched> {
            // Counted before any wait or throw, so this is the number of attempts, not of
            // successes.
            ++fetches;
            seenFloors.push_back(seen);
            if (pendingFetch) {
                // The future is a local of the coroutine, so it lives until the wait is over. A
                // test decides when the fetch ends by completing pendingFetch.
                auto future = pendingFetch->future();
                co_return co_await future;
            }
            if (fetchThrows) throw std::runtime_error("network");
            // When next is empty this is a fetch that succeeds but brings no release.
            co_return Fetched{next};
        };
        deps.install = [this](UpdateOffer offer, std::int64_t installed) -> Task<std::optional<UpdateProblem>> {
            // Call count and arguments are recorded before the wait, so a test can check them
            // while the install is still pending.
            ++installs;
            installedSeen = installed;
            installedOffer = offer;
            if (pendingInstall) {
                auto future = pendingInstall->future();
                co_return co_await future;
            }
            if (installThrows) throw std::runtime_error("permission query failed");
            co_return installResult;
        };
        watch = std::make_unique<UpdateWatch>(std::move(deps));
    }

    void settle() { VirtualClock::pumpEvents(); }
    // Only for checks that can end within one settle, so not with a fetch held open. A failed
    // assertion here leaves this helper but not the test that called it.
    void checkAndSettle() {
        auto f = watch->checkNow();
        settle();
        ASSERT_TRUE(f.isReady());
    }

    VirtualClock clock{QDateTime::fromString("2026-12-10T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch()};
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::optional<Release> next = watchedRelease(61);
    bool fetchThrows = false;
    int fetches = 0;
    std::vector<std::optional<QString>> seenFloors;
    // While set, a fetch waits for this completer and ignores next and fetchThrows.
    std::unique_ptr<Completer<Fetched>> pendingFetch;
    int installs = 0;
    std::int64_t installedSeen = 0;
    UpdateOffer installedOffer;
    // Empty means the install succeeded.
    std::optional<UpdateProblem> installResult;
    bool installThrows = false;
    std::unique_ptr<Completer<std::optional<UpdateProblem>>> pendingInstall;
    // Declared last and therefore destroyed first, while the clock and the members its callbacks
    // refer to still exist.
    std::unique_ptr<UpdateWatch> watch;
};

TEST_F(UpdateWatchTest, ACheckPublishesCheckingThenTheDecisionAndRemembersTheStamp) {
    std::vector<UpdateView> seen;
    QObject::connect(watch.get(), &UpdateWatch::changed, [&] { seen.push_back(watch->view()); });
    checkAndSettle();
    // A lower bound, because views published in between are allowed; only the first view and the
    // final state matter.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen.front().checking);
    EXPECT_FALSE(watch->view().checking);
    EXPECT_TRUE(watch->view().checked);
    EXPECT_TRUE(watch->view().showBanner);
    ASSERT_TRUE(watch->view().offer);
    EXPECT_EQ(watch->view().offer->build, 61);
    EXPECT_EQ(std::get<QString>(prefs->values.at(kPrefUpdateSeen)), "2026-12-01T10:00:00Z");

    // The floor is passed on; the same stamp is not written again.
    clock.advance(seconds(1000));
    checkAndSettle();
    EXPECT_EQ(seenFloors.back(), QString("2026-12-01T10:00:00Z"));
    EXPECT_EQ(prefs->writes[kPrefUpdateSeen], 1);
}

TEST_F(UpdateWatchTest, RequestsInOneTurnShareOneFetch) {
    pendingFetch = std::make_unique<Completer<Fetched>>();
    auto a = watch->checkNow();
    // Nothing has succeeded yet, so this connection is not throttled. It joins the check requested
    // just before, and the third request below joins while the fetch is already running.
    auto b = watch->noteConnected();
    settle();
    auto c = watch->checkNow();
    settle();
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(a.isReady());
    pendingFetch->complete(Fetched{next});
    settle();
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(watch->view().offer);
}

TEST_F(UpdateWatchTest, FailedOrEmptyFetchKeepsTheOldOffer) {
    checkAndSettle();
    ASSERT_TRUE(watch->view().offer);
    for (int round = 0; round < 2; ++round) {
        // Round 0 answers without a release, round 1 throws. Next stays empty in round 1, which
        // does not matter because fetchThrows is looked at first.
        if (round == 0) next.reset();
        else fetchThrows = true;
        // No time has passed since the successful check, which shows that checkNow is not held
        // back by the throttle on connecting and resuming.
        checkAndSettle();
        EXPECT_TRUE(watch->view().checkFailed);
        EXPECT_FALSE(watch->view().checking);
        EXPECT_TRUE(watch->view().offer) << round;
    }
}

TEST_F(UpdateWatchTest, PreferenceErrorsEndTheCheckAsFailed) {
    for (const char *key : {kPrefUpdateSeen, kPrefUpdateSnoozeUntil}) {
        // Replaces the whole set, so exactly one key fails in each round.
        prefs->failGet = {QString::fromLatin1(key)};
        checkAndSettle();
        EXPECT_TRUE(watch->view().checkFailed) << key;
        EXPECT_FALSE(watch->view().checking) << key;
    }
    prefs->failGet.clear();
    // The write is attempted only because neither round above stored the stamp. An equal stamp
    // already in place would not be written again, and the check would succeed.
    prefs->failSet = {QString::fromLatin1(kPrefUpdateSeen)};
    checkAndSettle();
    EXPECT_TRUE(watch->view().checkFailed);
    // A failed check is no success: the next connection checks again.
    const int before = fetches;
    watch->noteConnected();
    settle();
    EXPECT_EQ(fetches, before + 1);
}

TEST_F(UpdateWatchTest, StartChecksOnceAndThenDaily) {
    watch->start();
    // The second start must add neither a check nor a timer: the counts below rise by one per
    // interval.
    watch->start();
    settle();
    EXPECT_EQ(fetches, 1);
    // One millisecond short of the interval nothing is fetched; the next millisecond brings the
    // second fetch, and another full interval the third, so the timer repeats.
    clock.advance(milliseconds(kUpdateCheckIntervalMs - 1));
    EXPECT_EQ(fetches, 1);
    clock.advance(milliseconds(1));
    settle();
    EXPECT_EQ(fetches, 2);
    clock.advance(milliseconds(kUpdateCheckIntervalMs));
    settle();
    EXPECT_EQ(fetches, 3);
}

TEST_F(UpdateWatchTest, ConnectAndResumeAreThrottledOnTheMonotonicClock) {
    watch->noteConnected();  // before any success: always
    settle();
    EXPECT_EQ(fetches, 1);
    // The throttle lasts 900 seconds from the last success. At 899 neither a connection nor a
    // resume fetches; the one second added further down makes a check due.
    clock.advance(seconds(899));
    watch->noteConnected();
    watch->didChangeAppLifecycleState(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(fetches, 1);
    // The wall clock set back changes nothing.
    clock.setWallMs(clock.nowMs() - 86'400'000);
    watch->noteConnected();
    settle();
    EXPECT_EQ(fetches, 1);
    clock.advance(seconds(1));
    // A check is due by now, but becoming inactive does not trigger it; only the return to active
    // does.
    watch->didChangeAppLifecycleState(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(fetches, 1);
    watch->didChangeAppLifecycleState(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(fetches, 2);
}

TEST_F(UpdateWatchTest, LaterSnoozesThisBuildOnlyAndIsStored) {
    checkAndSettle();
    run(watch->later());
    EXPECT_FALSE(watch->view().showBanner);
    EXPECT_EQ(std::get<std::int64_t>(prefs->values.at(kPrefUpdateSnoozeBuild)), 61);
    // Three days after the clock's start at noon on 10 December, stored in UTC with milliseconds.
    EXPECT_EQ(std::get<QString>(prefs->values.at(kPrefUpdateSnoozeUntil)), "2026-12-13T12:00:00.000Z");
    clock.advance(seconds(1000));
    checkAndSettle();
    EXPECT_FALSE(watch->view().showBanner) << "snoozed across checks";
    // The stored snooze names build 61, so it does not match 62 and the banner returns although
    // the three days are not over.
    next = watchedRelease(62);
    next->releasedAt = "2026-12-05T10:00:00Z";
    checkAndSettle();
    EXPECT_TRUE(watch->view().showBanner) << "another build is announced at once";
}

TEST_F(UpdateWatchTest, LaterOnAMandatoryOfferDoesNothing) {
    // The minimum of 60 is above the installed 59, so the offer is mandatory and shows the gate.
    // Snoozing must neither hide it nor store a build.
    next = watchedRelease(61, 60);
    checkAndSettle();
    run(watch->later());
    EXPECT_TRUE(watch->view().showGate);
    EXPECT_TRUE(prefs->values.empty() || !prefs->values.count(kPrefUpdateSnoozeBuild));
}

TEST(ReadSnoozeEnd, FractionsAndAClockThatWasWrong) {
    const QDateTime now = QDateTime::fromString("2026-12-10T12:00:00Z", Qt::ISODate);
    EXPECT_EQ(readSnoozeEnd(QString("2026-12-11T12:00:00.250Z"), now), now.addSecs(86400).addMSecs(250));
    // Digits beyond milliseconds are cut off: .250123 gives 250 ms.
    EXPECT_EQ(readSnoozeEnd(QString("2026-12-11T12:00:00.250123Z"), now), now.addSecs(86400).addMSecs(250));
    // An end exactly 259200 seconds ahead, one full snooze, is still valid; one millisecond more
    // is rejected. An end written while the clock ran far ahead therefore cannot hide the banner
    // for years.
    EXPECT_EQ(readSnoozeEnd(QString("2026-12-13T12:00:00.000Z"), now), now.addSecs(259200));
    EXPECT_EQ(readSnoozeEnd(QString("2026-12-13T12:00:00.001Z"), now), std::nullopt) << "beyond one snooze";
    EXPECT_EQ(readSnoozeEnd(QString("2030-01-01T00:00:00.000Z"), now), std::nullopt);
    EXPECT_EQ(readSnoozeEnd(QString("soon"), now), std::nullopt);
    EXPECT_EQ(readSnoozeEnd(std::nullopt, now), std::nullopt);
}

TEST_F(UpdateWatchTest, FarFutureSnoozeIsIgnored) {
    // The build matches the offer, so only the end, more than three days ahead, can be the reason
    // for the banner to show.
    prefs->values[kPrefUpdateSnoozeBuild] = std::int64_t{61};
    prefs->values[kPrefUpdateSnoozeUntil] = QString("2030-01-01T00:00:00.000Z");
    checkAndSettle();
    EXPECT_TRUE(watch->view().showBanner);
}

TEST_F(UpdateWatchTest, DismissedGateStaysHiddenForThatBuildUnlessSecurity) {
    next = watchedRelease(61, 60);
    checkAndSettle();
    EXPECT_TRUE(watch->view().showGate);
    // A mandatory offer shows the gate but leaves connections alone; only the security release at
    // the end of this test blocks them.
    EXPECT_FALSE(watch->blocksConnection());
    watch->dismissGate();
    EXPECT_FALSE(watch->view().showGate);
    clock.advance(seconds(1000));
    checkAndSettle();
    EXPECT_FALSE(watch->view().showGate) << "same build";
    // The dismissal belongs to build 61, so a mandatory build 62 shows the gate again.
    next = watchedRelease(62, 60);
    checkAndSettle();
    EXPECT_TRUE(watch->view().showGate) << "another mandatory build";

    next = watchedRelease(63, 60, true);
    checkAndSettle();
    // For a security release dismissing changes nothing: the gate stays and so does the block.
    watch->dismissGate();
    EXPECT_TRUE(watch->view().showGate);
    EXPECT_TRUE(watch->blocksConnection());
}

TEST_F(UpdateWatchTest, InstallRunsOnceAndReportsItsOutcome) {
    checkAndSettle();
    pendingInstall = std::make_unique<Completer<std::optional<UpdateProblem>>>();
    auto first = SharedFuture<>::fromTask(watch->beginInstall());
    // True before any event is pumped, so a second call in the same turn already finds the install
    // running and returns without starting another.
    EXPECT_TRUE(watch->view().busy);
    auto second = SharedFuture<>::fromTask(watch->beginInstall());
    EXPECT_TRUE(second.isReady());
    // Ends at once without a fetch, rather than waiting for the install.
    auto during = watch->checkNow();
    settle();
    EXPECT_TRUE(during.isReady());
    EXPECT_EQ(fetches, 1) << "no check while installing";
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(installedSeen, 59);
    EXPECT_EQ(installedOffer.build, 61);
    pendingInstall->complete(UpdateProblem::manualInstall);
    settle();
    EXPECT_TRUE(first.isReady());
    EXPECT_FALSE(watch->view().busy);
    EXPECT_EQ(watch->view().problem, UpdateProblem::manualInstall);

    // The problem stays through a check that still offers the release, and goes with one that does not.
    clock.advance(seconds(1000));
    checkAndSettle();
    EXPECT_EQ(watch->view().problem, UpdateProblem::manualInstall);
    // Without the completer the install returns the empty installResult, a success, which sets
    // ready and clears the old problem.
    pendingInstall.reset();
    run(watch->beginInstall());
    EXPECT_TRUE(watch->view().ready);
    EXPECT_EQ(watch->view().problem, std::nullopt);
    // Build 59 equals the installed one and the minimum of 40 is met, so the offer disappears.
    next = watchedRelease(59);
    checkAndSettle();
    EXPECT_FALSE(watch->view().offer);
}

TEST_F(UpdateWatchTest, AnInstallThatThrowsEndsAsFailed) {
    checkAndSettle();
    installThrows = true;
    run(watch->beginInstall());
    EXPECT_FALSE(watch->view().busy);
    EXPECT_EQ(watch->view().problem, UpdateProblem::failed);
}

TEST_F(UpdateWatchTest, NoInstallWhileACheckIsInFlight) {
    checkAndSettle();
    pendingFetch = std::make_unique<Completer<Fetched>>();
    auto f = watch->checkNow();
    // The fetch has not started yet, but the requested check is enough to refuse the install.
    run(watch->beginInstall());  // requested in the same turn as the check
    settle();
    run(watch->beginInstall());  // while the check runs
    EXPECT_EQ(installs, 0);
    // Lets the check finish before the fixture is torn down.
    pendingFetch->complete(Fetched{next});
    settle();
    EXPECT_TRUE(f.isReady());
}

TEST_F(UpdateWatchTest, TheControllerGateFollowsTheWatcher) {
    UpdateWatchGate gate(*watch);
    int changes = 0;
    auto handle = gate.listen([&] { ++changes; });
    next = watchedRelease(61, 60, true);
    gate.noteConnected();
    settle();
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(gate.blocksConnection());
    handle.cancel();
    const int before = changes;
    // The offer is a security release, so this leaves the gate up. The check that follows
    // publishes views again, and none of them may reach the cancelled listener.
    watch->dismissGate();
    clock.advance(seconds(1000));
    watch->checkNow();
    settle();
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace qorv
