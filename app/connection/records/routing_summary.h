#pragma once
// How the running profile routes traffic, for the details list. Read from the raw profile as
// downloaded; only the two shapes the service produces are recognised.
#include <optional>

#include <QString>

#include "app/connection/records/connection_records.h"

namespace qorv {

struct ProfileRoutingSummary {
    ProfileRoutingMode mode;
    // Some route rule sends listed addresses or domains to a usable private-network group.
    bool hasNetworkRoutes;

    // None for malformed text and for any other shape. Never throws.
    static std::optional<ProfileRoutingSummary> fromProfile(const QString &rawProfile);

    bool operator==(const ProfileRoutingSummary &) const = default;
};

}  // namespace qorv
