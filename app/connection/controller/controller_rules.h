#pragma once
// The controller's pure rules: what a failure shows, and when the service's refresh state says
// that a link was revoked. No state, no I/O.
#include <optional>

#include <QString>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/core_client/core_readers.h"

namespace qorv {

// The service states that this link's owner was revoked: "revoked" true and "owner" the link's
// owner. The status text alone never does; an unreadable link is never revoked.
bool revokedFor(const std::optional<NativeRefreshState> &state, const QString &link);

// Both links name one identity. A link that has no identity any more is another link.
bool sameIdentity(const QString &a, const QString &b, const AccessLinkSettings &settings);

// The core's status of a running tunnel.
inline const QString kConnected = QStringLiteral("connected");
// The session id of an applied session for which nobody knows the real one.
inline const QString kAttachedSession = QStringLiteral("attached");

}  // namespace qorv
