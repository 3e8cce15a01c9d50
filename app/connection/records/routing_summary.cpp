/*
 * Classifies a raw profile by its route section. fromProfile parses the text and summarise checks
 * the structure, then compares the final outbound and the last rule with the two known shapes.
 * Only after a shape matches are the rules searched for private-network routes, so the flag never
 * influences the mode. Every mismatch or exception ends as no summary.
 */
#include "app/connection/records/routing_summary.h"

#include "app/connection/records/tun_config.h"
#include "base/json.h"

namespace qorv {
namespace {

bool isText(const Json *value, std::string_view text) {
    return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

// A "urltest" group of that tag with at least one member; a selector does not count.
bool hasUsableGroup(const Json &outbounds, std::string_view tag) {
    for (const Json &group : outbounds) {
        if (!group.is_object() || !isText(member(group, "tag"), tag) || !isText(member(group, "type"), "urltest"))
            continue;
        // An empty group does not end the search, since a later one with the same tag may still
        // count.
        const Json *members = member(group, "outbounds");
        if (members && members->is_array() && !members->empty()) return true;
    }
    return false;
}

// Only the presence of an address or domain member is tested, not its contents. The target must
// carry a network tag and also exist as a usable group.
bool isNetworkRoute(const Json &rule, const Json &outbounds) {
    if (!isText(member(rule, "action"), "route")) return false;
    if (!member(rule, "ip_cidr") && !member(rule, "domain") && !member(rule, "domain_suffix")) return false;
    const Json *outbound = member(rule, "outbound");
    if (!outbound || !outbound->is_string()) return false;
    const auto &tag = outbound->get_ref<const std::string &>();
    return isNetworkGroupTag(tag) && hasUsableGroup(outbounds, tag);
}

// The closing rule of an allowed-only profile: exactly {"network": ["tcp","udp"] in any order,
// "action": "reject"}.
bool isRejectRest(const Json &rule) {
    // The size check rules out further conditions: with a port member, say, the rule would reject
    // only part of the traffic.
    if (rule.size() != 2 || !isText(member(rule, "action"), "reject")) return false;
    const Json *network = member(rule, "network");
    if (!network || !network->is_array() || network->size() != 2) return false;
    bool tcp = false;
    bool udp = false;
    for (const Json &entry : *network) {
        tcp = tcp || isText(&entry, "tcp");
        udp = udp || isText(&entry, "udp");
    }
    // With exactly two entries, needing both flags also refuses duplicates such as ["tcp","tcp"].
    return tcp && udp;
}

std::optional<ProfileRoutingSummary> summarise(const Json &root) {
    if (!root.is_object()) return std::nullopt;
    const Json *route = member(root, "route");
    const Json *outbounds = member(root, "outbounds");
    if (!route || !route->is_object() || !outbounds || !outbounds->is_array()) return std::nullopt;
    const Json *rules = member(*route, "rules");
    if (!rules || !rules->is_array() || rules->empty()) return std::nullopt;
    // One entry that is not an object voids the whole summary, so the helpers below can treat each
    // rule as an object.
    for (const Json &rule : *rules)
        if (!rule.is_object()) return std::nullopt;

    auto networkRoutes = [&] {
        for (const Json &rule : *rules)
            if (isNetworkRoute(rule, *outbounds)) return true;
        return false;
    };
    const Json *final = member(*route, "final");
    if (isText(final, "select") && hasUsableGroup(*outbounds, "select"))
        return ProfileRoutingSummary{ProfileRoutingMode::vpnDefault, networkRoutes()};
    // The rejection must come last, because rules are tried in order and it would cut off those
    // after it. back() relies on the check for an empty list above.
    if ((!final || final->is_null()) && isRejectRest(rules->back()))
        return ProfileRoutingSummary{ProfileRoutingMode::allowedOnly, networkRoutes()};
    return std::nullopt;
}

}  // namespace

std::optional<ProfileRoutingSummary> ProfileRoutingSummary::fromProfile(const QString &rawProfile) {
    try {
        return summarise(parseJson(rawProfile));
    } catch (...) {
        // Anything unreadable simply has no routing line.
        return std::nullopt;
    }
}

}  // namespace qorv
