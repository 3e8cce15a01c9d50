/*
 * Draws small symbols from strokes and fills, scaled to a square centred in the given box. Points
 * are written as fractions of that square and mapped by at(), so a symbol keeps its proportions at
 * any size. The pen and an empty brush are set before the switch, cases change them as needed, and
 * save() and restore() hand the painter back as it came.
 */
#include "app/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qorv {

void drawGlyph(QPainter &p, const QRectF &box, Glyph glyph, const QColor &color, Qt::LayoutDirection direction) {
    if (glyph == Glyph::none) return;
    const double s = std::min(box.width(), box.height());
    // A box 40 wide and 20 high gives a square of 20 that starts 10 in from the left.
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The stroke grows with the size but stays at least 1.5, which holds up to a size of 16.5.
    const double w = std::max(1.5, s / 11.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    const bool rtl = direction == Qt::RightToLeft;
    switch (glyph) {
    case Glyph::chevronStart:
    case Glyph::chevronEnd: {
        // Right to left flips the answer: chevronStart points left in a left-to-right layout and
        // right in the other.
        const bool left = (glyph == Glyph::chevronStart) != rtl;
        if (left) p.drawPolyline(QPolygonF{at(0.62, 0.22), at(0.36, 0.5), at(0.62, 0.78)});
        else p.drawPolyline(QPolygonF{at(0.38, 0.22), at(0.64, 0.5), at(0.38, 0.78)});
        break;
    }
    case Glyph::close:
        p.drawLine(at(0.26, 0.26), at(0.74, 0.74));
        p.drawLine(at(0.74, 0.26), at(0.26, 0.74));
        break;
    case Glyph::send: {
        // Points along the reading direction.
        if (rtl) {
            // Together these map x to twice the centre minus x, so the mirrored shape stays inside
            // the box.
            p.translate(r.center().x() * 2, 0);
            p.scale(-1, 1);
        }
        QPainterPath path;
        path.moveTo(at(0.14, 0.2));
        path.lineTo(at(0.88, 0.5));
        path.lineTo(at(0.14, 0.8));
        path.lineTo(at(0.24, 0.5));
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case Glyph::tune:
        for (int i = 0; i < 3; ++i) {
            const double y = 0.27 + i * 0.23;
            p.drawLine(at(0.16, y), at(0.84, y));
        }
        p.setBrush(color);
        // Each knob's height repeats a line's from the loop above: 0.27, 0.5 and 0.73.
        p.drawEllipse(at(0.35, 0.27), s * 0.07, s * 0.07);
        p.drawEllipse(at(0.65, 0.5), s * 0.07, s * 0.07);
        p.drawEllipse(at(0.42, 0.73), s * 0.07, s * 0.07);
        break;
    case Glyph::check:
        p.drawPolyline(QPolygonF{at(0.2, 0.52), at(0.42, 0.72), at(0.8, 0.3)});
        break;
    case Glyph::globe:
        p.drawEllipse(at(0.5, 0.5), s * 0.34, s * 0.34);
        p.drawEllipse(at(0.5, 0.5), s * 0.15, s * 0.34);
        p.drawLine(at(0.16, 0.5), at(0.84, 0.5));
        break;
    case Glyph::contrast: {
        p.drawEllipse(at(0.5, 0.5), s * 0.34, s * 0.34);
        QPainterPath half;
        half.moveTo(at(0.5, 0.16));
        // From the top, a negative sweep runs clockwise, so the right half is filled.
        half.arcTo(QRectF(at(0.16, 0.16), at(0.84, 0.84)), 90, -180);
        half.closeSubpath();
        p.setBrush(color);
        p.drawPath(half);
        break;
    }
    // drawArc() takes sixteenths of a degree: from 60 degrees, 290 counter-clockwise to 350, which
    // leaves a gap of 70.
    case Glyph::refresh: {
        // A circle of arrow, open at the top right, its head at the open end.
        p.drawArc(QRectF(at(0.2, 0.2), at(0.8, 0.8)), 60 * 16, 290 * 16);
        // This is the arc's start: 0.5 + 0.3 cos 60° = 0.65 across and 0.5 - 0.3 sin 60° = 0.24
        // down.
        const QPointF head = at(0.65, 0.24);
        p.drawPolyline(QPolygonF{head + QPointF(-0.16 * s, -0.02 * s), head, head + QPointF(0.01 * s, 0.16 * s)});
        break;
    }
    case Glyph::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r);
        break;
    case Glyph::none:
        break;
    }
    p.restore();
}

}  // namespace qorv
