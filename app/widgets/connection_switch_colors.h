#pragma once
// The connection switch's colours: the track's tint and the knob carry the state.
#include <QColor>

namespace qorv {

enum class SwitchTone { connected, ready, other };

struct SwitchColors {
    QColor track;
    QColor knob;
    bool operator==(const SwitchColors &) const = default;
};

// `success` is the palette's success colour (the television's connected knob).
SwitchColors switchColors(SwitchTone tone, bool television, bool dark, const QColor &success);

}  // namespace qorv
