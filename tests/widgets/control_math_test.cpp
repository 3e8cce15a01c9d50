// The controls' arithmetic: switch geometry, equalizer columns and heights, route-mark geometry
// and animation rules, the ambient ellipse, the traffic panel's slots and generation rule.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "app/widgets/connection_control_geometry.h"
#include "app/widgets/connection_switch_colors.h"
#include "app/widgets/route_mark_geometry.h"
#include "app/widgets/traffic_equalizer_math.h"
#include "app/widgets/traffic_panel_math.h"

namespace qorv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ControlGeometry, ProportionsFollowTheOneSize) {
    const ConnectionControlGeometry g{112};
    EXPECT_NEAR(g.inset(), 4.581818, 1e-6);
    EXPECT_NEAR(g.knob(), 25.55, 1e-9);
    EXPECT_NEAR(g.travel(), 42.0, 1e-9);
    EXPECT_NEAR(g.height(), 34.713636, 1e-6);
    EXPECT_NEAR(g.width(), 76.713636, 1e-6);
    EXPECT_NEAR(g.markToTrackGap(), 0.143182, 1e-6);
    EXPECT_EQ(ConnectionControlGeometry{0}.markToTrackGap(), 0.0);
}

TEST(ControlGeometry, ForBoundsFitsEmblemGapAndTouchTarget) {
    struct Case {
        double available, preferred, expected;
    };
    const Case cases[] = {
        {60, 208, 64},          // the floor
        {140, 208, 91.883},     // the 48 px touch target limits it
        {200, 208, 151.806},
        {300, 208, 208},        // the preferred size when there is room
        {10'000, 208, 208},
        {10'000, 300, 234.667},  // the preferred size is capped at 704/3
        {10, 40, 40},           // a small preferred size is its own floor
        {100, 0, 0},            // ratios 1 and 0
        {-50, 208, 64},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ConnectionControlGeometry::forBounds(c.available, c.preferred).size, c.expected, 1e-3)
            << c.available << " / " << c.preferred;
}

TEST(ControlGeometry, SwitchColoursByToneDeviceAndBrightness) {
    const QColor success(0x74D4A1);
    EXPECT_EQ(switchColors(SwitchTone::connected, false, true, success), (SwitchColors{QColor(0x1C3C2E), QColor(0x78D2A5)}));
    EXPECT_EQ(switchColors(SwitchTone::connected, false, false, success), (SwitchColors{QColor(0xE1F1E8), QColor(0x71CFA2)}));
    EXPECT_EQ(switchColors(SwitchTone::connected, true, true, success), (SwitchColors{QColor(0x213A2E), success}));
    EXPECT_EQ(switchColors(SwitchTone::ready, false, true, success), (SwitchColors{QColor(0x252139), QColor(0xCECADC)}));
    EXPECT_EQ(switchColors(SwitchTone::ready, true, false, success), (SwitchColors{QColor(0xDDD8EB), QColor(0x74747F)}));
    EXPECT_EQ(switchColors(SwitchTone::other, false, false, success), (SwitchColors{QColor(0xE4E4EB), QColor(0x85818F)}));
    EXPECT_EQ(switchColors(SwitchTone::other, true, true, success), (SwitchColors{QColor(0x2D2D36), QColor(0xD8D8E0)}));
}

TEST(Equalizer, CeilingSkipsMissingAndNonFiniteValues) {
    EXPECT_DOUBLE_EQ(equalizer::ceiling({std::nullopt, kNaN, 10'000.0}, 4096), 11'500.0);
    EXPECT_DOUBLE_EQ(equalizer::ceiling({kInf, -kInf, 100.0}, 4096), 4096 * 1.15);
    EXPECT_DOUBLE_EQ(equalizer::ceiling({}, 4096), 4096 * 1.15);
    EXPECT_DOUBLE_EQ(equalizer::ceiling({1e15}, 4096), 1e15 * 1.15);
}

TEST(Equalizer, ColumnsFromTheWidth) {
    EXPECT_EQ(equalizer::columns(0, 3), 1);
    EXPECT_EQ(equalizer::columns(100, 3), 25);
    EXPECT_EQ(equalizer::columns(100, 0), 1);
    EXPECT_EQ(equalizer::columns(2, 3), 1);
    EXPECT_EQ(equalizer::columns(kNaN, 3), 1);
    EXPECT_EQ(equalizer::columns(kInf, 3), 1);
    EXPECT_EQ(equalizer::columns(100, -1), 1);
    EXPECT_EQ(equalizer::columns(1000, 3), 250);
}

TEST(Equalizer, BucketAveragesTheNewestSixtyPerColumn) {
    // 30 samples into 60 columns fill only the newer half.
    equalizer::Samples thirty(30, 7.0);
    const auto half = equalizer::bucket(thirty, 60);
    ASSERT_EQ(half.size(), 60u);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(half[i]) << i;
    for (int i = 30; i < 60; ++i) EXPECT_EQ(half[i], 7.0) << i;

    // 90 samples: only the newest 60 count, 12 columns of five each.
    equalizer::Samples ninety;
    for (int i = 0; i < 90; ++i) ninety.push_back(i < 30 ? 1e9 : double(i - 30));
    const auto twelve = equalizer::bucket(ninety, 12);
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[0], 2.0);    // mean of 0..4
    EXPECT_EQ(twelve[11], 57.0);  // mean of 55..59

    // Missing and non-finite samples are skipped, negative ones count as zero; a column of only
    // zero samples is 0, an empty one none.
    const auto mixed = equalizer::bucket({-4.0, 8.0, std::nullopt, kNaN, kInf, 0.0}, 60);
    EXPECT_EQ(mixed[54], 0.0);
    EXPECT_EQ(mixed[55], 8.0);
    EXPECT_FALSE(mixed[56]);
    EXPECT_FALSE(mixed[57]);
    EXPECT_FALSE(mixed[58]);
    EXPECT_EQ(mixed[59], 0.0);

    EXPECT_TRUE(equalizer::bucket(thirty, 0).empty());
    EXPECT_TRUE(equalizer::bucket(thirty, -3).empty());
    // More columns than positions: some columns never receive a sample.
    const auto wide = equalizer::bucket(equalizer::Samples(60, 1.0), 100);
    ASSERT_EQ(wide.size(), 100u);
    EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](auto v) { return v.has_value(); }), 60);
    EXPECT_TRUE(wide[98]);
    EXPECT_FALSE(wide[99]);  // position 59 lands in column 98: the last column stays a gap
}

TEST(Equalizer, HeightFractionIsTheFourthRoot) {
    EXPECT_DOUBLE_EQ(*equalizer::heightFraction(4096.0, 65'536), 0.5);
    EXPECT_DOUBLE_EQ(*equalizer::heightFraction(-5.0, 100), 0.0);
    EXPECT_DOUBLE_EQ(*equalizer::heightFraction(1e300, 100), 1.0);
    EXPECT_DOUBLE_EQ(*equalizer::heightFraction(0.0, 100), 0.0);
    EXPECT_NEAR(*equalizer::heightFraction(1e-12, 100), std::pow(1e-14, 0.25), 1e-12);
    EXPECT_FALSE(equalizer::heightFraction(5.0, 0));
    EXPECT_FALSE(equalizer::heightFraction(5.0, kInf));
    EXPECT_FALSE(equalizer::heightFraction(5.0, kNaN));
    EXPECT_FALSE(equalizer::heightFraction(kNaN, 100));
    EXPECT_FALSE(equalizer::heightFraction(std::nullopt, 100));
}

TEST(Equalizer, BlendShrinksALostColumnToZeroThenDropsIt) {
    const equalizer::Heights previous{0.5, 0.8, std::nullopt};
    const equalizer::Heights target{1.0, std::nullopt, 0.4};
    const auto mid = equalizer::blend(previous, target, 0.5, true);
    EXPECT_DOUBLE_EQ(*mid[0], 0.75);
    EXPECT_DOUBLE_EQ(*mid[1], 0.4);   // shrinking towards 0
    EXPECT_DOUBLE_EQ(*mid[2], 0.2);   // growing from 0
    const auto done = equalizer::blend(previous, target, 1.0, false);
    EXPECT_FALSE(done[1]);
    // A target longer than the previous list (the column count grew mid-glide).
    const auto longer = equalizer::blend({0.5}, {0.5, 0.5, 0.5}, 0.5, true);
    EXPECT_EQ(longer.size(), 3u);
    EXPECT_DOUBLE_EQ(*longer[2], 0.25);
}

TEST(Equalizer, BarsStandOnAndHangFromTheCentreGap) {
    // 100 × 60 with bar width 3: 25 columns of 4 px, bars centred in their slots.
    equalizer::Heights up(25), down(25);
    up[0] = 1.0;
    down[24] = 0.5;
    up[3] = 0.0;       // zero height: skipped
    down[3] = kNaN;    // not finite: skipped
    const auto bars = equalizer::bars({100, 60}, 3, up, down);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_TRUE(bars[0].upload);
    EXPECT_EQ(bars[0].rect, QRectF(0.5, 28 - 22, 3, 22));  // base H/2 − 2, longest H/2 − 8
    EXPECT_DOUBLE_EQ(bars[0].radius, 1.5);
    EXPECT_FALSE(bars[1].upload);
    EXPECT_EQ(bars[1].rect, QRectF(96.5, 32, 3, 11));
    // Heights for another column count are not used; an empty canvas draws nothing.
    EXPECT_TRUE(equalizer::bars({100, 60}, 3, equalizer::Heights(24, 1.0), {}).empty());
    EXPECT_TRUE(equalizer::bars({0, 60}, 3, up, down).empty());
    // A short canvas has no room for bars at all but never a negative length.
    for (const auto &bar : equalizer::bars({100, 10}, 3, up, down)) EXPECT_GE(bar.rect.height(), 0.0);
    // The bar width is clamped to the slot.
    EXPECT_EQ(equalizer::bars({10, 40}, 30, {1.0}, {}).front().rect.width(), 10.0);
}

TEST(RouteMark, ArcsEndWhereTheDesignSays) {
    const auto &g = RouteMarkGeometry::shared();
    const auto has = [](const QPolygonF &line, QPointF p) {
        return std::any_of(line.begin(), line.end(), [&](QPointF q) { return std::hypot(q.x() - p.x(), q.y() - p.y()) < 1e-6; });
    };
    for (const auto *metric : {&g.channelMetric, &g.routeMetric}) {
        EXPECT_TRUE(has(metric->points(), {18.93416158, 10.3244693}));
        EXPECT_TRUE(has(metric->points(), {5.7, 19.0}));
    }
    EXPECT_EQ(g.channelMetric.points().front(), QPointF(6, 5));
    EXPECT_EQ(g.channelMetric.points().back(), QPointF(18, 19));
    EXPECT_EQ(g.routeMetric.points().front(), QPointF(8.7, 5));
    EXPECT_EQ(g.routeMetric.points().back(), QPointF(15.3, 19));
    // The stroked path goes through the same points as the measured one.
    EXPECT_NEAR(g.channel.pointAtPercent(1).x(), 18, 1e-6);
    EXPECT_TRUE(g.route.boundingRect().contains(QPointF(20.9, 8)));
}

TEST(RouteMark, LengthsAndSamples) {
    const auto &g = RouteMarkGeometry::shared();
    const double arc = 2.7 * (std::numbers::pi - std::atan2(13.6755307 - 10.3244693, 18.93416158 - 5.06583842));
    const double middle = std::hypot(18.93416158 - 5.06583842, 13.6755307 - 10.3244693);
    EXPECT_NEAR(g.channelMetric.length(), 12.3 + 2 * arc + middle + 12.3, 1e-3);
    EXPECT_NEAR(g.channelMetric.length(), 54.55, 0.01);
    EXPECT_NEAR(g.routeMetric.length(), 49.15, 0.01);
    ASSERT_EQ(g.channelSamples.size(), 460u);
    EXPECT_EQ(g.channelSamples.front().distance, 0.0);
    EXPECT_NEAR(g.channelSamples.back().distance, 459 * 0.11875, 1e-9);
    EXPECT_LE(g.channelSamples.back().distance, g.channelMetric.length());
    // Point lookup along a straight piece and clamping at the ends.
    EXPECT_EQ(g.channelMetric.pointAt(5), QPointF(11, 5));
    EXPECT_EQ(g.channelMetric.pointAt(-1), QPointF(6, 5));
    EXPECT_EQ(g.channelMetric.pointAt(1e9), QPointF(18, 19));
    // A sub-path by length: its own length is what was asked for.
    const QPainterPath part = g.routeMetric.extract(2, 20);
    EXPECT_NEAR(part.length(), 18, 1e-3);
    EXPECT_TRUE(g.routeMetric.extract(5, 5).isEmpty());
    EXPECT_NEAR(g.routeMetric.extract(-3, 1e9).length(), g.routeMetric.length(), 1e-6);
}

TEST(RouteMark, PulseDashAndBead) {
    struct Case {
        double e, f;
    };
    for (const auto c : {Case{0, 0}, Case{0.3, 0}, Case{1.5, 0.5}, Case{2.7, 1}, Case{2.9, 1}, Case{3, 1}, Case{4.2, 0.5}, Case{5.4, 0}})
        EXPECT_NEAR(route_mark::pulse(c.e), c.f, 1e-12) << c.e;

    const double length = 100;
    struct Dash {
        double flow, from, to;
    };
    const Dash dashes[] = {
        {0, 0, 0},                   // not entered yet
        {0.1, 5.5, 40.5},              // p = 0.3: entering, clamped at the start
        {1.0 / 6, 32.5, 67.5},       // p = 0.5: full length in the middle
        {0.3, 86.5, 100},            // p = 0.9: leaving at the end
        {1.0 / 3 - 1e-12, 100, 100}, // p → 1: gone
    };
    for (const auto &d : dashes) {
        const auto [from, to] = route_mark::dashInterval(d.flow, length);
        EXPECT_NEAR(from, d.from, 1e-6) << d.flow;
        EXPECT_NEAR(to, d.to, 1e-6) << d.flow;
    }

    EXPECT_DOUBLE_EQ(route_mark::beadRadius(0), 0);
    EXPECT_DOUBLE_EQ(route_mark::beadRadius(0.5), 0.875);
    EXPECT_DOUBLE_EQ(route_mark::beadRadius(1), 1.75);
    EXPECT_DOUBLE_EQ(route_mark::swellRadius(0, 1.75), 2.7);
    EXPECT_DOUBLE_EQ(route_mark::swellRadius(6.76, 1.75), 0);
    EXPECT_NEAR(route_mark::swellRadius(3.24, 1.75), std::exp(-1.3) * 1.75 + 0.95, 1e-12);
}

TEST(RouteMark, AmbientEllipseTransform) {
    const QTransform t = ambientEllipseTransform(QRectF(0, 0, 400, 200));
    EXPECT_DOUBLE_EQ(t.m11(), 2.0);
    EXPECT_NEAR(t.m22(), 0.74 * 200 / (1.3 * 200), 1e-12);
    EXPECT_NEAR(t.m22(), 0.5692, 1e-4);
    // Fixed points: the centre line x = 200 and the anchor y = −16.
    EXPECT_NEAR(t.map(QPointF(200, -16)).x(), 200, 1e-9);
    EXPECT_NEAR(t.map(QPointF(200, -16)).y(), -16, 1e-9);
    EXPECT_NEAR(t.map(QPointF(300, 0)).x(), 400, 1e-9);
    EXPECT_TRUE(ambientEllipseTransform(QRectF(0, 0, 0, 200)).isIdentity());
    EXPECT_TRUE(ambientEllipseTransform(QRectF()).isIdentity());
}

TEST(TrafficPanel, SlotsBalancedAndNot) {
    // Balanced 40/20: both slots 40 px, the download reading 10 px down in its slot.
    auto s = traffic_panel::layoutSlots(40, 20, 78, 4, true, 0);
    EXPECT_DOUBLE_EQ(s.wantedHeight, 80 + 78 + 8);
    EXPECT_DOUBLE_EQ(s.uploadY, 0);
    EXPECT_DOUBLE_EQ(s.chartY, 44);
    EXPECT_DOUBLE_EQ(s.downloadY, 40 + 8 + 78 + 10);
    // A taller box centres the content.
    s = traffic_panel::layoutSlots(20, 40, 78, 4, true, 206);
    EXPECT_DOUBLE_EQ(s.uploadY, 10 + 20);
    EXPECT_DOUBLE_EQ(s.chartY, 20 + 40 + 4);
    EXPECT_DOUBLE_EQ(s.downloadY, 20 + 40 + 8 + 78);
    // Not balanced: stacked tightly, never centred.
    s = traffic_panel::layoutSlots(40, 20, 78, 4, false, 500);
    EXPECT_DOUBLE_EQ(s.wantedHeight, 60 + 78 + 8);
    EXPECT_DOUBLE_EQ(s.uploadY, 0);
    EXPECT_DOUBLE_EQ(s.chartY, 44);
    EXPECT_DOUBLE_EQ(s.downloadY, 40 + 8 + 78);
}

TEST(TrafficPanel, ReadingStacksWhenLargeOrNarrow) {
    EXPECT_TRUE(traffic_panel::readingStacked(1.5, 10, 10, 16, 6, 1000));
    EXPECT_FALSE(traffic_panel::readingStacked(1.3, 50, 60, 16, 6, 144));
    EXPECT_TRUE(traffic_panel::readingStacked(1.0, 50, 60, 16, 6, 143.9));
}

TEST(TrafficPanel, ChartGenerationMovesOnlyWhenSamplesWereReplaced) {
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 10, 5), 3);
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 11, 5), 3);   // one append
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 15, 5), 3);   // five appends, five held
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 16, 5), 4);   // jumped past the history
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 11, 0), 4);   // cleared, then counted
    EXPECT_EQ(traffic_panel::nextChartGeneration(3, 10, 2, 60), 4);   // went back
}

TEST(TrafficPanel, RevealTimeFollowsTheDistanceLeft) {
    EXPECT_EQ(traffic_panel::revealDuration(0, true).count(), 320);
    EXPECT_EQ(traffic_panel::revealDuration(1, false).count(), 220);
    EXPECT_EQ(traffic_panel::revealDuration(0.5, false).count(), 110);
    EXPECT_EQ(traffic_panel::revealDuration(0.5, true).count(), 160);
    EXPECT_EQ(traffic_panel::revealDuration(1, true).count(), 0);
}

}  // namespace
}  // namespace qorv
