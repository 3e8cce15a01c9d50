#pragma once
// The work area on X11, where Qt's available geometry may be the whole screen: what the window
// manager publishes (_NET_WORKAREA for the current desktop), or, with no window manager that
// does, the screen less the space that docks and panels reserve (_NET_WM_STRUT_PARTIAL, else
// _NET_WM_STRUT). Physical (X) pixels throughout.
#include <optional>
#include <vector>

#include "runner/placement.h"

namespace qorv::runner {

// A window's reserved space as _NET_WM_STRUT_PARTIAL gives it: widths from the root window's
// edges, each with the range along that edge it covers (inclusive).
struct Strut {
    long left = 0, right = 0, top = 0, bottom = 0;
    long leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    long topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// A plain _NET_WM_STRUT covers its whole edge.
Strut fullEdgeStrut(long left, long right, long top, long bottom, int rootWidth, int rootHeight);

// `screen` less every strut that reaches into it along a range the screen spans.
PhysRect subtractStruts(const PhysRect &screen, int rootWidth, int rootHeight, const std::vector<Strut> &struts);

// The work area of `screen` on the X server the application is connected to; none elsewhere
// (another platform, no X connection).
std::optional<PhysRect> x11WorkArea(const PhysRect &screen);

}  // namespace qorv::runner
