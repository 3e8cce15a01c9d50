/*
 * Rewrites a downloaded JSON profile into a tunnel configuration. buildTunConfig converts the text
 * to UTF-8 for buildTunConfigUtf8, which parses it, optionally narrows the outbound groups to one
 * country, replaces the inbounds, inserts its own DNS and route rules among the profile's and
 * serialises the result. Country recognition prefers an outbound's explicit member and falls back
 * to its tag, read as code points so that flags and letter codes share one matcher. A profile of
 * the wrong basic shape raises SubscriptionError(notProfile), a wrongly typed section
 * TunConfigError.
 */
#include "app/connection/records/tun_config.h"

#include <unordered_set>

#include "app/connection/records/access_link.h"

namespace qorv {
namespace {

// Never taken for a country in a tag: common two-letter words and protocol abbreviations.
constexpr std::string_view kStopWords[] = {"gw", "in", "to", "at", "is", "it", "my", "by", "on",
                                           "up", "or", "as", "be", "do", "go", "no", "so", "id",
                                           "io", "me", "tv", "ai", "ok", "vm", "wg", "ip", "db"};

// A flag emoji is a pair of regional indicator symbols, one for each letter of the country code,
// running from A to Z.
constexpr char32_t kRegionalA = 0x1F1E6;
constexpr char32_t kRegionalZ = 0x1F1FF;

bool isRegionalIndicator(char32_t c) { return c >= kRegionalA && c <= kRegionalZ; }
bool isAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isTagSeparator(char32_t c) { return c == '-' || c == '_' || isWhiteSpace(c); }
// The cast keeps only one byte, so callers must have checked isAsciiLetter first.
char asciiUpper(char32_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }
char asciiLower(char32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Code points of UTF-8 text; a malformed sequence becomes U+FFFD (the parser only hands us
// valid text, but the public entry takes anything).
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this sequence length. It exposes overlong forms: C0
        // 80 decodes to 0, which is below 0x80, and becomes U+FFFD.
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the reads of s[i + k] inside the text. Only the lead byte is replaced and decoding
        // resumes at the next one, so a cut-off E2 82 gives two U+FFFD and an ASCII letter after a
        // broken lead byte is not swallowed.
        if (i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::optional<std::string> countryFromCodePoints(const std::u32string &cps) {
    const std::size_t n = cps.size();
    // The whole text is searched for a flag before any letters are considered, so a flag wins even
    // behind a letter code. U+1F1E9 U+1F1EA lie 3 and 4 above the first symbol and give "DE".
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (isRegionalIndicator(cps[i]) && isRegionalIndicator(cps[i + 1])) {
            return std::string{static_cast<char>('A' + (cps[i] - kRegionalA)),
                               static_cast<char>('A' + (cps[i + 1] - kRegionalA))};
        }
    }
    // (?:^|[-_\s])([A-Za-z]{2})(?=[-_\s\d]|$), matches taken left to right. A match never uses
    // the letters of the one before it as its separator, so every position can be tried alone.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i > 0 && !isTagSeparator(cps[i - 1])) continue;
        if (!isAsciiLetter(cps[i]) || !isAsciiLetter(cps[i + 1])) continue;
        if (i + 2 < n && !isTagSeparator(cps[i + 2]) && !isAsciiDigit(cps[i + 2])) continue;
        const std::string lower{asciiLower(cps[i]), asciiLower(cps[i + 1])};
        bool stop = false;
        for (const std::string_view word : kStopWords) stop = stop || word == lower;
        // A stop word does not end the search. In "vpn-io-nl2", "vp" fails because a letter
        // follows, "io" is a stop word, and "nl" between a separator and a digit gives "NL".
        if (!stop) return std::string{asciiUpper(cps[i]), asciiUpper(cps[i + 1])};
    }
    return std::nullopt;
}

const Json *findMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The pointer leads into the object, and adding or removing members may invalidate it.
// buildTunConfigUtf8 therefore finishes with the outbounds before it sets the inbounds.
Json *findMember(Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isText(const Json *value, std::string_view text) {
    return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

// "country_code" is read only when "country" is absent or null. An unusable "country" leads
// straight to the tag: "Germany" with the tag "fr-1" gives "FR", whatever "country_code" holds.
std::optional<std::string> outboundCountryCode(const Json &outbound) {
    const Json *code = findMember(outbound, "country");
    if (!code || code->is_null()) code = findMember(outbound, "country_code");
    if (code && code->is_string()) {
        const QString trimmed = trimWhiteSpace(QString::fromStdString(code->get_ref<const std::string &>()));
        if (trimmed.size() == 2 && isAsciiLetter(trimmed[0].unicode()) && isAsciiLetter(trimmed[1].unicode()))
            return std::string{asciiUpper(trimmed[0].unicode()), asciiUpper(trimmed[1].unicode())};
    }
    const Json *tag = findMember(outbound, "tag");
    if (tag && tag->is_string()) return countryFromCodePoints(decodeUtf8(tag->get_ref<const std::string &>()));
    return std::nullopt;
}

// Keeps only the country's outbounds in every selector and URL-test group, except the private
// network groups; a group that would end up empty is left alone.
void narrowToCountry(Json &outbounds, const std::string &country) {
    // Tags are collected in a pass of their own because a group may list outbounds that come after
    // it. Groups are outbounds too: one tagged "de-auto" counts for DE and can stay in an outer
    // selector. Codes are upper case, so the country passed in must be as well.
    std::unordered_set<std::string> tags;
    for (const Json &outbound : outbounds) {
        if (!outbound.is_object()) continue;
        const Json *tag = findMember(outbound, "tag");
        if (!tag || !tag->is_string()) continue;
        const auto code = outboundCountryCode(outbound);
        if (code && *code == country) tags.insert(tag->get<std::string>());
    }
    // Without an outbound in that country the profile keeps its full choice instead of losing
    // every exit.
    if (tags.empty()) return;

    for (Json &group : outbounds) {
        if (!group.is_object()) continue;
        const Json *tag = findMember(group, "tag");
        if (tag && tag->is_string() && isNetworkGroupTag(tag->get_ref<const std::string &>())) continue;
        const Json *type = findMember(group, "type");
        if (!isText(type, "selector") && !isText(type, "urltest")) continue;
        Json *members = findMember(group, "outbounds");
        if (!members || !members->is_array()) continue;

        Json kept = Json::array();
        std::unordered_set<std::string> keptTags;
        for (const Json &member : *members) {
            if (member.is_string() && tags.count(member.get_ref<const std::string &>())) {
                kept.push_back(member);
                keptTags.insert(member.get<std::string>());
            }
        }
        if (kept.empty()) continue;
        // Copied before the list is moved away. The default must name a remaining member: with
        // nl-1, de-1 and de-2, country DE and default nl-1, it becomes de-1, while a default of
        // de-2 stays.
        Json first = kept.front();
        *members = std::move(kept);
        Json *def = findMember(group, "default");
        if (def && def->is_string() && !keptTags.count(def->get_ref<const std::string &>())) *def = std::move(first);
    }
}

// The tunnel has an IPv6 address although rejectIpv6Rule refuses IPv6: with automatic routing that
// traffic enters the tunnel and meets the rule.
Json tunInbound() {
    Json inbound = Json::object();
    inbound["type"] = "tun";
    inbound["tag"] = "tun-in";
    Json address = Json::array();
    address.push_back("172.19.0.1/30");
    address.push_back("fdfe:dcba:9876::1/126");
    inbound["address"] = std::move(address);
    inbound["auto_route"] = true;
    inbound["strict_route"] = true;
    inbound["stack"] = "mixed";
    return inbound;
}

// Answers IPv6 address queries with success and no records. A name error would instead tell
// clients that the name does not exist, and they might not go on to use its IPv4 address.
Json dnsAaaaRule() {
    Json rule = Json::object();
    Json types = Json::array();
    types.push_back("AAAA");
    rule["query_type"] = std::move(types);
    rule["action"] = "predefined";
    rule["rcode"] = "NOERROR";
    return rule;
}

Json rejectIpv6Rule() {
    Json rule = Json::object();
    rule["ip_version"] = 6;
    rule["action"] = "reject";
    return rule;
}

// An object member, or an empty object when absent or null.
Json takeSection(Json &root, const char *key, const char *wrongType) {
    Json *section = findMember(root, key);
    if (!section || section->is_null()) return Json::object();
    if (!section->is_object()) throw TunConfigError(wrongType);
    // Moves the content out and leaves a hollow member behind, so the caller has to assign the
    // section back under the same key. takeRules works the same way.
    return std::move(*section);
}

// An array member, or an empty array when absent or null.
Json takeRules(Json &section, const char *wrongType) {
    Json *rules = findMember(section, "rules");
    if (!rules || rules->is_null()) return Json::array();
    if (!rules->is_array()) throw TunConfigError(wrongType);
    return std::move(*rules);
}

}  // namespace

// The hyphen is part of the prefix: "networks-eu" matches, "networks2" does not. The routing
// summary uses the same test.
bool isNetworkGroupTag(std::string_view tag) { return tag == "networks" || tag.starts_with("networks-"); }

std::string buildTunConfigUtf8(std::string_view profile, const std::optional<QString> &preferredCountry) {
    // The parsed value is our own copy; the caller's text is never touched.
    Json root;
    try {
        root = parseJson(profile);
    } catch (const JsonParseError &) {
        throw SubscriptionError(SubscriptionProblem::notProfile);
    }
    if (!root.is_object()) throw SubscriptionError(SubscriptionProblem::notProfile);
    Json *outbounds = findMember(root, "outbounds");
    if (!outbounds || !outbounds->is_array()) throw SubscriptionError(SubscriptionProblem::notProfile);

    if (preferredCountry) {
        // " de " becomes "DE". A preference that is not exactly two code points long is ignored
        // and all countries stay available.
        const QString country = trimWhiteSpace(*preferredCountry).toUpper();
        if (country.toUcs4().size() == 2) narrowToCountry(*outbounds, country.toStdString());
    }

    // Replacing a member keeps its place; new members go last, in this order.
    Json inbounds = Json::array();
    inbounds.push_back(tunInbound());
    root["inbounds"] = std::move(inbounds);

    Json dns = takeSection(root, "dns", "profile dns is not an object");
    Json profileDnsRules = takeRules(dns, "profile dns rules are not a list");
    Json dnsRules = Json::array();
    // Rules are tried in order, so this one goes ahead of the profile's own, which could otherwise
    // answer AAAA queries first.
    dnsRules.push_back(dnsAaaaRule());
    for (Json &rule : profileDnsRules) dnsRules.push_back(std::move(rule));
    dns["rules"] = std::move(dnsRules);
    root["dns"] = std::move(dns);

    Json route = takeSection(root, "route", "profile route is not an object");
    route["auto_detect_interface"] = true;
    Json routeRules = takeRules(route, "profile route rules are not a list");
    // The IPv6 rejection goes directly behind the first DNS hijack rule, so DNS queries sent over
    // IPv6 are still caught before it. With sniff, hijack-dns and route, the hijack is at index 1
    // and the rejection lands at 2, ahead of route. Without a hijack rule it goes first.
    std::size_t at = 0;
    for (std::size_t i = 0; i < routeRules.size(); ++i) {
        const Json &rule = routeRules[i];
        if (rule.is_object() && isText(findMember(rule, "action"), "hijack-dns")) {
            at = i + 1;
            break;
        }
    }
    routeRules.insert(routeRules.begin() + static_cast<std::ptrdiff_t>(at), rejectIpv6Rule());
    route["rules"] = std::move(routeRules);
    root["route"] = std::move(route);

    try {
        return dumpJson(root);
    } catch (const nlohmann::json::exception &) {
        throw TunConfigError("profile cannot be written");
    }
}

QString buildTunConfig(const QString &profile, const std::optional<QString> &preferredCountry) {
    // The view passed on points into this buffer, which therefore has to live until the call
    // returns.
    const QByteArray utf8 = profile.toUtf8();
    return QString::fromStdString(
        buildTunConfigUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), preferredCountry));
}

std::optional<QString> outboundCountry(const Json &outbound) {
    if (!outbound.is_object()) return std::nullopt;
    const auto code = outboundCountryCode(outbound);
    if (!code) return std::nullopt;
    return QString::fromStdString(*code);
}

std::optional<QString> countryFromTagUtf8(std::string_view tag) {
    const auto code = countryFromCodePoints(decodeUtf8(tag));
    if (!code) return std::nullopt;
    return QString::fromStdString(*code);
}

// Qt supplies the code points directly, so the UTF-8 decoder is bypassed; the matching is the same
// as in countryFromTagUtf8.
std::optional<QString> countryFromTag(const QString &tag) {
    const QList<uint> ucs4 = tag.toUcs4();
    const auto code = countryFromCodePoints(std::u32string(ucs4.begin(), ucs4.end()));
    if (!code) return std::nullopt;
    return QString::fromStdString(*code);
}

QString flagOf(const QString &code) {
    std::u32string flag;
    // 127397 is the distance from 'A' (65) to the first regional indicator (127462), the reverse
    // of the flag search above: 'D' (68) becomes 127465, U+1F1E9. The input is not checked, and
    // only the letters A to Z land on indicator symbols.
    for (const uint c : code.toUpper().toUcs4()) flag.push_back(static_cast<char32_t>(c + 127397));
    return QString::fromUcs4(flag.data(), static_cast<qsizetype>(flag.size()));
}

}  // namespace qorv
