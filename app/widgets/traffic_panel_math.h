#pragma once
// The traffic panel's pure rules: where the upload reading, the chart and the download reading
// sit, when a reading stacks, when the chart's samples count as replaced, and how long the
// reveal takes from where it is.
#include <chrono>
#include <cstdint>

namespace qorv::traffic_panel {

struct Slots {
    double wantedHeight = 0;
    double uploadY = 0;
    double chartY = 0;
    double downloadY = 0;
};

// W is not needed: every child is laid out at the full width. `actualHeight` is the height the
// parent gave (at least the wanted height centres nothing).
Slots layoutSlots(double uploadHeight, double downloadHeight, double chartHeight, double chartMargin,
                  bool balanced, double actualHeight);
// Height for the given reading heights: rows + chart + two margins.
double wantedHeight(double uploadHeight, double downloadHeight, double chartHeight, double chartMargin, bool balanced);

// The stacked form: a large text scale, or label + value + icon + gap + 12 wider than the width.
bool readingStacked(double textScale, double labelWidth, double valueWidth, double iconSize, double gap, double width);

// The chart's generation after the sample counter moved from `before` to `after`: unchanged when
// the counter grew by k and the download history holds at least k samples (ordinary appends),
// else one more (the histories were cleared or replaced).
std::int64_t nextChartGeneration(std::int64_t generation, std::int64_t before, std::int64_t after,
                                 std::size_t downloadHistorySize);

// The reveal's run time from progress p to the target: 320 ms to show, 220 ms to hide, in
// proportion to the distance still to go.
std::chrono::milliseconds revealDuration(double progress, bool show);

}  // namespace qorv::traffic_panel
