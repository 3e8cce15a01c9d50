#pragma once
// A measured path and its baseline, run in the same iteration in alternating order, so that a
// change in machine load (other builds on the same cores) moves both sides alike. Reports each
// side's mean time and their ratio, of the totals and as the median of the per-iteration ratios
// (the latter shrugs off a single disturbed iteration).
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace qorv::bench {

// The two sides' times over the iterations and the counters they report.
class PairedTotals {
public:
    void add(double measured, double baseline) {
        measuredTotal_ += measured;
        baselineTotal_ += baseline;
        if (baseline > 0) ratios_.push_back(measured / baseline);
    }
    void report(benchmark::State &state) {
        const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["measured_ms"] = measuredTotal_ / n * 1e3;
        state.counters["baseline_ms"] = baselineTotal_ / n * 1e3;
        state.counters["ratio"] = baselineTotal_ > 0 ? measuredTotal_ / baselineTotal_ : 0;
        if (!ratios_.empty()) {
            std::nth_element(ratios_.begin(), ratios_.begin() + static_cast<std::ptrdiff_t>(ratios_.size() / 2),
                             ratios_.end());
            state.counters["ratio_median"] = ratios_[ratios_.size() / 2];
        }
    }

private:
    double measuredTotal_ = 0, baselineTotal_ = 0;
    std::vector<double> ratios_;
};

template <typename Measured, typename Baseline>
void paired(benchmark::State &state, Measured &&measured, Baseline &&baseline) {
    using Clock = std::chrono::steady_clock;
    PairedTotals totals;
    bool measuredFirst = false;
    for (auto _ : state) {
        measuredFirst = !measuredFirst;
        const auto t0 = Clock::now();
        if (measuredFirst)
            measured();
        else
            baseline();
        const auto t1 = Clock::now();
        if (measuredFirst)
            baseline();
        else
            measured();
        const auto t2 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        totals.add(measuredFirst ? first : second, measuredFirst ? second : first);
    }
    totals.report(state);
}

}  // namespace qorv::bench
