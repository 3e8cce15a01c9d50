/*
 * Maps a thrown failure to the message shown for it, and compares links by values derived from
 * them, the owner or the identity, not by their text. A link whose derivation throws a
 * SubscriptionError counts as no match.
 */
#include "app/connection/controller/controller_rules.h"

#include "app/connection/core_client/core_error.h"
#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/records/subscription_error.h"

namespace qorv {

ControllerMessage errorMessageOf(std::exception_ptr error) {
    if (!error) return {MessageKey::errorCore, std::nullopt};
    try {
        std::rethrow_exception(error);
    } catch (const SubscriptionError &e) {
        switch (e.problem()) {
        case SubscriptionProblem::invalidLink: return {MessageKey::manualInvalid, std::nullopt};
        case SubscriptionProblem::notProfile: return {MessageKey::errorNotProfile, std::nullopt};
        case SubscriptionProblem::revoked: return {MessageKey::errorRevoked, std::nullopt};
        case SubscriptionProblem::status: return {MessageKey::errorStatus, e.statusCode().value_or(0)};
        case SubscriptionProblem::network: return {MessageKey::errorNetwork, std::nullopt};
        }
    } catch (const CoreError &e) {
        if (e.code() == u"VPN_DENIED") return {MessageKey::permissionDenied, std::nullopt};
    } catch (...) {
    }
    // Reached by a CoreError with another code, by exceptions of other types and by a problem
    // value outside the switch.
    return {MessageKey::errorCore, std::nullopt};
}

bool revokedFor(const std::optional<NativeRefreshState> &state, const QString &link) {
    // Without an owner a revocation cannot be tied to this link, so it counts as not revoked.
    if (!state || state->revoked != true || !state->owner) return false;
    try {
        return *state->owner == ProfileCacheRecord::ownerOf(link);
    } catch (...) {
        return false;
    }
}

bool sameIdentity(const QString &a, const QString &b, const AccessLinkSettings &settings) {
    try {
        // Even two equal texts give false when no identity can be derived, because the throw skips
        // the comparison.
        return subscriptionIdentity(a, settings) == subscriptionIdentity(b, settings);
    } catch (const SubscriptionError &) {
        return false;
    }
}

}  // namespace qorv
