#pragma once
// The proportions of the connection switch and the emblem above it, all from one number, the
// control size s (logical pixels): emblem, gap and switch scale together.
#include <algorithm>

namespace qorv {

struct ConnectionControlGeometry {
    double size = 112.0;

    // Gap between the track's edge and the knob.
    double inset() const { return size * 0.9 / 22.0; }
    double knob() const { return 7.3 * size / 32.0; }
    double travel() const { return 12.0 * size / 32.0; }
    // Track height and width.
    double height() const { return knob() + 2.0 * inset(); }
    double width() const { return travel() + knob() + 2.0 * inset(); }
    // Vertical gap the home page leaves between the emblem and the track.
    double markToTrackGap() const { return std::max(0.0, 5.0 * size / 32.0 - inset() - knob() / 2.0); }

    // The largest size (up to the preferred one) at which emblem, gap and track fit the available
    // height, and emblem and gap leave room for a 48 px touch target; never below min(P, 64).
    static ConnectionControlGeometry forBounds(double availableHeight, double preferredSize);

    bool operator==(const ConnectionControlGeometry &) const = default;
};

}  // namespace qorv
