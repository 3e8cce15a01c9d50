// The controller's pure rules, without a controller: what a failure shows, and when the service's
// refresh state revokes a link.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/connection/controller/controller_rules.h"
#include "app/connection/core_client/core_error.h"
#include "app/connection/records/subscription_error.h"

namespace qorv {
namespace {

// Hands errorMessageOf and revokedFor hand-built inputs and compares what they return. The first
// test walks a table of exceptions. The second starts from one refresh state that does revoke the
// link, then changes one property at a time, so a failing check points at that property.
const QString kLink = QStringLiteral("https://sub.qorv.example/api/v1/sub/AbCdEfGhIjKlMnOp0123");

TEST(ControllerRules, EachFailureShowsItsMessage) {
    struct Row {
        std::exception_ptr error;
        ControllerMessage expected;
    };
    // Errors without a message of their own fall to errorCore: a std::runtime_error, a thrown int,
    // which is no std::exception, and a null exception_ptr. The null has to be caught before any
    // rethrow, because std::rethrow_exception on it is undefined behaviour.
    const Row rows[] = {
        {std::make_exception_ptr(SubscriptionError(SubscriptionProblem::invalidLink)), {MessageKey::manualInvalid, {}}},
        {std::make_exception_ptr(SubscriptionError(SubscriptionProblem::notProfile)), {MessageKey::errorNotProfile, {}}},
        {std::make_exception_ptr(SubscriptionError(SubscriptionProblem::revoked)), {MessageKey::errorRevoked, {}}},
        {std::make_exception_ptr(SubscriptionError(SubscriptionProblem::network)), {MessageKey::errorNetwork, {}}},
        {std::make_exception_ptr(SubscriptionError::withStatus(503)), {MessageKey::errorStatus, 503}},
        {std::make_exception_ptr(CoreError(QStringLiteral("VPN_DENIED"))), {MessageKey::permissionDenied, {}}},
        {std::make_exception_ptr(CoreError(QStringLiteral("CORE_ERROR"), QStringLiteral("x"))), {MessageKey::errorCore, {}}},
        {std::make_exception_ptr(CoreMissingError("start")), {MessageKey::errorCore, {}}},
        {std::make_exception_ptr(std::runtime_error("x")), {MessageKey::errorCore, {}}},
        {std::make_exception_ptr(7), {MessageKey::errorCore, {}}},
        {nullptr, {MessageKey::errorCore, {}}},
    };
    for (const Row &row : rows) EXPECT_EQ(errorMessageOf(row.error), row.expected) << name(row.expected.key);
}

TEST(ControllerRules, OnlyTheServicesStatementForThisOwnerRevokes) {
    NativeRefreshState revoked;
    revoked.revoked = true;
    revoked.owner = ProfileCacheRecord::ownerOf(kLink);
    EXPECT_TRUE(revokedFor(revoked, kLink));
    // The added query changes the text of the link but not its owner, so comparing whole strings
    // would fail here.
    EXPECT_TRUE(revokedFor(revoked, kLink + QStringLiteral("?fmt=singbox"))) << "the owner, not the spelling";

    EXPECT_FALSE(revokedFor(std::nullopt, kLink));
    NativeRefreshState other = revoked;
    other.owner = ProfileCacheRecord::ownerOf(QStringLiteral("https://sub.qorv.example/api/v1/sub/ZZZZZZZZZZZZZZZZZZZZ"));
    EXPECT_FALSE(revokedFor(other, kLink));
    NativeRefreshState noOwner = revoked;
    // A statement without an owner matches no link, although revoked is still true in it.
    noOwner.owner.reset();
    EXPECT_FALSE(revokedFor(noOwner, kLink));
    NativeRefreshState notRevoked = revoked;
    notRevoked.revoked = false;
    EXPECT_FALSE(revokedFor(notRevoked, kLink));
    // The flag is optional: unset counts like false.
    notRevoked.revoked.reset();
    EXPECT_FALSE(revokedFor(notRevoked, kLink));
    EXPECT_FALSE(revokedFor(revoked, QStringLiteral("not a link"))) << "an unreadable link is never revoked";
}

}  // namespace
}  // namespace qorv
