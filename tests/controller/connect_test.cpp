// Connect and disconnect: attempts, the watchdog, the status events, the gate, reconnect, quit.
#include <gtest/gtest.h>

#include "app/connection/controller/home_controller.h"
#include "controller/controller_test_util.h"
#include "engine/method_channel.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;
using test::connectHome;
using test::runningFor;
using test::savedReply;
using test::storedReport;

// Drives the home controller through a harness whose core, profile source, store, update gate,
// dialogs, bridge and clock are controlled by the test. A test sets up replies, starts the
// controller, toggles or emits a core status, lets the work settle, and then reads the phase,
// stage, pending session and timers through the probe. Held calls let a status overtake a reply,
// which is how the races are built. The running-session answer must be in place before "connected"
// is emitted, because the controller compares it with its own attempt. Call counts are cumulative,
// so several tests take a baseline first.
ControllerMessage msg(MessageKey key) { return {key, std::nullopt}; }

TEST(ControllerConnect, AttemptSendsStartAndConnectedIsAcceptedOnce) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    // Loading the stored link already asks once, so the attempt's own question is measured against
    // this baseline.
    const int questions = h.core->callCount("refreshProfileState");  // the load's revocation question
    home.toggle();
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::connecting);
    EXPECT_EQ(p.stage(), ConnectStage::tunnelStatus);
    ASSERT_EQ(h.core->callCount("refreshProfileState"), questions + 1);
    ASSERT_EQ(h.core->callCount("start"), 1);
    const auto start = *h.core->lastCall("start");
    EXPECT_EQ(start.text("sessionId")->size(), 16);
    // The digest is taken over the downloaded body, which ties the start to exactly that profile.
    EXPECT_EQ(*start.text("profileSha256"), profileSha256(h.profiles->body));
    EXPECT_EQ(start.argument("refresh"), nullptr);  // the core had no refresh state
    ASSERT_EQ(h.profiles->fetchUrls.size(), 1u);
    ASSERT_TRUE(p.pending());
    // The session is marked as started once the start call was answered, which the settle above
    // allowed.
    EXPECT_TRUE(p.pending()->started());

    // Must be set before the status: on "connected" the controller asks for the running session
    // and accepts only one that fits its attempt.
    h.core->reply("runningSession", runningFor(*h.core));
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
    EXPECT_FALSE(p.stage());
    EXPECT_FALSE(p.lastFailure());
    // Accepting the connection also removes the watchdog; otherwise it would end a working tunnel
    // at 30 s.
    EXPECT_FALSE(p.timeoutTimer());
    EXPECT_EQ(h.updates->noteConnectedCalls, 1);
    ASSERT_TRUE(storedReport(h));
    EXPECT_TRUE(storedReport(h)->contains(QLatin1String("\"stage\":\"tunnelStatus\",\"outcome\":\"connected\"")));

    // A repeated "connected" is not an attempt's end and not a new connection.
    const auto epoch = p.statusEpoch();
    // Empties the call log, so that the check below shows the repeated status neither reads nor
    // writes the store.
    h.store->clearCalls();
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.statusEpoch(), epoch);
    EXPECT_EQ(h.updates->noteConnectedCalls, 1);
    EXPECT_TRUE(h.store->calls().empty());
}

TEST(ControllerConnect, ConnectedBeforeTheStartReply) {
    for (const bool replyFails : {false, true}) {
        SCOPED_TRACE(replyFails);
        ControllerHarness h;
        h.storeLink();
        auto &home = h.start();
        // Holds the reply to the start, so the core's "connected" overtakes it.
        auto held = h.core->hold("start");
        home.toggle();
        h.settle();
        ASSERT_TRUE(held->arrived());
        // This works with the reply still held because the start's arguments have already arrived
        // at the core.
        h.core->reply("runningSession", runningFor(*h.core));
        h.core->emitStatus("connected");
        h.settle();
        auto p = h.probe();
        EXPECT_EQ(p.phase(), Phase::connected);
        ASSERT_TRUE(p.pending());  // promoted by the start reply
        // A start reply that fails once "connected" was accepted changes nothing.
        if (replyFails) held->fail("CORE_ERROR", "late");
        else held->release();
        h.settle();
        EXPECT_EQ(p.phase(), Phase::connected);
        EXPECT_FALSE(p.errorMessage());
        EXPECT_FALSE(p.lastFailure());
        // Taken from the held call itself, since the session may have moved from pending to
        // applied by now.
        const QString id = QString::fromStdString(*held->arguments().member("sessionId")->getIf<std::string>());
        // Started and promoted (the pending session becomes the applied one) only with a reply.
        const bool started = (p.pending() && p.pending()->started()) || (p.applied() && p.applied()->sessionId() == id);
        EXPECT_EQ(started, !replyFails);
        EXPECT_TRUE(storedReport(h)->contains(QLatin1String("connected")));
    }
}

TEST(ControllerConnect, ConnectedOfAnotherSessionIsDropped) {
    // Another session id, or another configuration under this attempt's id.
    const std::pair<const char *, std::string> others[] = {{"sessionId", "0000000000000000"},
                                                           {"configSha256", std::string(64, 'f')}};
    // Both fields must match; a right session id with a foreign configuration digest is refused as
    // well.
    for (const auto &[field, value] : others) {
        SCOPED_TRACE(field);
        ControllerHarness h;
        h.storeLink();
        auto &home = h.start();
        home.toggle();
        h.settle();
        // Begins with the matching answer and changes one field, so that field alone explains the
        // refusal.
        auto other = runningFor(*h.core);
        other.set(field, value);
        h.core->reply("runningSession", other);
        h.core->emitStatus("connected");
        h.settle();
        auto p = h.probe();
        EXPECT_EQ(p.phase(), Phase::connecting);
        // The refused status leaves the watchdog running, so the attempt still has an end.
        EXPECT_TRUE(p.timeoutTimer() && p.timeoutTimer()->isActive());
        // Not re-checked: the watchdog ends it.
        h.advance(30s);
        EXPECT_EQ(p.phase(), Phase::idle);
        EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorConnectTimeout));
    }
}

TEST(ControllerConnect, WatchdogNoticeAtTenAndTimeoutAtThirtySeconds) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    home.toggle();
    h.settle();
    auto p = h.probe();
    // The steps add up to the limits: 5 + 4.9 = 9.9 s is not slow yet, 0.1 s more makes 10 s and
    // brings the notice, and another 20 s makes 30 s and the timeout. Had "connecting" restarted
    // the watchdog, the notice would come only at 15 s.
    h.advance(5s);
    h.core->emitStatus("connecting");  // does not restart the attempt's watchdog
    h.settle();
    h.advance(4900ms);
    EXPECT_FALSE(home.isConnectSlow());
    h.advance(100ms);
    EXPECT_TRUE(home.isConnectSlow());
    EXPECT_EQ(p.phase(), Phase::connecting);
    const int stopsBefore = h.core->callCount("stop");
    h.advance(20s);
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(home.isConnectSlow());
    EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorConnectTimeout));
    // The stage names where the attempt was stuck: the start was answered, but no "connected"
    // followed.
    EXPECT_EQ(p.lastFailure(), (ConnectFailure{ConnectFailureReason::timeout, ConnectStage::tunnelStatus}));
    // The timeout sends one stop, so the core does not go on connecting behind an idle home.
    EXPECT_EQ(h.core->callCount("stop") - stopsBefore, 1);
    EXPECT_TRUE(storedReport(h)->contains(QLatin1String("\"stage\":\"tunnelStatus\",\"outcome\":\"timeout\"")));
    EXPECT_EQ(h.clock.activeTimers(), 1);  // only the report timer
}

TEST(ControllerConnect, ConnectingStartedByTheCoreIsBoundedToo) {
    ControllerHarness h;
    h.storeLink();
    h.start();
    // There is no toggle here: the status alone moves the home to connecting and starts the
    // watchdog.
    h.core->emitStatus("connecting");
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::connecting);
    h.advance(30s);
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorConnectTimeout));
    EXPECT_EQ(h.core->callCount("stop"), 1);
}

// Which stored profiles exist when the download fails, with their ages in hours; nullopt means
// there is none of that kind.
struct FallbackCase {
    const char *name;
    std::optional<int> cachedHoursAgo;
    std::optional<int> savedHoursAgo;
    bool cachedOfOtherLink;
    const char *expected;  // "cached", "saved" or nullptr for a failure
};

TEST(ControllerConnect, NetworkFailureFallsBackToTheNewerProfile) {
    // The later fetch time wins: with cached 2 h and saved 1 h old, now - 3,600,000 ms is later
    // than now - 7,200,000 ms, so the saved one is used. Equal times go to the cached one. A
    // cached profile of another link does not count, even when it is the only one.
    const FallbackCase cases[] = {
        {"cached 2 h, saved 1 h", 2, 1, false, "saved"},
        {"cached 1 h, saved 2 h", 1, 2, false, "cached"},
        {"equal times", 1, 1, false, "cached"},
        {"only cached", 3, std::nullopt, false, "cached"},
        {"only saved", std::nullopt, 3, false, "saved"},
        {"neither", std::nullopt, std::nullopt, false, nullptr},
        {"cached of another link", 1, std::nullopt, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.storeLink();
        const QString link = ControllerHarness::link();
        const std::int64_t now = h.clock.nowMs();
        const QString cachedBody = test::FakeProfiles::validBody(QStringLiteral("cached"));
        const QString savedBody = test::FakeProfiles::validBody(QStringLiteral("saved"));
        // Set before the controller starts, because the core is asked for this state at load and
        // again by the attempt.
        if (c.savedHoursAgo) h.core->reply("refreshProfileState", savedReply(link, savedBody, now - *c.savedHoursAgo * 3'600'000, 6));
        // The download must fail for network reasons; that is the case in which a stored profile
        // may stand in.
        h.profiles->fetchFailure = std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network));
        auto &home = h.start();
        auto p = h.probe();
        // The cached profile is placed directly in the controller's memory, while the saved one
        // comes from the core's answer.
        if (c.cachedHoursAgo)
            p.cachedProfile() = DownloadedProfile(wallTimeFromMs(now - *c.cachedHoursAgo * 3'600'000), cachedBody,
                                                  c.cachedOfOtherLink ? ControllerHarness::link(1) : link, 3h);
        home.toggle();
        h.settle();
        if (!c.expected) {
            EXPECT_EQ(h.core->callCount("start"), 0);
            EXPECT_EQ(p.phase(), Phase::idle);
            EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorNetwork));
            EXPECT_EQ(p.lastFailure(),
                      (ConnectFailure{ConnectFailureReason::profileNetwork, ConnectStage::profileDownload}));
            // Nothing was started, so there is nothing to stop.
            EXPECT_EQ(h.core->callCount("stop"), 0);
            continue;
        }
        const bool saved = QLatin1String(c.expected) == QLatin1String("saved");
        ASSERT_EQ(h.core->callCount("start"), 1);
        const auto start = *h.core->lastCall("start");
        // The two bodies differ, so the digest in the start tells which profile was chosen.
        EXPECT_EQ(*start.text("profileSha256"), profileSha256(saved ? savedBody : cachedBody));
        // With a refresh state from the core the start carries the refresh metadata.
        EXPECT_EQ(start.argument("refresh") != nullptr, c.savedHoursAgo.has_value());
        ASSERT_TRUE(p.pending());
        const int hoursAgo = saved ? *c.savedHoursAgo : *c.cachedHoursAgo;
        // The original fetch time is kept. If falling back counted as a new download, an old
        // profile would look fresh.
        EXPECT_EQ(msSinceEpoch(p.pending()->profile().fetchedAt()), now - hoursAgo * 3'600'000);
        // The interval travels with its profile: 6 h from the core's reply for the saved one, 3 h
        // for the cached one.
        EXPECT_EQ(p.pending()->profile().refreshInterval(), saved ? std::chrono::milliseconds(6h) : 3h);
    }
}

TEST(ControllerConnect, FreshProfileIsUsedOnlyWhileFresh) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale);
        ControllerHarness h;
        h.storeLink();
        auto &home = h.start();
        auto p = h.probe();
        const QString body = test::FakeProfiles::validBody(QStringLiteral("fresh"));
        // With an interval of 12 h, a profile fetched 13 h ago is stale and is downloaded again,
        // while one fetched 1 h ago is used without a download.
        p.freshProfile() = DownloadedProfile(wallTimeFromMs(h.clock.nowMs() - (stale ? 13 : 1) * 3'600'000), body,
                                             ControllerHarness::link(), 12h);
        home.toggle();
        h.settle();
        EXPECT_EQ(h.profiles->fetchUrls.size(), stale ? 1u : 0u);
        EXPECT_EQ(*h.core->lastCall("start")->text("profileSha256"), profileSha256(stale ? h.profiles->body : body));
        // The attempt clears the fresh profile in both cases, so a later attempt does not pick it
        // up again.
        EXPECT_FALSE(p.freshProfile());
    }
}

TEST(ControllerConnect, StartFailures) {
    struct Case {
        const char *code;
        ConnectFailureReason reason;
    };
    // SERVICE_UNAVAILABLE has a reason of its own; the other two codes share the general one. The
    // message to the user is the same for all three.
    for (const Case c : {Case{"SERVICE_UNAVAILABLE", ConnectFailureReason::serviceUnavailable},
                         Case{"CORE_ERROR", ConnectFailureReason::exception},
                         Case{"BUSY", ConnectFailureReason::exception}}) {
        SCOPED_TRACE(c.code);
        ControllerHarness h;
        h.storeLink();
        // Fails a single call, so the second toggle below meets a working core.
        h.core->failOnce("start", c.code, "no");
        auto &home = h.start();
        home.toggle();
        h.settle();
        auto p = h.probe();
        EXPECT_EQ(p.phase(), Phase::idle);
        EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorCore));
        // The stage is still nativeStart because the call itself failed, so no tunnel status was
        // awaited.
        EXPECT_EQ(p.lastFailure(), (ConnectFailure{c.reason, ConnectStage::nativeStart}));
        EXPECT_FALSE(p.pending());
        EXPECT_FALSE(p.timeoutTimer());
        EXPECT_EQ(h.core->callCount("stop"), 0);  // the failure path sends no stop
        // The switch stays usable.
        home.toggle();
        h.settle();
        EXPECT_EQ(h.core->callCount("start"), 2);
        EXPECT_EQ(p.phase(), Phase::connecting);
        // A new attempt clears the message of the failed one.
        EXPECT_FALSE(p.errorMessage());
    }
    // A missing plug-in fails the start too; the neutral queries do not fail the attempt.
    ControllerHarness h;
    h.storeLink();
    h.core->setPluginMissing(true);
    auto &home = h.start();
    home.toggle();
    h.settle();
    EXPECT_EQ(h.probe().phase(), Phase::idle);
    EXPECT_EQ(h.probe().lastFailure(), (ConnectFailure{ConnectFailureReason::exception, ConnectStage::nativeStart}));
}

TEST(ControllerConnect, ServiceUnavailableOverridesAnEarlierFailure) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    // With the start unanswered, the core can report an error first and the call can fail
    // afterwards.
    auto held = h.core->hold("start");
    home.toggle();
    h.settle();
    auto p = h.probe();
    h.core->emitStatus("error");
    h.settle();
    // The error status arrives before the start reply, so the failure is recorded under
    // nativeStart, not tunnelStatus.
    EXPECT_EQ(p.lastFailure(), (ConnectFailure{ConnectFailureReason::nativeError, ConnectStage::nativeStart}));
    EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorCore));
    h.core->emitStatus("connecting");
    h.settle();
    held->fail("SERVICE_UNAVAILABLE", "down");
    h.settle();
    // The late reply names a more exact cause than the status did, so it replaces the recorded
    // reason, and the stored report follows.
    EXPECT_EQ(p.lastFailure(), (ConnectFailure{ConnectFailureReason::serviceUnavailable, ConnectStage::nativeStart}));
    EXPECT_TRUE(storedReport(h)->contains(QLatin1String("serviceUnavailable")));
}

TEST(ControllerConnect, StoppedStatusAfterStartEndsTheAttemptQuietly) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    home.toggle();
    h.settle();
    // The start has been answered by now, so this status is about the attempt's own tunnel and
    // ends it. It is no failure, so neither a message nor a reason is set.
    h.core->emitStatus("disconnected");
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(p.errorMessage());
    EXPECT_FALSE(p.lastFailure());
    EXPECT_EQ(p.stage(), ConnectStage::tunnelStatus);
    EXPECT_FALSE(p.pending());
}

TEST(ControllerConnect, StoppedStatusBeforeTheStartIsAnsweredIsTheTunnelFromBefore) {
    // The plug-in read "stopped" just before the start went out and delivers it after the attempt
    // prepared its session: the attempt goes on, and the tunnel that comes up is its own.
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    // Keeping the start unanswered is what marks the stopped statuses below as older than this
    // attempt.
    auto held = h.core->hold("start");
    home.toggle();
    h.settle();
    auto p = h.probe();
    ASSERT_TRUE(held->arrived());
    // Kept to compare identity later: the attempt must go on with this very session, not with a
    // new one.
    const auto session = p.pending();
    ASSERT_TRUE(session);
    // Both words for a stopped tunnel are tried one after the other, and neither may end the
    // attempt.
    for (const char *stopped : {"stopped", "disconnected"}) {
        h.core->emitStatus(stopped);
        h.settle();
        EXPECT_EQ(p.phase(), Phase::connecting) << stopped;
        EXPECT_EQ(p.pending(), session) << stopped;
        EXPECT_TRUE(p.timeoutTimer() && p.timeoutTimer()->isActive()) << "still bounded by the watchdog";
    }
    held->release();
    h.core->reply("runningSession", runningFor(*h.core));
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
    // An applied session with the attempt's own id shows that the pending one was promoted.
    ASSERT_TRUE(p.applied()) << "promoted as this attempt's session, not taken as someone else's";
    EXPECT_EQ(p.applied()->sessionId(), session->sessionId());
    EXPECT_EQ(h.profiles->fetchUrls.size(), 1u) << "the profile is not downloaded a second time";
}

TEST(ControllerConnect, CancelThenConnectQuicklyEndsConnected) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    home.toggle();
    h.settle();
    home.toggle();  // cancel: stop sent
    h.settle();
    // Cancelling an attempt goes to idle at once, without waiting for "disconnected"; ending an
    // established connection passes through disconnecting first.
    EXPECT_EQ(h.probe().phase(), Phase::idle);
    EXPECT_EQ(h.core->callCount("stop"), 1);
    // Keeps the second attempt in its download, so the first one's "disconnected" arrives before a
    // new start was sent.
    auto fetch = h.profiles->holdFetch();
    home.toggle();  // connect again while the old stop's status is still to come
    h.settle();
    // This status belongs to the cancelled tunnel. Taking it for the new attempt's would end that
    // attempt before its start.
    h.core->emitStatus("disconnected");
    h.settle();
    fetch->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::connecting);
    ASSERT_EQ(h.core->callCount("start"), 2);
    // Set again after the second start, since the answer must fit the session of that attempt.
    h.core->reply("runningSession", runningFor(*h.core));
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
}

TEST(ControllerConnect, ToggleGuards) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    auto p = h.probe();
    // Stands for a link change in progress; while it is set, the toggle does nothing at all, not
    // even ask the core for its state.
    p.identityBusy() = true;
    home.toggle();
    h.settle();
    EXPECT_EQ(h.core->callCount("refreshProfileState"), 1);  // the start-up's revocation question only
    EXPECT_EQ(p.phase(), Phase::idle);
    p.identityBusy() = false;

    // Connecting: the toggle cancels and stops.
    home.toggle();
    h.settle();
    home.toggle();
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_TRUE(p.stopRequested());
    // The stop counts as settled once its call was answered; no "disconnected" status was emitted
    // here.
    EXPECT_TRUE(p.stopSettled());
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(h.core->callCount("stop"), 1);
}

TEST(ControllerConnect, NeitherSwitchNorTrayActsWhileALinkChangeRuns) {
    // A replace held while the core forgets the old link, from a connected and from an idle home: the switch
    // and the tray's toggle must neither stop nor start the tunnel meanwhile.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "idle");
        ControllerHarness h;
        h.storeLink();
        auto &home = h.start();
        if (connected) connectHome(h);
        const Phase before = home.currentPhase();
        ASSERT_EQ(before, connected ? Phase::connected : Phase::idle);
        // A connected home has already used one start, so the checks below compare with the counts
        // at this point.
        const int starts = h.core->callCount("start");
        const int stops = h.core->callCount("stop");

        // Holding this call keeps the link change open for as long as the test needs it.
        auto forget = h.core->hold("forget");
        home.importLink(ControllerHarness::link(1));
        h.settle();
        ASSERT_TRUE(home.isIdentityBusy());
        home.toggle();
        h.settle();
        // The tray reaches the controller through the bridge, not through home.toggle(), so this
        // path needs the guard as well.
        h.bridge->emitAction("toggleConnection");
        h.settle();
        EXPECT_EQ(h.core->callCount("start"), starts);
        EXPECT_EQ(h.core->callCount("stop"), stops);
        EXPECT_EQ(home.currentPhase(), before);
        // Lets the link change finish; only then is the busy mark gone and the new link stored.
        forget->release();
        h.settle();
        EXPECT_FALSE(home.isIdentityBusy());
        EXPECT_EQ(home.storedLink(), ControllerHarness::link(1));
    }
}

TEST(ControllerConnect, StopGuardsAfterAUserDisconnect) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    // An unanswered stop keeps the guards active, so the statuses below arrive before it has
    // settled.
    auto stop = h.core->hold("stop");
    h.home().toggle();
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    EXPECT_TRUE(p.stopRequested());
    EXPECT_FALSE(p.pending());
    // A late "connected" is answered with another stop.
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    EXPECT_EQ(h.core->callCount("stop"), 2);
    // "connecting" is ignored until the stop has settled.
    h.core->emitStatus("connecting");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    stop->release();
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_TRUE(p.stopSettled());
    // After it settled, the core's own restart is followed again.
    h.core->emitStatus("connecting");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connecting);
    // Following the core again also drops the stop request; if it stayed set, the next "connected"
    // would be answered with a stop.
    EXPECT_FALSE(p.stopRequested());
}

TEST(ControllerConnect, FailedUserStopReturnsToConnected) {
    ControllerHarness h;
    connectHome(h);
    // Only the first stop fails. The tunnel is then still up, so the home must show connected
    // again rather than wait for a status that will not come.
    h.core->failOnce("stop", "CORE_ERROR", "no");
    h.home().toggle();
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::connected);
    // Must be cleared along with the phase, otherwise later statuses would be judged as if a stop
    // were under way.
    EXPECT_FALSE(p.stopRequested());
    ASSERT_EQ(h.dialogs->toasts.size(), 1u);
    EXPECT_EQ(h.dialogs->toasts[0], msg(MessageKey::errorCore));
    // The switch is usable: the next toggle stops again.
    h.home().toggle();
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    EXPECT_EQ(h.core->callCount("stop"), 2);
}

TEST(ControllerConnect, UpdateGateWhileConnected) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    // Closing the gate on a live connection stops the tunnel without any action of the user.
    h.updates->setBlocks(true);
    h.settle();
    EXPECT_EQ(h.core->callCount("stop"), 1);
    // The last gate value is remembered, so a notification without a change can be told from a
    // real one.
    EXPECT_TRUE(p.lastBlocksConnection());
    h.updates->notify();  // no change: no second stop
    h.settle();
    EXPECT_EQ(h.core->callCount("stop"), 1);
    EXPECT_EQ(p.phase(), Phase::connected);  // the phase follows the core's status
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    // While the gate is closed, each of these statuses is answered with a stop: 1 from before + 3
    // here = 4.
    for (const char *status : {"connected", "connecting", "connected"}) {
        h.core->emitStatus(status);
        h.settle();
        EXPECT_NE(p.phase(), Phase::connected);
    }
    EXPECT_EQ(h.core->callCount("stop"), 4);
    // The toggle cannot connect behind the gate.
    h.core->emitStatus("disconnected");
    h.settle();
    h.home().toggle();
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    // The single start is the one that made the first connection.
    EXPECT_EQ(h.core->callCount("start"), 1);
}

TEST(ControllerConnect, UpdateGateDuringAnAttemptReturnsToIdle) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    // Keeps the attempt in its download, so the gate closes before anything was sent to the core.
    auto fetch = h.profiles->holdFetch();
    home.toggle();
    h.settle();
    h.updates->setBlocks(true);
    h.settle();
    auto p = h.probe();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(p.errorMessage());
    EXPECT_FALSE(p.timeoutTimer());
    // The download ends after the attempt is gone. Its result must be dropped, or a tunnel would
    // start behind the closed gate.
    fetch->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    EXPECT_EQ(h.core->callCount("start"), 0);
    EXPECT_EQ(p.phase(), Phase::idle);
}

TEST(ControllerConnect, ReconnectRestartsWithTheFreshProfile) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    const QString body = test::FakeProfiles::validBody(QStringLiteral("new"));
    // Fetched just now with an interval of 12 h, so the restart may use it without a download.
    p.freshProfile() = DownloadedProfile(wallTimeFromMs(h.clock.nowMs()), body, ControllerHarness::link(), 12h);
    // Runs the reconnect in the background, because it has to wait for statuses the test emits
    // later.
    spawn(p._reconnect());
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    EXPECT_TRUE(p.reconnecting());
    EXPECT_EQ(h.core->callCount("stop"), 1);
    // The old tunnel's "connected" before the stop arrives is ignored.
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::disconnecting);
    // Only this status lets the second start go out, so the old tunnel is down before the new one
    // is asked for.
    h.core->emitStatus("disconnected");
    h.settle();
    // The one download is from the first connection.
    EXPECT_EQ(h.profiles->fetchUrls.size(), 1u);  // no second download
    ASSERT_EQ(h.core->callCount("start"), 2);
    EXPECT_EQ(*h.core->lastCall("start")->text("profileSha256"), profileSha256(body));
    EXPECT_EQ(p.phase(), Phase::connecting);
    // The mark stays set through the new attempt and is cleared when the new tunnel is accepted.
    EXPECT_TRUE(p.reconnecting());
    // The second start has its own session, so the answer for the first one would be refused.
    h.core->reply("runningSession", runningFor(*h.core));
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
    EXPECT_FALSE(p.reconnecting());
}

TEST(ControllerConnect, ToggleCancelsAReconnect) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    spawn(p._reconnect());
    h.settle();
    // During a reconnect the toggle means cancel: it drops the planned restart and goes to idle at
    // once.
    h.home().toggle();
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_FALSE(p.reconnecting());
    EXPECT_FALSE(p.reconnectPending());
    // This is the status that would have set off the restart; the start count below stays at the
    // first connection's.
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(h.core->callCount("start"), 1);
}

TEST(ControllerConnect, RefusedRestartClearsReconnecting) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    spawn(p._reconnect());
    h.settle();
    // Set between the stop and its status, so the restart is refused by the same guard as a
    // toggle.
    p.identityBusy() = true;
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    // No attempt follows that could clear the mark, so the refusal itself has to do it.
    EXPECT_FALSE(p.reconnecting());
    EXPECT_EQ(h.core->callCount("start"), 1);
}

TEST(ControllerConnect, ConnectedDuringAReconnectClearsThePendingRestart) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    spawn(p._reconnect());
    h.settle();
    // A "connecting" before "connected" marks a tunnel the core brought up itself. A lone
    // "connected" during a reconnect is the old tunnel's and is ignored.
    h.core->emitStatus("connecting");
    h.settle();
    h.core->emitStatus("connected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
    EXPECT_FALSE(p.reconnectPending());
    EXPECT_FALSE(p.reconnecting());
    // A restart left pending would show up here, as the user's own disconnect would then bring the
    // tunnel up again.
    h.home().toggle();
    h.settle();
    h.core->emitStatus("disconnected");
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    EXPECT_EQ(h.core->callCount("start"), 1);  // Disconnect does not restart
}

TEST(ControllerConnect, FailedReconnectStopReturnsToConnected) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    // The stop fails, so the old tunnel is still running; the reconnect is given up and the home
    // shows connected again.
    h.core->failOnce("stop", "CORE_ERROR");
    spawn(p._reconnect());
    h.settle();
    EXPECT_EQ(p.phase(), Phase::connected);
    EXPECT_FALSE(p.reconnecting());
    EXPECT_FALSE(p.reconnectPending());
}

TEST(ControllerConnect, RevocationOnlyByTheCoresAnswer) {
    ControllerHarness h;
    connectHome(h);
    // Baseline, since the load and the first attempt have asked already.
    const int before = h.core->callCount("refreshProfileState");
    // Not revoked for this owner: only the phase moves to idle.
    h.core->reply("refreshProfileState",
                  engine::EncodableMap{{"revoked", true}, {"owner", "someone-else"}});
    h.core->emitStatus("revoked");
    h.settle();
    EXPECT_EQ(h.probe().phase(), Phase::idle);
    EXPECT_EQ(h.core->callCount("refreshProfileState"), before + 1);
    EXPECT_FALSE(h.probe().errorMessage());
}

TEST(ControllerConnect, CoreFaultsOfTheQueriesDoNotBlockConnecting) {
    // The refresh state and the running session answer none on any platform error or a missing
    // plug-in: the attempt downloads and "connected" is accepted.
    for (const char *method : {"refreshProfileState", "runningSession"}) {
        for (const char *code : {"SERVICE_UNAVAILABLE", "CORE_ERROR", "BUSY", ""}) {
            SCOPED_TRACE(std::string(method) + " " + code);
            ControllerHarness h;
            h.storeLink();
            // Unlike failOnce, this fault stays for every call, so it also meets the question
            // asked at load. An empty code selects the missing plug-in instead.
            if (*code) h.core->fail(method, code, "no");
            else h.core->missingPlugin(method);
            auto &home = h.start();
            home.toggle();
            h.settle();
            ASSERT_EQ(h.core->callCount("start"), 1);
            EXPECT_EQ(h.core->lastCall("start")->argument("refresh"), nullptr);
            // An unanswered running-session question does not block the connection, whereas an
            // answer that names another session does.
            h.core->emitStatus("connected");
            h.settle();
            EXPECT_EQ(home.currentPhase(), Phase::connected);
            EXPECT_FALSE(home.currentError());
        }
    }
}

TEST(ControllerQuit, Quit) {
    {  // idle: no stop
        ControllerHarness h;
        h.storeLink();
        h.start();
        h.bridge->emitAction("quitApp");
        h.settle();
        EXPECT_EQ(h.core->callCount("stop"), 0);
        EXPECT_EQ(h.bridge->quitCalls, 1);
    }
    {  // connected: the quit request waits for the stop
        ControllerHarness h;
        connectHome(h);
        auto stop = h.core->hold("stop");
        h.bridge->emitAction("quitApp");
        // Emitted before the first request has run its course; the count of one stop below shows
        // that the two are not handled twice.
        h.bridge->emitAction("quitApp");  // a second request while quitting
        h.settle();
        EXPECT_EQ(h.core->callCount("stop"), 1);
        // The program must not end while the stop is unanswered, or the tunnel could outlive it.
        EXPECT_EQ(h.bridge->quitCalls, 0);
        stop->release();
        h.settle();
        EXPECT_EQ(h.bridge->quitCalls, 1);
        EXPECT_FALSE(h.probe().quitting());
    }
    {  // a failing stop: toast, the program stays, quit can be tried again
        ControllerHarness h;
        connectHome(h);
        // Fails one stop only, so the second quit below can go through.
        h.core->failOnce("stop", "CORE_ERROR");
        h.bridge->emitAction("quitApp");
        h.settle();
        EXPECT_EQ(h.bridge->quitCalls, 0);
        ASSERT_EQ(h.dialogs->toasts.size(), 1u);
        EXPECT_EQ(h.dialogs->toasts[0], msg(MessageKey::errorCore));
        // Must be cleared after a failure, otherwise the next quit request would be ignored as a
        // repeat.
        EXPECT_FALSE(h.probe().quitting());
        h.bridge->emitAction("quitApp");
        h.settle();
        EXPECT_EQ(h.bridge->quitCalls, 1);
    }
    {  // a failing quit request
        ControllerHarness h;
        h.storeLink();
        h.start();
        // The stop is not involved here: the home is idle and the request to the bridge is what
        // fails.
        h.bridge->quitFailure = std::make_exception_ptr(std::runtime_error("no"));
        h.bridge->emitAction("quitApp");
        h.settle();
        EXPECT_EQ(h.dialogs->toasts.size(), 1u);
        EXPECT_FALSE(h.probe().quitting());
    }
}

TEST(ControllerQuit, QuitCancelsAnAttemptInFlight) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    auto fetch = h.profiles->holdFetch();
    // Holds the quit request itself, so the state between the stop and the runner's answer can be
    // looked at.
    auto quit = h.bridge->holdQuit();
    home.toggle();
    h.settle();
    h.bridge->emitAction("quitApp");
    h.settle();
    // An attempt in flight is stopped even though no start was sent yet; an idle home quits
    // without a stop.
    EXPECT_EQ(h.core->callCount("stop"), 1);
    auto p = h.probe();
    EXPECT_FALSE(p.pending());
    EXPECT_FALSE(p.timeoutTimer());
    // The late profile finds its attempt cancelled, so no start may follow while the program is
    // closing.
    fetch->complete(ProfileResponse{h.profiles->body, 12h});
    h.settle();
    EXPECT_EQ(h.core->callCount("start"), 0);
    // The runner refuses to quit: the switch is usable again.
    quit->fail(std::make_exception_ptr(std::runtime_error("no")));
    h.settle();
    EXPECT_EQ(p.phase(), Phase::idle);
    home.toggle();
    h.settle();
    // This is the first start of the test; the cancelled attempt did not get that far.
    EXPECT_EQ(h.core->callCount("start"), 1);
}


TEST(ControllerConnect, TheUpdateGateEndsAReconnect) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    // Keeps the reconnect waiting for its stop, so the gate closes in the middle of it.
    auto held = h.core->hold("stop");
    spawn(p._reconnect());
    h.settle();
    ASSERT_TRUE(p.reconnecting());
    // Both marks must go: with the restart still pending, the next "disconnected" would try to
    // connect again.
    h.updates->setBlocks(true);
    h.settle();
    EXPECT_FALSE(p.reconnecting());
    EXPECT_FALSE(p.reconnectPending());
    // Lets the waiting reconnect finish before the harness is destroyed.
    held->release();
    h.settle();
}

// The revocation check of a "revoked" status belongs to the attempt it saw: once a new attempt
// began, its answer is not acted on.
TEST(ControllerConnect, ARevocationCheckOfAnOlderAttemptIsDropped) {
    ControllerHarness h;
    connectHome(h);
    auto p = h.probe();
    // Holds the check open, so the attempt number can change before the answer comes.
    auto state = h.core->hold("refreshProfileState");
    h.core->emitStatus("revoked");
    h.settle();
    ASSERT_TRUE(state->arrived());
    // Raised by hand instead of running a whole attempt; the check compares this number with the
    // one it began with.
    ++p.connectEpoch();  // a new attempt began meanwhile
    // Revoked and owned by the stored link: this would count as a real revocation if the attempt
    // were still the same.
    state->release(engine::EncodableMap{{"revoked", true},
                                        {"owner", test::utf8(ProfileCacheRecord::ownerOf(ControllerHarness::link()))}});
    h.settle();
    // Acting on the old answer would make the core forget the profile the new attempt relies on.
    EXPECT_EQ(h.core->callCount("forget"), 0);
    EXPECT_NE(p.errorMessage(), msg(MessageKey::errorRevoked));
}

}  // namespace
}  // namespace qorv
