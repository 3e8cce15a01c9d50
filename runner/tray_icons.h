#pragma once
// The tray and window icons, painted from the route glyph: two end circles joined by an S-shaped
// path. Ids 201..208 as the tray uses them (odd: dark glyph for a light taskbar, even: white).
#include <QIcon>
#include <QImage>

namespace qorv::runner {

enum class RouteGlyph { Open, UpperFilled, BothFilled, ErrorDot };

RouteGlyph glyphOf(int iconId);
QImage paintRouteGlyph(RouteGlyph glyph, bool white, int size);
// 16, 32, 48, 64 and 256 px images of one tray id.
QIcon trayIcon(int iconId);
// The program's own icon: the connected glyph on a round badge.
QIcon appIcon();

}  // namespace qorv::runner
