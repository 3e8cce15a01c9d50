#pragma once
// When to ask the core to re-measure its outbound paths: only for a selected path that had a
// delay and lost it, and then at most once every 10 s while it stays silent.
#include <cstdint>
#include <optional>

namespace qorv {

inline constexpr std::int64_t kPathRecheckIntervalMs = 10'000;

// Times are monotonic milliseconds. False unless the path was seen alive since the last network
// change; true when no recheck was sent yet, or from 10 s after the last one on.
bool shouldRecheckPaths(std::optional<std::int64_t> lastRecheckMs, std::int64_t nowMs, bool seenAlive);

}  // namespace qorv
