/*
 * Checks how a profile text is reduced to a routing mode and a flag. The mode is vpnDefault when
 * final names a usable select group, and allowedOnly when no final is set and the last rule
 * rejects the rest; if neither pattern fits exactly there is no summary. The flag tells whether a
 * rule sends addresses to a usable networks group. The profile helper assembles most inputs from
 * JSON fragments.
 */
#include <gtest/gtest.h>

#include "app/connection/records/routing_summary.h"
#include "connection/qstring_printer.h"

namespace qorv {
namespace {

// A group is usable only if its type is urltest and its outbounds list has entries. The rows with
// a selector or an empty list each break one of these conditions.
const QString kSelect = QStringLiteral(R"({"type":"urltest","tag":"select","outbounds":["a","b"]})");
const QString kOffice = QStringLiteral(R"({"type":"urltest","tag":"networks-office","outbounds":["o"]})");
const QString kOfficeRoute =
    QStringLiteral(R"({"action":"route","ip_cidr":["10.0.0.0/8"],"outbound":"networks-office"})");
// Counts only in this shape: both networks, the reject action and no third member. An extra member
// could narrow the rule, and then the rest would not be rejected completely.
const QString kRejectRest = QStringLiteral(R"({"network":["udp","tcp"],"action":"reject"})");

// finalMember brings its own leading comma because it follows the closing bracket of rules; an
// empty string leaves final out altogether.
QString profile(const QString &outbounds, const QString &rules, const QString &finalMember) {
    return QStringLiteral(R"({"outbounds":[%1],"route":{"rules":[%2]%3}})").arg(outbounds, rules, finalMember);
}

const QString kFinalSelect = QStringLiteral(R"(,"final":"select")");

TEST(RoutingSummary, Table) {
    using M = ProfileRoutingMode;
    struct Case {
        const char *what;
        QString text;
        std::optional<ProfileRoutingSummary> summary;
    };
    const QString sniff = QStringLiteral(R"({"action":"sniff"})");
    // The flag needs a rule with an address key such as ip_cidr or domain_suffix whose outbound is
    // networks or starts with networks-, and that group must be usable. The key only has to be
    // present: domain with null counts, port alone does not. If final is select but no such group
    // exists, a closing reject rule does not rescue the result. A rule that is no object voids the
    // whole summary, and so does an empty rule list.
    const std::vector<Case> cases = {
        {"default with network route", profile(kSelect + ',' + kOffice, sniff + ',' + kOfficeRoute, kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, true}},
        {"default without the network group", profile(kSelect, sniff + ',' + kOfficeRoute, kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, false}},
        {"network group empty",
         profile(kSelect + QStringLiteral(R"(,{"type":"urltest","tag":"networks-office","outbounds":[]})"),
                 kOfficeRoute, kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, false}},
        {"network group is a selector",
         profile(kSelect + QStringLiteral(R"(,{"type":"selector","tag":"networks-office","outbounds":["o"]})"),
                 kOfficeRoute, kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, false}},
        {"domain_suffix to networks",
         profile(kSelect + QStringLiteral(R"(,{"type":"urltest","tag":"networks","outbounds":["o"]})"),
                 QStringLiteral(R"({"action":"route","domain_suffix":["corp"],"outbound":"networks"})"), kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, true}},
        {"address key with null value", profile(kSelect + ',' + kOffice,
                 QStringLiteral(R"({"action":"route","domain":null,"outbound":"networks-office"})"), kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, true}},
        {"route without address keys", profile(kSelect + ',' + kOffice,
                 QStringLiteral(R"({"action":"route","port":[22],"outbound":"networks-office"})"), kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, false}},
        {"route to a non-network group", profile(kSelect + ',' + kOffice,
                 QStringLiteral(R"({"action":"route","ip_cidr":[],"outbound":"select"})"), kFinalSelect),
         ProfileRoutingSummary{M::vpnDefault, false}},
        {"select is a selector",
         profile(QStringLiteral(R"({"type":"selector","tag":"select","outbounds":["a"]})"), sniff, kFinalSelect),
         std::nullopt},
        {"select without usable group but reject-rest rule", profile(kOffice, kRejectRest, kFinalSelect),
         std::nullopt},
        {"other final", profile(kSelect + QStringLiteral(R"(,{"type":"urltest","tag":"auto","outbounds":["a"]})"),
                                sniff, QStringLiteral(R"(,"final":"auto")")),
         std::nullopt},
        {"allowed only", profile(kOffice, kOfficeRoute + ',' + kRejectRest, QString()),
         ProfileRoutingSummary{M::allowedOnly, true}},
        {"allowed only, final null", profile(QString(), kRejectRest, QStringLiteral(R"(,"final":null)")),
         ProfileRoutingSummary{M::allowedOnly, false}},
        {"reject rule with a third member",
         profile(QString(), QStringLiteral(R"({"network":["udp","tcp"],"action":"reject","x":1})"), QString()),
         std::nullopt},
        {"network only tcp", profile(QString(), QStringLiteral(R"({"network":["tcp"],"action":"reject"})"), QString()),
         std::nullopt},
        {"network tcp twice",
         profile(QString(), QStringLiteral(R"({"network":["tcp","tcp"],"action":"reject"})"), QString()), std::nullopt},
        {"reject rest not last", profile(QString(), kRejectRest + ',' + sniff, QString()), std::nullopt},
        {"text rule", profile(kSelect, sniff + QStringLiteral(R"(,"x")"), kFinalSelect), std::nullopt},
        {"no rules", profile(kSelect, QString(), kFinalSelect), std::nullopt},
        {"rules not a list", QStringLiteral(R"({"outbounds":[],"route":{"rules":{},"final":"select"}})"),
         std::nullopt},
        {"route not an object", QStringLiteral(R"({"outbounds":[],"route":[]})"), std::nullopt},
        {"outbounds missing", QStringLiteral(R"({"route":{"rules":[{"network":["udp","tcp"],"action":"reject"}]}})"),
         std::nullopt},
        {"not JSON", QStringLiteral("{"), std::nullopt},
        {"array", QStringLiteral("[]"), std::nullopt},
        {"too deep", QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')), std::nullopt},
    };
    // Broken JSON, wrong types and 100,000 nested arrays must all end as nullopt, without an
    // exception or an exhausted stack.
    for (const auto &c : cases) EXPECT_EQ(ProfileRoutingSummary::fromProfile(c.text), c.summary) << c.what;
}

}  // namespace
}  // namespace qorv
