#pragma once
// What the speed test page keeps between samples, without widgets: the two 60-slot histories
// the chart fills per stage, its ceiling (raised only, never shrunk within a test), the last
// figures seen, and the rule that a result belongs to the connection it was measured on: any
// change of the connection's identity or of availability clears everything, and the page then
// cancels the probe with clearCompleted so a finished result turns into the cancelled sample.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "app/support/speed_probe.h"

namespace qorv {

inline constexpr int kSpeedHistorySlots = 60;
inline constexpr double kSpeedCeilingFloor = 0.032768;

// The connection a speed result belongs to. Compared field by field.
struct SpeedTestContext {
    std::int64_t identityEpoch = 0;
    std::int64_t connectEpoch = 0;
    QString configSha256;
    std::int64_t networkEpoch = 0;
    QString selectedTag;
    bool operator==(const SpeedTestContext &) const = default;
};

using SpeedTestHistory = std::array<std::optional<double>, kSpeedHistorySlots>;

// The readings and latency the page shows for a sample.
struct SpeedReadings {
    std::optional<double> download;
    std::optional<double> upload;
    std::optional<int> latency;
};

class SpeedTestRecord {
public:
    // The chart's full scale over the given rates with a floor (the equalizer's own rule).
    using Ceiling = std::function<double(const std::vector<double> &rates, double floor)>;

    SpeedTestRecord(Ceiling ceiling, std::optional<SpeedTestContext> context, bool available);

    // Takes the probe's current sample: a latency stage after any other stage starts a new test
    // (cleared history); rates and latency are remembered only when present; a finite,
    // non-negative rate of the running direction goes into slot floor(progress × 59).
    void record(const SpeedSample &sample);
    // The connection as it is now. True when it differs from the one remembered: everything is
    // cleared and the caller cancels the probe with clearCompleted and rebuilds.
    bool adopt(std::optional<SpeedTestContext> context, bool available);
    void clear();

    // The sample's own figures, except that a cancelled sample shows the last remembered ones.
    SpeedReadings shown(const SpeedSample &sample) const;

    const SpeedTestHistory &downloadHistory() const { return download_; }
    const SpeedTestHistory &uploadHistory() const { return upload_; }
    double ceiling() const { return ceiling_; }
    // Incremented whenever the histories are cleared (the chart starts over).
    int generation() const { return generation_; }
    bool available() const { return available_; }
    const std::optional<SpeedTestContext> &context() const { return context_; }
    const SpeedReadings &last() const { return last_; }

private:
    double startingCeiling() const { return ceilingOf_({}, kSpeedCeilingFloor); }

    Ceiling ceilingOf_;
    std::optional<SpeedTestContext> context_;
    bool available_;
    SpeedTestHistory download_{};
    SpeedTestHistory upload_{};
    double ceiling_;
    int generation_ = 0;
    SpeedStage lastStage_ = SpeedStage::idle;
    SpeedReadings last_;
};

}  // namespace qorv
