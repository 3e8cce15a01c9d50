#include "runner/placement.h"

#include <algorithm>
#include <cmath>

namespace qorv::runner {

Placement placeNearTray(const PlacementInput &in) {
    const double s = in.scale > 0 && std::isfinite(in.scale) ? in.scale : 1.0;
    const PhysRect &wa = in.workArea;
    const bool anchored = in.trayIcon.has_value();
    const int m = static_cast<int>(std::ceil((anchored ? kAnchoredMargin : kFreeMargin) * s));
    const int w = static_cast<int>(std::ceil(kPopupWidth * s));

    // Placed for the height the window really gets: a smaller one would leave it hanging over
    // the work area's edge once the window's minimum applies.
    int h = std::max(in.requestedHeight > 0 ? in.requestedHeight : in.currentHeight, in.minimumHeight);
    const int avail = (wa.bottom - wa.top) - 2 * m;
    h = std::clamp(h, 1, std::max(1, avail));

    const int leftX = wa.left + m;
    const int rightX = wa.right - m - w;
    const int topY = wa.top + m;
    const int bottomY = wa.bottom - h - m;

    int x = in.panel == PanelSide::Left ? leftX : rightX;
    int y = in.panel == PanelSide::Top ? topY : bottomY;
    if (anchored) {
        const PhysRect &icon = *in.trayIcon;
        const int centreX = (icon.left + icon.right - w) / 2;  // truncates toward zero
        if (icon.bottom <= wa.top) {
            x = centreX;
            y = topY;
        } else if (icon.top >= wa.bottom) {
            x = centreX;
            y = bottomY;
        } else {
            y = icon.top;
            if (icon.right <= wa.left) x = leftX;
            else if (icon.left >= wa.right) x = rightX;
            else x = centreX;
        }
    }
    // Left and top bounds win when the popup does not fit.
    x = std::max(leftX, std::min(x, rightX));
    y = std::max(topY, std::min(y, bottomY));
    return {x, y, w, h, anchored};
}

PanelSide panelSide(const PhysRect &screen, const PhysRect &wa) {
    if (wa.bottom < screen.bottom) return PanelSide::Bottom;
    if (wa.top > screen.top) return PanelSide::Top;
    if (wa.left > screen.left) return PanelSide::Left;
    if (wa.right < screen.right) return PanelSide::Right;
    return PanelSide::Bottom;
}

engine::EncodableMap placementReply(double scale, const PhysRect &wa, const std::optional<PhysRect> &trayIcon) {
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    const bool top = trayIcon && trayIcon->top < wa.bottom;
    return engine::EncodableMap{
        {"edge", top ? "top" : "bottom"},
        {"anchored", trayIcon.has_value()},
        {"positionKnown", true},
        {"scale", s},
        {"x", wa.left / s},
        {"y", wa.top / s},
        {"width", (wa.right - wa.left) / s},
        {"height", (wa.bottom - wa.top) / s - kPlacementHeightGap},
    };
}

PhysRect toPhysical(const QRect &logical, QPoint o, double s) {
    const auto px = [s](int v) { return static_cast<int>(std::lround(v * s)); };
    const int left = o.x() + px(logical.x() - o.x());
    const int top = o.y() + px(logical.y() - o.y());
    const int right = o.x() + px(logical.x() + logical.width() - o.x());
    const int bottom = o.y() + px(logical.y() + logical.height() - o.y());
    return {left, top, right, bottom};
}

QRect toLogical(const PhysRect &p, QPoint o, double s) {
    const auto lg = [s](int v) { return static_cast<int>(std::lround(v / s)); };
    const int left = o.x() + lg(p.left - o.x());
    const int top = o.y() + lg(p.top - o.y());
    const int right = o.x() + lg(p.right - o.x());
    const int bottom = o.y() + lg(p.bottom - o.y());
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace qorv::runner
