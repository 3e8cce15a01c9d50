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

template <typename Measured, typename Baseline>
void paired(benchmark::State &state, Measured &&measured, Baseline &&baseline) {
    using Clock = std::chrono::steady_clock;
    double measuredTotal = 0, baselineTotal = 0;
    std::vector<double> ratios;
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
        const double m = measuredFirst ? first : second;
        const double b = measuredFirst ? second : first;
        measuredTotal += m;
        baselineTotal += b;
        if (b > 0) ratios.push_back(m / b);
    }
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["measured_ms"] = measuredTotal / n * 1e3;
    state.counters["baseline_ms"] = baselineTotal / n * 1e3;
    state.counters["ratio"] = baselineTotal > 0 ? measuredTotal / baselineTotal : 0;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
    }
}

}  // namespace qorv::bench
