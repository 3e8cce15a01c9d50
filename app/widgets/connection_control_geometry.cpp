/*
 * Solves the control size for a given height: every proportion scales linearly with size, so
 * dividing by per-unit ratios gives the answer without iterating.
 */
#include "app/widgets/connection_control_geometry.h"

namespace qorv {

ConnectionControlGeometry ConnectionControlGeometry::forBounds(double availableHeight, double preferredSize) {
    const double p = std::clamp(preferredSize, 0.0, 704.0 / 3.0);
    double r1 = 1.0;
    double r2 = 0.0;
    if (p > 0.0) {
        const ConnectionControlGeometry at{p};
        r1 = (at.markToTrackGap() + p) / p;
        r2 = at.height() / p;
    }
    const double fill = availableHeight / (r1 + r2);
    const double touch = (availableHeight - 48.0) / r1;
    // With 120 available and 112 preferred, fill is about 91.5 and touch about 71.9, so the size
    // is 71.9.
    return {std::max(std::min(p, 64.0), std::min({p, fill, touch}))};
}

}  // namespace qorv
