#pragma once
// Every key the application keeps in its secure store. A link's support keys are derived from the
// link's identity, so every form of the same link finds the same records; the connection report is
// stored next to the support queue.
#include <QString>

#include "app/connection/records/access_link.h"

namespace qorv {

// Fixed keys (all values are text).
namespace secure_keys {
inline constexpr char kSubscription[] = "subscription";
inline constexpr char kPreferredCountry[] = "preferred_country";  // a former setting; only deleted
inline constexpr char kProfileCache[] = "profile_cache_v2";
inline constexpr char kCachedProfileBody[] = "cached_profile_body";
inline constexpr char kCachedProfileFetchedAt[] = "cached_profile_fetched_at";
inline constexpr char kCachedProfileUpdateHours[] = "cached_profile_update_hours";
inline constexpr char kCoreConfigDigest[] = "core_config_digest";
inline constexpr char kInstallId[] = "install-id";
// Appended to a link's support queue key: the stored connection outcome.
inline constexpr char kConnectionReportSuffix[] = "-windows-connection";
}  // namespace secure_keys

// "support_queue_v2_" + SHA-256 (lowercase hex) of the link's identity.
// Throws SubscriptionError(invalidLink).
QString supportQueueStorageKey(const QString &accessLink,
                               const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// "support_replies_v1_" + the same digest: the link's reply journal.
// Throws SubscriptionError(invalidLink).
QString supportReplyStorageKey(const QString &accessLink,
                               const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

}  // namespace qorv
