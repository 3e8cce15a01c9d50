#pragma once
// The runner's end of "vexil.client/desktop". App to runner: "resize", "placement",
// "syncTrayState", "quitApp"; every call is answered once, with success and defaults for missing
// or malformed arguments, and any other name as not implemented. Runner to app:
// "placementChanged", "toggleConnection", "openSettings", "quitApp", fire-and-forget.
#include <optional>

#include "engine/method_channel.h"
#include "runner/placement.h"
#include "runner/tray_state.h"

namespace qorv::runner {

inline constexpr const char *kDesktopChannel = "vexil.client/desktop";

// What the handler reads and drives; the popup window is the real one.
class DesktopHost {
public:
    virtual ~DesktopHost() = default;
    // Window DPI / 96.
    virtual double scale() const = 0;
    // Physical work area of the screen nearest the window.
    virtual PhysRect workArea() const = 0;
    // Physical rectangle of the tray icon, when the icon is added and the platform tells it.
    virtual std::optional<PhysRect> trayIconRect() const = 0;
    virtual void placeNearTray(int requestedHeight) = 0;
    virtual const TrayState &trayState() const = 0;
    // Stores the state, sets the window's dark attribute to its "dark", updates the tray icon.
    virtual void applyTrayState(TrayState state) = 0;
    // Tears the window down on a later event-loop turn (after the reply went out).
    virtual void quitSoon() = 0;
};

// Physical height asked by a "resize", or none when "height" is missing, not a float64 (an
// integer is refused, as the app always encodes a double), not finite or not above 0.
std::optional<int> resizeHeight(const engine::EncodableValue &arguments, double scale);

void handleDesktopCall(DesktopHost &host, const engine::MethodCall &call, engine::MethodResult result);

// Serves `channel` (the desktop channel's native end) with handleDesktopCall. The tray labels of
// "syncTrayState" are display text: a label with ill-formed UTF-8 is taken with U+FFFD in place of
// each bad sequence, so the rest of the state still arrives; every other call decodes strictly.
void serveDesktopChannel(engine::MethodChannel &channel, DesktopHost &host);

}  // namespace qorv::runner
