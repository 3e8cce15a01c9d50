#pragma once
// What the home screen derives from the controller's state, as pure functions: the status and
// action texts of each phase, the ambient background, the desktop notice slot and the television
// session summary. The home page (home_page.cpp) and the TV home read the same values.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include <QColor>
#include <QString>

#include "app/connection/core_client/core_readers.h"
#include "app/connection/records/connection_records.h"
#include "app/l10n/l10n.h"
#include "app/ui/theme.h"
#include "app/widgets/connection_switch.h"

namespace qorv {

// The connection view's values for one state.
struct HomeStatus {
    QString statusText;
    QString actionText;
    bool pending = false;
    QString stateKey;          // "idle", "error", "connecting", "reconnecting", "connected", "disconnecting"
    std::optional<QString> notice;  // the error text, else the slow-connect hint, else none
    bool error = false;        // an error is shown
    bool connected = false;
    bool idleReady = false;    // idle without an error: the switch's knob is a ring
    bool switchEnabled = true; // not while disconnecting (unless reconnecting)
    // The switch's name: the status text and the action text as two sentences
    // (switchAccessibleLabel, in the language of the texts).
    QString switchLabel;
    bool operator==(const HomeStatus &) const = default;
};

// `errorText` is the shown error's words (none: no error shown).
HomeStatus homeStatus(const L10n &texts, Phase phase, const std::optional<QString> &errorText, bool reconnecting,
                      bool connectSlow);

// The status line's texts by state key.
std::map<QString, QString> statusTextsByKey(const L10n &texts);

// The ambient background: the gradient's three stop colours (inner, middle, outer).
struct AmbientColors {
    QColor inner;
    QColor middle;
    QColor outer;
    bool operator==(const AmbientColors &) const = default;
};
AmbientColors ambientColors(const Palette &palette, Brightness brightness, Phase phase, bool error);
AmbientColors lerpAmbient(const AmbientColors &a, const AmbientColors &b, double t);
inline constexpr int kAmbientMs = 900;

// The desktop notice slot: 20 × the text scale (at least 1) + 24 px.
double noticeSlotHeight(double textScale);

}  // namespace qorv
