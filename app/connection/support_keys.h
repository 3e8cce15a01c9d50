#pragma once
// Secure-store keys of a link's support data. They are derived from the link's identity, so
// every form of the same link finds the same records; the connection report is stored next to
// the support queue.
#include <QString>

#include "app/connection/access_link.h"

namespace qorv {

// "support_queue_v2_" + SHA-256 (lowercase hex) of the link's identity.
// Throws SubscriptionError(invalidLink).
QString supportQueueStorageKey(const QString &accessLink,
                               const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// "support_replies_v1_" + the same digest: the link's reply journal.
// Throws SubscriptionError(invalidLink).
QString supportReplyStorageKey(const QString &accessLink,
                               const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

}  // namespace qorv
