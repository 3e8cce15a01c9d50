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

}  // namespace qorv
