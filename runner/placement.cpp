#include "runner/placement.h"

#include <algorithm>
#include <cmath>

namespace qorv::runner {

namespace {

// Where the icon lies against the work area, which decides the side the popup hangs from.
enum class IconAt { above, below, left, right, inside };

IconAt iconAt(const PhysRect &wa, const PhysRect &icon) {
    if (icon.bottom <= wa.top) return IconAt::above;
    if (icon.top >= wa.bottom) return IconAt::below;
    if (icon.right <= wa.left) return IconAt::left;
    if (icon.left >= wa.right) return IconAt::right;
    return IconAt::inside;
}

// An icon inside the work area (a panel that reserves no space): the popup goes above it in the
// lower half, below it otherwise.
bool besideAbove(const PhysRect &wa, const PhysRect &icon) { return icon.top + icon.bottom > wa.top + wa.bottom; }

double validScale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

int anchoredMargin(double s) { return static_cast<int>(std::ceil(kAnchoredMargin * s)); }

}  // namespace

Placement placeNearTray(const PlacementInput &in) {
    const double s = validScale(in.scale);
    const PhysRect &wa = in.workArea;
    const bool anchored = in.trayIcon.has_value();
    const int m = anchored ? anchoredMargin(s) : static_cast<int>(std::ceil(kFreeMargin * s));
    const int w = static_cast<int>(std::ceil(kPopupWidth * s));

    // Placed for the height the window really gets: a smaller one would leave it hanging over
    // the work area's edge once the window's minimum applies.
    int h = std::max(in.requestedHeight > 0 ? in.requestedHeight : in.currentHeight, in.minimumHeight);
    const int avail = (wa.bottom - wa.top) - 2 * m;
    h = std::clamp(h, 1, std::max(1, avail));

    const int leftX = wa.left + m;
    const int rightX = wa.right - m - w;
    const int topY = wa.top + m;

    int x = in.panel == PanelSide::Left ? leftX : rightX;
    int y = in.panel == PanelSide::Top ? topY : wa.bottom - h - m;
    if (anchored) {
        const PhysRect &icon = *in.trayIcon;
        const int centreX = (icon.left + icon.right - w) / 2;  // truncates toward zero
        switch (iconAt(wa, icon)) {
        case IconAt::above: x = centreX, y = topY; break;
        case IconAt::below: x = centreX, y = wa.bottom - h - m; break;
        // A taskbar at a side: level with the icon, beside the taskbar.
        case IconAt::left: x = leftX, y = icon.top; break;
        case IconAt::right: x = rightX, y = icon.top; break;
        case IconAt::inside: {
            // Beside the icon, never over it, so that a click on the icon still reaches it: the
            // height is what the side with room holds.
            const bool above = besideAbove(wa, icon);
            const int room = above ? (icon.top - m) - topY : (wa.bottom - m) - (icon.bottom + m);
            h = std::clamp(h, 1, std::max(1, room));
            x = std::max(leftX, std::min(centreX, rightX));
            return {x, above ? icon.top - m - h : icon.bottom + m, w, h, anchored};
        }
        }
    }
    // Left and top bounds win when the popup does not fit.
    const int bottomY = wa.bottom - h - m;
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

engine::EncodableMap placementReply(double scale, const PhysRect &workArea, const std::optional<PhysRect> &trayIcon) {
    const double s = validScale(scale);
    // The popup hangs from the bottom when it sits above the icon; beside an icon inside the
    // work area, only the part of it on that side is the popup's.
    PhysRect wa = workArea;
    bool bottom = !trayIcon;
    if (trayIcon) {
        const IconAt at = iconAt(workArea, *trayIcon);
        bottom = at == IconAt::below;
        if (at == IconAt::inside) {
            const int m = anchoredMargin(s);
            bottom = besideAbove(workArea, *trayIcon);
            if (bottom) wa.bottom = std::max(wa.top, trayIcon->top - m);
            else wa.top = std::min(wa.bottom, trayIcon->bottom + m);
        }
    }
    return engine::EncodableMap{
        {"edge", bottom ? "bottom" : "top"},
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
