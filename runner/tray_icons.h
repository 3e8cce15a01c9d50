#pragma once
// The tray and window icons, painted from the route glyph: two end circles joined by an S-shaped
// path. Ids 201..208 as the tray uses them (odd: dark glyph for a light taskbar, even: white).
#include <QIcon>
#include <QImage>

namespace qorv::runner {

enum class RouteGlyph { Open, UpperFilled, BothFilled, ErrorDot };

RouteGlyph glyphOf(int iconId);
QImage paintRouteGlyph(RouteGlyph glyph, bool white, int size);
// The icon of one tray id, offered at 16, 32, 48, 64 and 256 px. It holds no pixmaps: each size
// is painted when it is asked for.
QIcon trayIcon(int iconId);
// The program's own icon, 256 px: the connected glyph on a round badge.
QImage paintAppIcon();
// That icon, painted when a size is asked for.
QIcon appIcon();

}  // namespace qorv::runner
