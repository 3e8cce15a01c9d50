// What the speed page keeps between samples: histories per stage, a ceiling that only rises,
// figures that survive a cancel, and results dropped when the connection changes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/speed_record.h"

namespace qorv {
namespace {

// A stand-in for the equalizer's scale: 15 % above the largest rate or the floor.
double testCeiling(const std::vector<double> &rates, double floor) {
    double top = floor;
    for (double r : rates) top = std::max(top, r);
    return top * 1.15;
}

SpeedSample sample(SpeedStage stage, double progress, std::optional<double> down = {}, std::optional<double> up = {},
                   std::optional<int> latency = {}) {
    return SpeedSample{stage, down, up, latency, progress, false};
}

const SpeedTestContext kHome{1, 1, "aa", 1, "auto"};

TEST(SpeedTestRecord, StagesFillTheirHistoriesAndTheCeilingOnlyRises) {
    SpeedTestRecord record(testCeiling, kHome, true);
    const double start = record.ceiling();
    EXPECT_DOUBLE_EQ(start, 0.032768 * 1.15);

    record.record(sample(SpeedStage::latency, 0));
    record.record(sample(SpeedStage::download, 0, 50.0, {}, 12));
    record.record(sample(SpeedStage::download, 0.5, 80.0, {}, 12));
    record.record(sample(SpeedStage::download, 0.505, 70.0, {}, 12));  // same slot 29: overwritten
    record.record(sample(SpeedStage::download, 1.7, 20.0, {}, 12));   // clamped to the last slot
    EXPECT_EQ(record.downloadHistory()[0], 50.0);
    EXPECT_EQ(record.downloadHistory()[29], 70.0);
    EXPECT_EQ(record.downloadHistory()[59], 20.0);
    EXPECT_DOUBLE_EQ(record.ceiling(), 80.0 * 1.15);  // the overwritten 80 had raised it; falling rates keep it

    record.record(sample(SpeedStage::upload, 0.25, 75.0, 9.0, 12));
    EXPECT_EQ(record.uploadHistory()[14], 9.0);
    EXPECT_FALSE(record.downloadHistory()[14]);  // the upload stage writes only its own direction

    // Values that are not rates are never drawn.
    for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        record.record(sample(SpeedStage::upload, 0.9, 75.0, bad, 12));
    EXPECT_FALSE(record.uploadHistory()[53]);
}

TEST(SpeedTestRecord, ASecondTestStartsTheChartOverAtItsLatencyStage) {
    SpeedTestRecord record(testCeiling, kHome, true);
    record.record(sample(SpeedStage::download, 0.5, 80.0, {}, 12));
    record.record(sample(SpeedStage::done, 1, 80.0, 9.0, 12));
    const int generation = record.generation();

    record.record(sample(SpeedStage::latency, 0));
    EXPECT_EQ(record.generation(), generation + 1);
    EXPECT_FALSE(record.downloadHistory()[29]);
    EXPECT_DOUBLE_EQ(record.ceiling(), 0.032768 * 1.15);
    // Repeated latency samples of the same test clear nothing more.
    record.record(sample(SpeedStage::latency, 0, {}, {}, 20));
    EXPECT_EQ(record.generation(), generation + 1);
    EXPECT_EQ(record.last().latency, 20);
}

TEST(SpeedTestRecord, ACancelShowsTheLastFiguresUnlessTheConnectionChanged) {
    SpeedTestRecord record(testCeiling, kHome, true);
    record.record(sample(SpeedStage::latency, 0, {}, {}, 15));
    record.record(sample(SpeedStage::download, 0.3, 42.0, {}, 15));
    record.record(SpeedSample::cancelledSample());
    const SpeedReadings shown = record.shown(SpeedSample::cancelledSample());
    EXPECT_EQ(shown.download, 42.0);
    EXPECT_EQ(shown.latency, 15);
    EXPECT_FALSE(shown.upload);
    // Any other sample shows its own figures.
    EXPECT_FALSE(record.shown(sample(SpeedStage::latency, 0)).download);

    struct Case {
        const char *label;
        std::optional<SpeedTestContext> context;
        bool available;
        bool changed;
    };
    SpeedTestContext reconnect = kHome, otherPath = kHome, otherConfig = kHome, otherNetwork = kHome, later = kHome;
    reconnect.connectEpoch = 2;
    otherPath.selectedTag = "de";
    otherConfig.configSha256 = "bb";
    otherNetwork.networkEpoch = 2;
    later.identityEpoch = 2;
    const Case cases[] = {
        {"same connection", kHome, true, false},
        {"reconnect", reconnect, true, true},
        {"other path", otherPath, true, true},
        {"other configuration", otherConfig, true, true},
        {"other network", otherNetwork, true, true},
        {"other identity epoch", later, true, true},
        {"no connection", std::nullopt, true, true},
        {"not available", kHome, false, true},
    };
    for (const Case &c : cases) {
        SpeedTestRecord r(testCeiling, kHome, true);
        r.record(sample(SpeedStage::download, 0.3, 42.0, {}, 15));
        const int generation = r.generation();
        EXPECT_EQ(r.adopt(c.context, c.available), c.changed) << c.label;
        EXPECT_EQ(r.generation(), generation + (c.changed ? 1 : 0)) << c.label;
        EXPECT_EQ(r.shown(SpeedSample::cancelledSample()).download.has_value(), !c.changed) << c.label;
        EXPECT_EQ(r.downloadHistory()[17].has_value(), !c.changed) << c.label;
        EXPECT_FALSE(r.adopt(c.context, c.available)) << c.label;  // remembered
    }
}

}  // namespace
}  // namespace qorv
