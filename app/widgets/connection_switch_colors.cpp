/*
 * Picks the track and knob colours from fixed light and dark pairs by tone and device kind; it
 * keeps no state, so equal arguments give equal colours.
 */
#include "app/widgets/connection_switch_colors.h"

namespace qorv {

SwitchColors switchColors(SwitchTone tone, bool television, bool dark, const QColor &success) {
    const auto c = [](QRgb rgb) { return QColor::fromRgb(rgb); };
    switch (tone) {
    case SwitchTone::connected:
        // Only this case uses `success`; off television the connected knob has its own light and
        // dark pair.
        if (television) return {dark ? c(0x213A2E) : c(0xD4E9DD), success};
        return {dark ? c(0x1C3C2E) : c(0xE1F1E8), dark ? c(0x78D2A5) : c(0x71CFA2)};
    case SwitchTone::ready:
        if (television) return {dark ? c(0x282342) : c(0xDDD8EB), dark ? c(0xD8D8E0) : c(0x74747F)};
        return {dark ? c(0x252139) : c(0xDDD8EB), dark ? c(0xCECADC) : c(0x85818F)};
    case SwitchTone::other:
        break;
    }
    if (television) return {dark ? c(0x2D2D36) : c(0xE4E4EB), dark ? c(0xD8D8E0) : c(0x74747F)};
    return {dark ? c(0x2D2D36) : c(0xE4E4EB), dark ? c(0xCECADC) : c(0x85818F)};
}

}  // namespace qorv
