// Link changes that fail part-way: a revocation or an import whose step fails while an attempt
// runs, a forget the service refuses, a store that refuses a delete. Whatever fails, the page
// ends in a state the user can act on and the failure is shown.
#include <functional>
#include <string>

#include "app/connection/records/storage_keys.h"
#include "controller_sessions/session_fixture.h"

namespace qorv::test {
namespace {

const QString kCountryKey = QStringLiteral("preferred_country");

bool timerRuns(const std::unique_ptr<Timer> &timer) { return timer && timer->isActive(); }

EncodableMap revokedAnswer(const QString &link) {
    return EncodableMap{{"revoked", true}, {"owner", utf8(ProfileCacheRecord::ownerOf(link))}};
}

class IdentityFailures : public SessionFixture {};

// The core's answer at the start of an attempt says revoked, and the revocation step fails in
// the cache clearing or in the core's forget: the attempt ends as a failed one with the error's
// text (not the revoked one) instead of staying "connecting" with nothing to end it.
TEST(IdentityFailureCases, AFailingRevocationStepEndsTheAttemptThroughTheFailurePath) {
    struct Case {
        const char *name;
        std::function<void(ControllerHarness &)> inject;
    };
    const Case cases[] = {
        {"forget refused", [](ControllerHarness &h) { h.core->fail("forget", "CORE_ERROR", "no"); }},
        {"cache delete fails",
         [](ControllerHarness &h) { h.store->failOn(kCacheKey, StoreOps::remove, nullptr, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.storeLink();
        h.start();
        h.core->reply("refreshProfileState", revokedAnswer(ControllerHarness::link()));
        c.inject(h);
        h.home().toggle();
        h.settle();
        auto p = h.probe();
        EXPECT_EQ(p.phase(), Phase::idle);
        EXPECT_EQ(p.errorMessage(), msg(MessageKey::errorCore));
        EXPECT_TRUE(p.lastFailure());
        EXPECT_FALSE(p.identityBusy());
        EXPECT_EQ(p.subscription(), ControllerHarness::link());
        EXPECT_EQ(h.core->callCount("start"), 0);
    }
}

// A replace confirmed while an attempt waits for its "start", and the cache clearing fails: the
// import is refused with a toast and the attempt it cancelled ends too.
TEST_F(IdentityFailures, AnImportWhoseCacheClearingFailsWhileConnectingEndsTheAttempt) {
    h.storeLink();
    h.start();
    auto held = h.core->hold("start");
    h.home().toggle();
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connecting);
    ASSERT_TRUE(held->arrived());
    h.store->failOn(kCacheKey, StoreOps::remove, nullptr, 1);
    auto importing = begin(p()._import(link(1)));
    h.settle();
    ASSERT_TRUE(importing.isReady());
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::errorCore));
    EXPECT_EQ(p().subscription(), link());
    EXPECT_NE(p().phase(), Phase::connecting);
    EXPECT_FALSE(p().identityBusy());
    held->release();
    h.settle();
    EXPECT_NE(p().phase(), Phase::connecting);
}

// A forget the service refuses changed nothing, so nothing of the page changes either: the
// identity (and with it the views' keys), the stage of a running attempt and the last failure.
TEST_F(IdentityFailures, ARefusedForgetLeavesIdentityStageAndLastFailure) {
    h.storeLink();
    h.start();
    h.core->failOnce("start", "CORE_ERROR", "no");
    h.home().toggle();
    h.settle();
    ASSERT_EQ(p().phase(), Phase::idle);
    ASSERT_TRUE(p().lastFailure());
    const ConnectFailure failure = *p().lastFailure();

    auto held = h.core->hold("start");
    h.home().toggle();
    h.settle();
    ASSERT_EQ(p().phase(), Phase::connecting);
    const std::optional<ConnectStage> stage = p().stage();
    ASSERT_TRUE(stage);
    const std::int64_t identity = p().identityEpoch();
    // The new attempt cleared the failure of the last one; bring it back to see it kept.
    p().lastFailure() = failure;

    h.core->fail("forget", "SERVICE_UNAVAILABLE", "service down");
    auto forget = begin(p()._forgetSubscription());
    h.settle();
    ASSERT_TRUE(forget.isReady());
    EXPECT_EQ(p().identityEpoch(), identity);
    EXPECT_EQ(p().stage(), stage);
    EXPECT_EQ(p().lastFailure(), failure);
    EXPECT_EQ(p().subscription(), link());
    EXPECT_TRUE(timerRuns(p().timeoutTimer()));
    held->release();
    h.settle();
}

// The former country setting cannot be deleted: the link change stays made (nothing is lost or
// half-applied), but the failure is shown instead of "Access added". (A forget shows it too; see
// AStoreFailureAtAnyStepOfAForgetLeavesNoHalfChange.)
TEST_F(IdentityFailures, AFailedCountryDeleteIsShownAfterAnImport) {
    h.start();
    h.store->failOn(kCountryKey, StoreOps::remove, nullptr, 1);
    auto importing = begin(p()._import(link(1)));
    h.settle();
    ASSERT_TRUE(importing.isReady());
    EXPECT_EQ(p().subscription(), link(1));
    EXPECT_EQ(h.store->value(kLinkKey), link(1));
    ASSERT_FALSE(h.dialogs->toasts.empty());
    EXPECT_EQ(h.dialogs->toasts.back(), msg(MessageKey::errorCore));
    for (const auto &toast : h.dialogs->toasts) EXPECT_NE(toast, msg(MessageKey::accessAdded));
    EXPECT_FALSE(p().identityBusy());
}

}  // namespace
}  // namespace qorv::test
