// Downloaded profiles: the builder fails only with notProfile or its own format error; a built
// configuration parses back with exactly the one TUN inbound and the added rules. The routing
// summary and the tag reader never fail on the same text.
#include <cstdint>
#include <cstdlib>

#include "app/connection/records/routing_summary.h"
#include "app/connection/records/tun_config.h"

using namespace qorv;

namespace {

// Aborts instead of throwing, so no catch clause around a caller can swallow a failed check.
void check(bool ok) {
    if (!ok) std::abort();
}

// Runs only after a successful build and checks what must hold whatever the profile contained.
void checkBuilt(const std::string &config) {
    const Json root = parseJson(config);
    check(root.is_object());
    const Json *inbounds = member(root, "inbounds");
    check(inbounds && inbounds->is_array() && inbounds->size() == 1);
    check(stringMember(inbounds->front(), "tag") == "tun-in");
    const Json *dns = member(root, "dns");
    check(dns && dns->is_object());
    const Json *dnsRules = member(*dns, "rules");
    // Only the first DNS rule is examined; the ones after it are free.
    check(dnsRules && dnsRules->is_array() && !dnsRules->empty() && stringMember(dnsRules->front(), "rcode") == "NOERROR");
    const Json *route = member(root, "route");
    check(route && route->is_object() && boolMember(*route, "auto_detect_interface") == true);
    const Json *routeRules = member(*route, "rules");
    check(routeRules && routeRules->is_array());
    // One rule with ip_version 6 anywhere in the list is enough, so its position does not matter
    // here.
    bool reject = false;
    for (const Json &rule : *routeRules) reject = reject || (intMember(rule, "ip_version") == 6);
    check(reject);
    const Json *outbounds = member(root, "outbounds");
    check(outbounds && outbounds->is_array());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Without a first byte there is no country to choose, and size - 1 below would wrap around.
    if (size == 0) return 0;
    // Covers no country, a plain code, a padded one, a lower-case one and one that is too short.
    static const std::optional<QString> countries[] = {std::nullopt, QStringLiteral("DE"), QStringLiteral(" us "),
                                                       QStringLiteral("nl"), QStringLiteral("D")};
    // The first byte picks the country and the rest is the profile: 7 gives 7 % 5 = 2, the padded
    // " us ". A single byte leaves an empty profile.
    const auto &country = countries[data[0] % 5];
    const std::string_view profile(reinterpret_cast<const char *>(data + 1), size - 1);

    try {
        checkBuilt(buildTunConfigUtf8(profile, country));
    } catch (const SubscriptionError &e) {
        check(e.problem() == SubscriptionProblem::notProfile);
    } catch (const TunConfigError &) {
    } catch (...) {
        std::abort();
    }

    // Reached whether or not the build succeeded, so text the builder refuses is still given to
    // both readers.
    try {
        (void)ProfileRoutingSummary::fromProfile(QString::fromUtf8(profile.data(), static_cast<qsizetype>(profile.size())));
        (void)countryFromTagUtf8(profile);
    } catch (...) {
        std::abort();
    }
    return 0;
}
