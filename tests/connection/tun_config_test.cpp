/*
 * Checks, as exact JSON text, how a downloaded profile is rewritten into the config for a TUN
 * device. The builder replaces the inbounds, adds one DNS rule and one route rule, turns on
 * interface detection and keeps the order of existing members. Given a two-letter country, it also
 * narrows server groups by the country of each server. Text that is no profile raises
 * SubscriptionError; a profile with malformed sections raises TunConfigError.
 */
#include <gtest/gtest.h>

#include "app/connection/records/tun_config.h"
#include "connection/qstring_printer.h"

namespace qorv {
namespace {

const std::string kTun =
    R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"auto_route":true,"strict_route":true,"stack":"mixed"})";
// Answers AAAA queries with NOERROR and no records, so programs turn to IPv4; kReject stops IPv6
// traffic that is sent regardless.
const std::string kAaaa = R"({"query_type":["AAAA"],"action":"predefined","rcode":"NOERROR"})";
const std::string kReject = R"({"ip_version":6,"action":"reject"})";

// What a profile without inbounds, dns and route gains, in this order.
std::string addedTail() {
    return R"(,"inbounds":[)" + kTun + R"(],"dns":{"rules":[)" + kAaaa +
           R"(]},"route":{"auto_detect_interface":true,"rules":[)" + kReject + "]}}";
}

std::string build(const std::string &profile, std::optional<QString> country = std::nullopt) {
    return buildTunConfigUtf8(profile, country);
}

// Lets TunConfigError through, so a row that expects notProfile can't pass on the general error.
std::optional<SubscriptionProblem> problemOf(const std::string &profile) {
    try {
        build(profile);
        return std::nullopt;
    } catch (const SubscriptionError &e) {
        return e.problem();
    }
}

TEST(TunConfig, AppendsMembersInOrder) {
    const std::string outbounds = R"({"outbounds":[{"type":"direct","tag":"direct","mtu":1500}])";
    EXPECT_EQ(build(outbounds + "}"), outbounds + addedTail());
    // The QString entry gives the same text.
    EXPECT_EQ(buildTunConfig(QString::fromStdString(outbounds + "}")).toStdString(), outbounds + addedTail());
}

TEST(TunConfig, ExistingMembersKeepTheirPlace) {
    // Has a member for each kind of change, and values that must survive: 18446744073709551615 is
    // the largest unsigned 64-bit number and would lose digits as a double.
    const std::string profile =
        R"({"log":{"level":"warn"},"inbounds":[{"type":"mixed","listen_port":1500},{"type":"socks"}],)"
        R"("dns":{"servers":[{"tag":"d"}],"rules":[{"outbound":"any","server":"d"},{"domain":["x"],"server":"d"}]},)"
        R"("outbounds":[{"type":"direct","tag":"direct"}],)"
        R"("route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},{"outbound":"direct"},)"
        R"({"action":"hijack-dns"}],"final":"direct","auto_detect_interface":false},)"
        R"("experimental":{"big":18446744073709551615,"neg":-5,"half":0.5,"text":"\u00e9\u20ac"}})";
    const std::string expected =
        R"({"log":{"level":"warn"},"inbounds":[)" + kTun +
        R"(],"dns":{"servers":[{"tag":"d"}],"rules":[)" + kAaaa +
        R"(,{"outbound":"any","server":"d"},{"domain":["x"],"server":"d"}]},)"
        R"("outbounds":[{"type":"direct","tag":"direct"}],)"
        R"("route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},)" + kReject +
        R"(,{"outbound":"direct"},{"action":"hijack-dns"}],"final":"direct","auto_detect_interface":true},)"
        "\"experimental\":{\"big\":18446744073709551615,\"neg\":-5,\"half\":0.5,\"text\":\"\u00e9\u20ac\"}}";
    EXPECT_EQ(build(profile), expected);
}

TEST(TunConfig, RouteAndDnsShapes) {
    // Null sections become objects in place; a route without hijack-dns gets the reject rule first;
    // auto_detect_interface comes before an appended rules member.
    EXPECT_EQ(build(R"({"dns":null,"outbounds":[],"route":null})"),
              R"({"dns":{"rules":[)" + kAaaa + R"(]},"outbounds":[],"route":{"auto_detect_interface":true,"rules":[)" +
                  kReject + R"(]},"inbounds":[)" + kTun + "]}");
    // hijack-dns is the third entry, so the reject rule becomes the fourth. The bare string among
    // the rules is carried along, and null for dns.rules counts as absent.
    EXPECT_EQ(build(R"({"outbounds":[],"route":{"rules":[{"outbound":"direct"},"text",{"action":"hijack-dns"}],"final":"x"},"dns":{"rules":null}})"),
              R"({"outbounds":[],"route":{"rules":[{"outbound":"direct"},"text",{"action":"hijack-dns"},)" + kReject +
                  R"(],"final":"x","auto_detect_interface":true},"dns":{"rules":[)" + kAaaa + R"(]},"inbounds":[)" +
                  kTun + "]}");
    // Without hijack-dns the reject rule must come first, or the outbound rule, which has no
    // condition, would take IPv6 traffic before it.
    EXPECT_EQ(build(R"({"outbounds":[],"route":{"rules":[{"outbound":"direct"}]}})"),
              R"({"outbounds":[],"route":{"rules":[)" + kReject +
                  R"(,{"outbound":"direct"}],"auto_detect_interface":true},"inbounds":[)" + kTun + R"(],"dns":{"rules":[)" +
                  kAaaa + "]}}");
}

TEST(TunConfig, NotAProfile) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // outbounds must be a list. Lone or reversed surrogates and the raw byte FF are not valid
    // Unicode text, so they are refused even in a member the builder does not need.
    for (const std::string &profile : std::vector<std::string>{"", "nope", "[]", "{}", "5", R"({"outbounds":{}})", R"({"outbounds":"x"})", R"({"outbounds":null})",
          R"({"outbounds":[],"x":"\ud800"})", R"({"outbounds":[],"x":"\udc00\ud800"})", "{\"outbounds\":[],\"x\":\"\xff\"}",
          R"({"outbounds":[]} trailing)", deep, "{\"outbounds\":" + deep + "}"}) {
        EXPECT_EQ(problemOf(profile), SubscriptionProblem::notProfile) << profile.substr(0, 60);
    }
}

TEST(TunConfig, WrongSectionTypesAreGeneralErrors) {
    // Each text has a valid outbounds list and so counts as a profile; only a dns or route part
    // has the wrong type. null is not listed because it is treated as absent.
    for (const char *profile : {R"({"outbounds":[],"dns":5})", R"({"outbounds":[],"dns":[]})",
                                R"({"outbounds":[],"route":"x"})", R"({"outbounds":[],"dns":{"rules":{}}})",
                                R"({"outbounds":[],"route":{"rules":5}})"}) {
        EXPECT_THROW(build(profile), TunConfigError) << profile;
    }
    // Keeps the errors apart at compile time: a handler for SubscriptionError must not swallow a
    // TunConfigError.
    static_assert(!std::is_base_of_v<SubscriptionError, TunConfigError>);
}

// Holds two groups that DE can narrow, one without a German server, two networks groups and a
// vless entry that merely has an outbounds list. The surrogate escapes spell the German flag; x-de
// looks German by tag but has country us.
const std::string kCountryOutbounds =
    "{\"outbounds\":["
    R"({"type":"selector","tag":"select","outbounds":["DE-1","US-1","\ud83c\udde9\ud83c\uddea Berlin"],"default":"US-1"},)"
    R"({"type":"urltest","tag":"auto","outbounds":["US-1",5,"DE-1","x-de"],"default":5},)"
    R"({"type":"selector","tag":"other","outbounds":["US-1"],"default":"US-1"},)"
    R"({"type":"urltest","tag":"networks-office","outbounds":["DE-1","US-1"]},)"
    R"({"type":"urltest","tag":"networks","outbounds":["US-1","DE-1"]},)"
    R"({"type":"vless","outbounds":["US-1","DE-1"]},)"
    R"({"type":"vless","tag":"DE-1"},{"type":"vless","tag":"US-1"},)"
    R"({"type":"vless","tag":"\ud83c\udde9\ud83c\uddea Berlin"},{"type":"vless","tag":"x-de","country":"us"}],)"
    R"("route":{"final":"select"}})";

TEST(TunConfig, NarrowsGroupsToCountry) {
    const std::string flagTag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin";
    // select loses US-1, and its default moves to DE-1, the first member left. auto loses US-1,
    // the non-string 5 and x-de, whose country field outranks its tag; its numeric default stays.
    // other would end up empty and is kept whole, and the networks groups are left alone.
    const std::string narrowed =
        R"({"outbounds":[{"type":"selector","tag":"select","outbounds":["DE-1",")" + flagTag + R"("],"default":"DE-1"},)"
        R"({"type":"urltest","tag":"auto","outbounds":["DE-1"],"default":5},)"
        R"({"type":"selector","tag":"other","outbounds":["US-1"],"default":"US-1"},)"
        R"({"type":"urltest","tag":"networks-office","outbounds":["DE-1","US-1"]},)"
        R"({"type":"urltest","tag":"networks","outbounds":["US-1","DE-1"]},)"
        R"({"type":"vless","outbounds":["US-1","DE-1"]},)"
        R"({"type":"vless","tag":"DE-1"},{"type":"vless","tag":"US-1"},)"
        R"({"type":"vless","tag":")" + flagTag + R"("},{"type":"vless","tag":"x-de","country":"us"}],)"
        R"("route":{"final":"select","auto_detect_interface":true,"rules":[)" + kReject + R"(]},"inbounds":[)" + kTun +
        R"(],"dns":{"rules":[)" + kAaaa + "]}}";
    EXPECT_EQ(build(kCountryOutbounds, QStringLiteral("DE")), narrowed);
    EXPECT_EQ(build(kCountryOutbounds, QStringLiteral(" de\u00a0")), narrowed);

    const std::string untouched = build(kCountryOutbounds);
    // FR is well formed but fits no server here; the others are not two ASCII letters. All five
    // must give the output built without a country, not emptied groups.
    for (const QString &country : {QStringLiteral("DEU"), QStringLiteral("D"), QStringLiteral(""),
                                   QStringLiteral("FR"), QStringLiteral("d\u00e9")})
        EXPECT_EQ(build(kCountryOutbounds, country), untouched) << country.toStdString();
}

TEST(TunConfig, OutboundCountry) {
    struct Case {
        const char *outbound;
        std::optional<QString> country;
    };
    // A null country gives way to country_code. A present but unusable one, such as DEU, does not:
    // country_code DE is passed over and the tag US-2 yields US.
    const std::vector<Case> cases = {
        {R"({"tag":"x","country":" de "})", QStringLiteral("DE")},
        {R"({"tag":"x","country":null,"country_code":"nl"})", QStringLiteral("NL")},
        {R"({"tag":"x","country_code":"nl"})", QStringLiteral("NL")},
        {R"({"tag":"US-2","country":"DEU","country_code":"DE"})", QStringLiteral("US")},  // tag decides
        {R"({"tag":"US-2","country":5})", QStringLiteral("US")},
        {R"({"tag":"server","country":"d1"})", std::nullopt},
        {R"({"tag":7})", std::nullopt},
        {R"({"country":"\u00e4\u00f6"})", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(outboundCountry(parseJson(std::string_view(c.outbound))), c.country) << c.outbound;
}

TEST(TunConfig, CountryFromTagAndFlag) {
    struct Case {
        QString tag;
        std::optional<QString> country;
    };
    // A flag beats letters wherever it stands, and of three regional indicators the first two form
    // the pair. Otherwise the two letters must stand apart: de1 gives DE, ade-1 and nlserver
    // nothing. in, at and my are passed over although they are country codes, being ordinary words
    // too.
    const std::vector<Case> cases = {
        {QStringLiteral("node-in-01"), std::nullopt},
        {QStringLiteral("fast_nl_2"), QStringLiteral("NL")},
        {QStringLiteral("nlserver"), std::nullopt},
        {QStringLiteral("us"), QStringLiteral("US")},
        {QStringLiteral("Us_West"), QStringLiteral("US")},
        {QStringLiteral("de1"), QStringLiteral("DE")},
        {QStringLiteral("in-at-de"), QStringLiteral("DE")},
        {QStringLiteral("ade-1"), std::nullopt},
        {QStringLiteral("my-vpn"), std::nullopt},
        {QStringLiteral("server\u00a0se"), QStringLiteral("SE")},
        {QStringLiteral("server\u3000se"), QStringLiteral("SE")},
        {QStringLiteral("\U0001F1E9\U0001F1EA Berlin"), QStringLiteral("DE")},
        {QStringLiteral("Berlin \U0001F1E9\U0001F1EA us"), QStringLiteral("DE")},
        {QStringLiteral("\U0001F1E6\U0001F1E7\U0001F1E8"), QStringLiteral("AB")},
        {QStringLiteral("\U0001F1E9 x \U0001F1EA"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(countryFromTag(c.tag), c.country) << c.tag.toStdString();
        // The UTF-8 variant must agree with the QString one, also for flags, where the two
        // encodings differ in length.
        EXPECT_EQ(countryFromTagUtf8(c.tag.toStdString()), c.country) << c.tag.toStdString();
    }
    // Letters are counted from U+1F1E6 for A: S is 18 places on, giving U+1F1F8, and E is 4 on,
    // giving U+1F1EA. Lower case is accepted.
    EXPECT_EQ(flagOf(QStringLiteral("se")), QStringLiteral("\U0001F1F8\U0001F1EA"));
    EXPECT_EQ(flagOf(QStringLiteral("DE")), QStringLiteral("\U0001F1E9\U0001F1EA"));
}

}  // namespace
}  // namespace qorv
