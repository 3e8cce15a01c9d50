// The connection facts of the details list, row by row.
#include "app/widgets/details_rows.h"

#include <gtest/gtest.h>

#include "app/l10n/lookup.h"
#include "app/widgets/presentation.h"
#include "tests/connection/qstring_printer.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;

// Feeds hand-made connection facts to detailRows and checks the rows that come back, then checks
// the date and time texts by themselves. A test starts from the fully filled input of connected(),
// changes a field or two, builds the rows again and compares them, by index where the order
// matters and by label elsewhere. The current time is a fixed value passed in, so elapsed times
// come out the same on each run. A fact that is unknown shows dash(), while a row that was left
// out reads as "<absent>".
struct DetailsRows : ::testing::Test {
    std::unique_ptr<L10n> en = lookupL10n(QStringLiteral("en"));
    WallTime now = wallTimeFromMs(1'717'000'000'000);

    DetailsInput connected() {
        DetailsInput in;
        in.connected = true;
        in.pathFresh = true;
        // 3661 s is 3600 + 60 + 1, so the Connection time row must read 01:01:01.
        in.startedAt = now - 3661s;
        in.exitInfo = ExitInfo{QStringLiteral("203.0.113.7")};
        in.stats.selected = QStringLiteral("\U0001F1E9\U0001F1EA Frankfurt");
        // The path's tag repeats the selected name, so a test that changes one must change the
        // other as well.
        in.stats.paths.push_back({*in.stats.selected, QStringLiteral("vless"), 42, 5});
        in.stats.downTotal = 1536;
        in.stats.upTotal = 1023;
        in.routing = ProfileRoutingSummary{ProfileRoutingMode::allowedOnly, true};
        return in;
    }
    // Returns a marker text instead of failing, so that a test can tell a missing row from a row
    // showing dash().
    QString value(const std::vector<DetailRow> &rows, const QString &label) {
        for (const auto &r : rows)
            if (r.label == label) return r.value;
        return QStringLiteral("<absent>");
    }
};

TEST_F(DetailsRows, ConnectedShowsEveryFactInOrder) {
    const auto rows = detailRows(*en, connected(), now, true);
    QStringList labels;
    for (const auto &r : rows) labels << r.label;
    // The whole list is compared, so an extra, missing or moved row fails here; the indexes below
    // count on this order.
    EXPECT_EQ(labels, (QStringList{u"State"_qs, u"Connection time"_qs, u"VPN entry"_qs, u"IP seen by Cloudflare"_qs,
                                   u"Latency"_qs, u"Routing"_qs, u"Private networks"_qs, u"Session traffic"_qs,
                                   u"Settings updated"_qs}));
    EXPECT_EQ(rows[0].value, u"Connected");
    EXPECT_EQ(rows[1].value, u"01:01:01");
    EXPECT_EQ(rows[2].value, u"\U0001F1E9\U0001F1EA DE");
    EXPECT_EQ(rows[2].key, u"detail-vpn-entry");
    EXPECT_EQ(rows[3].value, u"203.0.113.7");
    EXPECT_EQ(rows[4].value, formatDelay(*en, 42));
    EXPECT_EQ(rows[4].key, u"detail-route-delay");
    EXPECT_EQ(rows[5].value, u"Allowed destinations only");
    EXPECT_EQ(rows[5].key, u"detail-routing-mode");
    EXPECT_EQ(rows[6].value, u"Separate VPN routes");
    EXPECT_EQ(rows[6].key, u"detail-private-routing");
    EXPECT_EQ(rows[7].kind, DetailRow::Kind::traffic);
    EXPECT_EQ(rows[7].key, u"detail-traffic");
    EXPECT_EQ(rows[7].received, formatBytes(*en, 1536));
    EXPECT_EQ(rows[7].accessibleValue, u"Download: "_qs + formatBytes(*en, 1536) + u", Upload: "_qs + formatBytes(*en, 1023));
    // connected() sets no profileFetchedAt, so the row stays but has no time to show.
    EXPECT_EQ(rows[8].value, dash());
    EXPECT_EQ(rows[8].key, u"profile-synced-at");
}

TEST_F(DetailsRows, NotConnectedShowsOnlyStateAndSettingsTime) {
    DetailsInput in = connected();
    in.connected = false;
    in.profileFetchedAt = now;
    const auto rows = detailRows(*en, in, now, true);
    // The nine rows less two. A wrong size must stop the test, because the loop below indexes the
    // rows.
    ASSERT_EQ(rows.size(), 7u);  // no Routing, no Private networks
    EXPECT_EQ(rows[0].value, u"Not connected");
    // The input still holds an address, a delay and byte totals, so clearing the connected flag
    // alone must hide them.
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(rows[i].value, dash()) << rows[i].label.toStdString();
    EXPECT_EQ(rows[5].kind, DetailRow::Kind::text);
    EXPECT_NE(rows[6].value, dash());
}

TEST_F(DetailsRows, EntryLatencyAndRoutingEdgeCases) {
    DetailsInput in = connected();
    in.stats.selected = QStringLiteral("DE Frankfurt");  // a country but no flag
    // The path still matches the selection, so the dash comes from the missing flag and not from a
    // lost path.
    in.stats.paths[0].tag = *in.stats.selected;
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"VPN entry"_qs), dash());

    in = connected();
    in.pathFresh = false;  // stale path data hides entry and latency
    auto rows = detailRows(*en, in, now, true);
    EXPECT_EQ(value(rows, u"VPN entry"_qs), dash());
    EXPECT_EQ(value(rows, u"Latency"_qs), dash());

    in = connected();
    in.stats.paths[0].delay = 0;
    in.stats.paths[0].checkedAt = 0;  // never measured
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"Latency"_qs), dash());
    in.stats.paths[0].checkedAt = 9;  // measured at 0 ms
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"Latency"_qs), formatDelay(*en, 0));
    // checkedAt is still 9 here, so it is the negative delay that gives the dash.
    in.stats.paths[0].delay = -1;
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"Latency"_qs), dash());

    in = connected();
    in.routing.reset();
    rows = detailRows(*en, in, now, true);
    EXPECT_EQ(value(rows, u"Routing"_qs), dash());
    // Without a routing summary the Routing row stays with a dash, but this row goes away
    // altogether.
    EXPECT_EQ(value(rows, u"Private networks"_qs), u"<absent>");
    in.routing = ProfileRoutingSummary{ProfileRoutingMode::vpnDefault, false};
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"Routing"_qs), u"VPN by default");

    in = connected();
    in.startedAt.reset();
    in.exitInfo = ExitInfo{};
    rows = detailRows(*en, in, now, true);
    EXPECT_EQ(value(rows, u"Connection time"_qs), dash());
    EXPECT_EQ(value(rows, u"IP seen by Cloudflare"_qs), dash());
    in.startedAt = now + 10s;  // the service's clock ahead of ours
    // The elapsed time would be -10 s; it is held at zero instead of showing a negative time.
    EXPECT_EQ(value(detailRows(*en, in, now, true), u"Connection time"_qs), u"00:00:00");
}

TEST(DetailsDates, CompactDateHasAFourDigitYearAndTheTimeFollowsThePlatform) {
    const QDate date(2024, 3, 5);
    EXPECT_EQ(compactDate(QStringLiteral("en"), date), u"3/5/2024");
    EXPECT_TRUE(compactDate(QStringLiteral("de"), date).contains(u"2024"));
    EXPECT_TRUE(compactDate(QStringLiteral("ja"), date).contains(u"2024"));
    const QTime time(17, 4);
    EXPECT_EQ(timeOfDay(QStringLiteral("en"), time, true), u"17:04");
    EXPECT_TRUE(timeOfDay(QStringLiteral("en"), time, false).contains(u"5:04"));
    EXPECT_EQ(timeOfDay(QStringLiteral("de"), time, true), u"17:04");
    // The German time keeps its 24-hour form and leading zero even when the platform flag is
    // false.
    EXPECT_EQ(timeOfDay(QStringLiteral("de"), QTime(7, 4), false), u"07:04");
}

TEST_F(DetailsRows, SettingsTimeIsDateCommaTime) {
    DetailsInput in;
    // Built as local time and turned into milliseconds, so the expected text does not depend on
    // the time zone of the machine.
    const QDateTime local(QDate(2024, 3, 5), QTime(17, 4));
    in.profileFetchedAt = wallTimeFromMs(local.toMSecsSinceEpoch());
    EXPECT_EQ(detailRows(*en, in, now, true).back().value, u"3/5/2024, 17:04");
}

}  // namespace
}  // namespace qorv
