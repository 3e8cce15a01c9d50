#pragma once
// What the tray shows, as the app hands it over with "syncTrayState", and the pure rules that
// turn it into an icon, a tooltip and a blink.
#include <array>
#include <string>
#include <string_view>

#include <QString>

#include "engine/encodable_value.h"

namespace qorv::runner {

inline constexpr std::array<std::string_view, 5> kTrayPhases = {"idle", "connecting", "connected", "reconnecting",
                                                                "error"};
// Longest text taken from the app, in UTF-8 bytes; a longer one counts as missing.
inline constexpr std::size_t kMaxTrayTextBytes = 800;
// The platform's tooltip holds 128 UTF-16 units with its NUL.
inline constexpr int kMaxToolTipUnits = 127;

struct TrayState {
    std::string phase = "idle";
    bool hasSubscription = false;
    bool reducedMotion = false;
    bool dark = false;
    QString statusText = QStringLiteral("QORV");
    QString toggleLabel = QStringLiteral("Open QORV");
    QString settingsLabel = QStringLiteral("Settings");
    QString quitLabel = QStringLiteral("Quit QORV");
    bool operator==(const TrayState &) const = default;
};

bool isTrayPhase(std::string_view phase);

// The state after a "syncTrayState" with `arguments` (a non-map resets to the defaults): a phase
// that is absent, not a text or too long is "idle"; an unknown phase text keeps `previous`'s;
// a flag that is not a bool is false; a text that is missing, not a text or too long takes its
// default; invalid UTF-8 becomes U+FFFD.
TrayState readTrayState(const engine::EncodableValue &arguments, const TrayState &previous);

// Icon ids 201..208: odd for a light taskbar (dark glyph), even for a dark one.
int trayIconId(std::string_view phase, bool blinkOn, bool darkTaskbar);

// "QORV — " + status, cut at 127 units without splitting a surrogate pair.
QString trayToolTip(const QString &statusText);

// The 400 ms blink runs only while connecting or reconnecting without reduced motion.
bool trayBlinks(const TrayState &state);

}  // namespace qorv::runner
