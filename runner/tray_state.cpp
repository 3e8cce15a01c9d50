/*
 * Turns the app's tray message into a TrayState and derives the icon id, tooltip and blink from
 * such a state. readTrayState picks each argument through small typed readers that answer null,
 * false or a fallback for a missing or mistyped value, so one bad field does not spoil the others.
 * No state is kept here: the caller passes in the previous state and the current half of the
 * blink.
 */
#include "runner/tray_state.h"

#include <algorithm>

namespace qorv::runner {
namespace {

// The result is borrowed from the argument value, not copied. The limit counts bytes, not
// characters: 800 bytes pass, 801 read as missing.
const std::string *textArgument(const engine::EncodableValue &arguments, const char *key) {
    const auto *value = arguments.member(key);
    if (!value) return nullptr;
    const auto *text = value->getIf<std::string>();
    if (!text || text->size() > kMaxTrayTextBytes) return nullptr;
    return text;
}

bool flagArgument(const engine::EncodableValue &arguments, const char *key) {
    const auto *value = arguments.member(key);
    const bool *flag = value ? value->getIf<bool>() : nullptr;
    return flag && *flag;
}

QString labelArgument(const engine::EncodableValue &arguments, const char *key, const QString &fallback) {
    const std::string *text = textArgument(arguments, key);
    if (!text) return fallback;
    // Qt's decoder puts U+FFFD in place of each invalid sequence.
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

}  // namespace

bool isTrayPhase(std::string_view phase) {
    return std::find(kTrayPhases.begin(), kTrayPhases.end(), phase) != kTrayPhases.end();
}

TrayState readTrayState(const engine::EncodableValue &arguments, const TrayState &previous) {
    const TrayState defaults;
    TrayState next;
    if (const std::string *phase = textArgument(arguments, "phase"))
        next.phase = isTrayPhase(*phase) ? *phase : previous.phase;
    else
        next.phase = defaults.phase;
    next.hasSubscription = flagArgument(arguments, "hasSubscription");
    next.reducedMotion = flagArgument(arguments, "reducedMotion");
    next.dark = flagArgument(arguments, "dark");
    next.statusText = labelArgument(arguments, "statusText", defaults.statusText);
    next.toggleLabel = labelArgument(arguments, "toggleLabel", defaults.toggleLabel);
    next.settingsLabel = labelArgument(arguments, "settingsLabel", defaults.settingsLabel);
    next.quitLabel = labelArgument(arguments, "quitLabel", defaults.quitLabel);
    return next;
}

int trayIconId(std::string_view phase, bool blinkOn, bool darkTaskbar) {
    // "idle" and unknown phases stay at 201. While connecting, the blink swaps 205 and 203, so on
    // a dark taskbar it alternates between 206 and 204.
    int id = 201;
    if (phase == "connected") id = 205;
    else if (phase == "error") id = 207;
    else if (phase == "connecting" || phase == "reconnecting") id = blinkOn ? 205 : 203;
    return darkTaskbar ? id + 1 : id;
}

QString trayToolTip(const QString &statusText) {
    QString tip = QStringLiteral("QORV \u2014 ") + statusText;
    if (tip.size() <= kMaxToolTipUnits) return tip;
    int cut = kMaxToolTipUnits;
    // If unit 126 is the first half of a pair, its second half falls beyond the cut, so 126 units
    // are kept instead of 127.
    if (tip.at(cut - 1).isHighSurrogate()) --cut;
    return tip.left(cut);
}

bool trayBlinks(const TrayState &state) {
    return !state.reducedMotion && (state.phase == "connecting" || state.phase == "reconnecting");
}

}  // namespace qorv::runner
