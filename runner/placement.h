#pragma once
// Where the popup goes, as pure arithmetic in physical pixels of one screen, and the "placement"
// answer the app reads. The window code only gathers the inputs (scale, work area, tray icon)
// and applies the result.
#include <optional>

#include <QPoint>
#include <QRect>

#include "engine/encodable_value.h"

namespace qorv::runner {

// Edges as the platform gives them: right and bottom are exclusive (right = left + width).
struct PhysRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PhysRect &) const = default;
};

inline constexpr int kPopupWidth = 340;          // logical px
inline constexpr int kAnchoredMargin = 8;        // logical px, tray icon known
inline constexpr int kFreeMargin = 12;           // logical px, no tray icon
inline constexpr double kPlacementHeightGap = 24;  // logical px kept free below the surface

// The screen edge whose panel reserves space, as the work area shows it.
enum class PanelSide { Bottom, Top, Left, Right };

struct PlacementInput {
    double scale = 1.0;
    PhysRect workArea;                   // of the screen nearest the icon, else the window
    std::optional<PhysRect> trayIcon;    // known only while the icon is added
    int requestedHeight = 0;             // 0 or below keeps currentHeight
    int currentHeight = 0;
    int minimumHeight = 0;               // the least the window takes, whatever is asked
    // Without an icon rectangle (a tray host that gives none), the popup goes to the corner of
    // the panel's side: bottom-right below a bottom panel (and with no panel known), top-right
    // under a top one, bottom-left beside a left one.
    PanelSide panel = PanelSide::Bottom;
};

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool anchored = false;
    bool operator==(const Placement &) const = default;
};

Placement placeNearTray(const PlacementInput &in);

// The side of `screen` that its work area leaves out (bottom first, then top, left, right);
// bottom when none is.
PanelSide panelSide(const PhysRect &screen, const PhysRect &workArea);

// The 8-entry "placement" reply.
engine::EncodableMap placementReply(double scale, const PhysRect &workArea, const std::optional<PhysRect> &trayIcon);

// Logical <-> physical on one screen: coordinates scale around the screen's origin, which is the
// same point in both systems (global logical coordinates are not simply multiplied).
PhysRect toPhysical(const QRect &logical, QPoint screenOrigin, double scale);
QRect toLogical(const PhysRect &physical, QPoint screenOrigin, double scale);

}  // namespace qorv::runner
