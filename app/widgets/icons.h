#pragma once
// The few line icons of the shell, drawn with the painter in the colour given, so they follow
// the palette like text does. Drawn in a square; stroke width scales with it.
#include <QColor>
#include <QRectF>

class QPainter;

namespace qorv {

enum class Glyph { none, chevronStart, chevronEnd, close, send, tune, check, globe, contrast, dot, refresh };

// `direction` decides which way the start and end chevrons point.
void drawGlyph(QPainter &painter, const QRectF &box, Glyph glyph, const QColor &color,
               Qt::LayoutDirection direction = Qt::LeftToRight);

}  // namespace qorv
