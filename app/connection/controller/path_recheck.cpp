/*
 * Decides from the caller's clock reading whether another path recheck is due, keeping no state
 * itself.
 */
#include "app/connection/controller/path_recheck.h"

namespace qorv {

bool shouldRecheckPaths(std::optional<std::int64_t> lastRecheckMs, std::int64_t nowMs, bool seenAlive) {
    if (!seenAlive) return false;
    if (!lastRecheckMs) return true;
    return nowMs - *lastRecheckMs >= kPathRecheckIntervalMs;
}

}  // namespace qorv
