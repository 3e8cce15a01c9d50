#pragma once
// Adapts the downloaded sing-box profile for the local tunnel: the TUN interface as the only
// inbound, empty answers for IPv6 address queries, IPv6 rejected after the DNS hijack, the default
// interface detected, and the groups narrowed to one exit country on request. The resulting text
// is what the core starts and what the configuration digest is taken over.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>

#include "app/connection/records/subscription_error.h"
#include "base/json.h"

namespace qorv {

// A profile whose "dns" or "route" (or their "rules") has the wrong type. Deliberately not a
// SubscriptionError: a connect attempt reports it as an exception, not as an invalid profile.
class TunConfigError : public std::runtime_error {
public:
    explicit TunConfigError(const char *what) : std::runtime_error(what) {}
};

// Compact configuration text. Throws SubscriptionError(notProfile) for a text that is not a
// profile (not JSON, too deep, not an object, no "outbounds" array) and TunConfigError as above.
QString buildTunConfig(const QString &profile, const std::optional<QString> &preferredCountry = std::nullopt);
// The same on UTF-8 text.
std::string buildTunConfigUtf8(std::string_view profile, const std::optional<QString> &preferredCountry = std::nullopt);

// Upper-case two-letter country of one outbound: its "country" (or "country_code" when that is
// absent or null) when it is two ASCII letters, else what its tag says.
std::optional<QString> outboundCountry(const Json &outbound);

// The first pair of regional indicators, else the first two-letter word of the tag that is not
// a common non-country word; upper case.
std::optional<QString> countryFromTag(const QString &tag);
std::optional<QString> countryFromTagUtf8(std::string_view tag);

// Two regional indicator symbols for a two-letter code.
QString flagOf(const QString &code);

// Outbound groups that carry the account's private networks; never narrowed.
bool isNetworkGroupTag(std::string_view tag);

}  // namespace qorv
