#include "runner/tray_icons.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace qorv::runner {
namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 256};

void paintRoute(QPainter &p, RouteGlyph glyph, const QColor &ink, double size) {
    const double stroke = std::max(1.5, size * 0.09);
    const double r = size * 0.14;
    const QPointF upper(size * 0.68, size * 0.2);
    const QPointF lower(size * 0.32, size * 0.8);

    QPainterPath route;
    route.moveTo(upper.x(), upper.y() + r);
    route.cubicTo(size * 0.68, size * 0.62, size * 0.32, size * 0.38, lower.x(), lower.y() - r);
    p.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(route);

    const bool upperFilled = glyph == RouteGlyph::UpperFilled || glyph == RouteGlyph::BothFilled;
    const bool lowerFilled = glyph == RouteGlyph::BothFilled;
    p.setBrush(upperFilled ? QBrush(ink) : Qt::NoBrush);
    p.drawEllipse(upper, r, r);
    p.setBrush(lowerFilled ? QBrush(ink) : Qt::NoBrush);
    p.drawEllipse(lower, r, r);
    if (glyph == RouteGlyph::ErrorDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const double dot = std::max(1.5, size * 0.08);
        p.drawEllipse(QPointF(lower.x() + r * 2.6, lower.y()), dot, dot);
    }
}

}  // namespace

RouteGlyph glyphOf(int iconId) {
    switch ((iconId - 201) / 2) {
    case 1:
        return RouteGlyph::UpperFilled;
    case 2:
        return RouteGlyph::BothFilled;
    case 3:
        return RouteGlyph::ErrorDot;
    default:
        return RouteGlyph::Open;
    }
}

QImage paintRouteGlyph(RouteGlyph glyph, bool white, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoute(p, glyph, white ? QColor(Qt::white) : QColor(0x1b, 0x1f, 0x24), size);
    return image;
}

QIcon trayIcon(int iconId) {
    QIcon icon;
    const bool white = iconId % 2 == 0;
    for (int size : kSizes) icon.addPixmap(QPixmap::fromImage(paintRouteGlyph(glyphOf(iconId), white, size)));
    return icon;
}

QIcon appIcon() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xeb));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    p.translate(40, 40);
    paintRoute(p, RouteGlyph::BothFilled, Qt::white, 176);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace qorv::runner
