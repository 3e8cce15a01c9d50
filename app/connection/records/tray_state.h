#pragma once
// What the desktop tray shows: the icon's phase, the tooltip and menu texts, and the look the runner
// paints its menu in. The bridge turns it into the runner's "syncTrayState" map.

#include <QString>

namespace qorv {

struct DesktopTrayState {
    QString phase;  // "idle", "connecting", "reconnecting", "connected" or "error"
    bool hasSubscription = false;
    QString statusText;
    QString toggleLabel;
    QString settingsLabel;
    QString quitLabel;
    QString appearance;  // "system", "light" or "dark"
    bool dark = false;
    bool reducedMotion = false;
    bool rtl = false;

    bool operator==(const DesktopTrayState &) const = default;
};

}  // namespace qorv
