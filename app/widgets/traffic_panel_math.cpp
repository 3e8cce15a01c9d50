/*
 * Plain arithmetic for the traffic panel, with no state kept between calls, so each result depends
 * on the arguments alone. The slot positions are built on the same wanted height that a caller can
 * ask for, so both agree.
 */
#include "app/widgets/traffic_panel_math.h"

#include <algorithm>
#include <cmath>

namespace qorv::traffic_panel {

double wantedHeight(double uploadHeight, double downloadHeight, double chartHeight, double chartMargin, bool balanced) {
    const double rows = balanced ? 2 * std::max(uploadHeight, downloadHeight) : uploadHeight + downloadHeight;
    return rows + chartHeight + 2 * chartMargin;
}

Slots layoutSlots(double u, double d, double h, double m, bool balanced, double actualHeight) {
    Slots out;
    out.wantedHeight = wantedHeight(u, d, h, m, balanced);
    const double slot = balanced ? std::max(u, d) : u;
    const double slotDown = balanced ? slot : d;
    // Only surplus height is shared out; a box that is too short gives 0. Readings of 40 and 30,
    // chart 78, margin 4 want 166; at 186, extra is 10, so the tops are 10, 54 and 141.
    const double extra = balanced ? std::max(0.0, (actualHeight - out.wantedHeight) / 2) : 0.0;
    out.uploadY = (slot - u) / 2 + extra;
    out.chartY = extra + slot + m;
    out.downloadY = extra + slot + 2 * m + h + (slotDown - d) / 2;
    return out;
}

bool readingStacked(double textScale, double labelWidth, double valueWidth, double iconSize, double gap, double width) {
    return textScale > 1.3 || labelWidth + valueWidth + iconSize + gap + 12 > width;
}

std::int64_t nextChartGeneration(std::int64_t generation, std::int64_t before, std::int64_t after,
                                 std::size_t downloadHistorySize) {
    if (after == before) return generation;
    const std::int64_t grew = after - before;
    // With 60 samples held, growth of 60 is still an append and 61 is a replacement, as is a
    // counter that fell.
    if (grew > 0 && static_cast<std::uint64_t>(grew) <= downloadHistorySize) return generation;
    return generation + 1;
}

std::chrono::milliseconds revealDuration(double progress, bool show) {
    const double p = std::clamp(progress, 0.0, 1.0);
    // From progress 0.25, showing takes 240 ms and hiding 55 ms.
    const double ms = show ? 320.0 * (1.0 - p) : 220.0 * p;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::lround(ms)));
}

}  // namespace qorv::traffic_panel
