/*
 * Builds a link's storage keys from a hash of its identity, so they do not spell out the link; as
 * both share one digest, only the prefixes keep queue and replies apart.
 */
#include "app/connection/records/storage_keys.h"

#include "base/digest.h"

namespace qorv {

QString supportQueueStorageKey(const QString &accessLink, const AccessLinkSettings &settings) {
    return QStringLiteral("support_queue_v2_") +
           QString::fromLatin1(sha256Hex(subscriptionIdentity(accessLink, settings)));
}

QString supportReplyStorageKey(const QString &accessLink, const AccessLinkSettings &settings) {
    return QStringLiteral("support_replies_v1_") +
           QString::fromLatin1(sha256Hex(subscriptionIdentity(accessLink, settings)));
}

}  // namespace qorv
