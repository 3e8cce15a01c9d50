#include "runner/tray_icons.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include <QApplication>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace qorv::runner {
namespace {

constexpr int kTraySizes[] = {16, 32, 48, 64, 256};
constexpr int kAppIconSize = 256;

// An icon that keeps no pixels: it offers a fixed set of square sizes and paints the one a caller
// asks for when it is asked, so an icon held by the tray or a window costs its painter and nothing
// else (the five tray sizes were 293 KB, the window icon 262 KB, for images painted once or never).
// A size in between is served as a set of pixmaps of those sizes would be: the smallest offered
// size that covers it (else the largest), smoothly scaled down, with the style's look for a
// non-normal mode.
class PaintedIconEngine final : public QIconEngine {
public:
    using Painter = std::function<QImage(int size)>;

    PaintedIconEngine(QList<int> sizes, Painter paint) : sizes_(std::move(sizes)), paint_(std::move(paint)) {
        std::sort(sizes_.begin(), sizes_.end());
    }

    QIconEngine *clone() const override { return new PaintedIconEngine(*this); }
    QString key() const override { return QStringLiteral("qorv.painted"); }
    bool isNull() override { return sizes_.isEmpty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        // Only the normal, off look is painted; the others are derived from it.
        if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
        for (int s : sizes_) sizes.push_back(QSize(s, s));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        if (sizes_.isEmpty() || size.isEmpty()) return {};
        const int side = sourceSide(size);
        return side > size.width() || side > size.height() ? QSize(side, side).scaled(size, Qt::KeepAspectRatio)
                                                           : QSize(side, side);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        const QSize target = actualSize(size, mode, state);
        if (target.isEmpty()) return {};
        const int side = sourceSide(size);
        QPixmap pm = QPixmap::fromImage(paint_(side));
        if (pm.size() != target) pm = pm.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            if (const QStyle *style = QApplication::style()) {
                QStyleOption option;
                option.palette = QApplication::palette();
                const QPixmap generated = style->generatedIconPixmap(mode, pm, &option);
                if (!generated.isNull()) pm = generated;
            }
        }
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice *device = painter->device();
        const qreal dpr = device ? device->devicePixelRatioF() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }

private:
    PaintedIconEngine(const PaintedIconEngine &) = default;

    // The smallest offered side whose area covers the asked size's, else the largest.
    int sourceSide(const QSize &size) const {
        const qint64 asked = qint64(size.width()) * size.height();
        for (int s : sizes_)
            if (qint64(s) * s >= asked) return s;
        return sizes_.back();
    }

    QList<int> sizes_;
    Painter paint_;
};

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
    const RouteGlyph glyph = glyphOf(iconId);
    const bool white = iconId % 2 == 0;
    const QList<int> sizes(std::begin(kTraySizes), std::end(kTraySizes));
    return QIcon(new PaintedIconEngine(sizes, [glyph, white](int size) { return paintRouteGlyph(glyph, white, size); }));
}

QImage paintAppIcon() {
    QImage image(kAppIconSize, kAppIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xeb));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    p.translate(40, 40);
    paintRoute(p, RouteGlyph::BothFilled, Qt::white, 176);
    p.end();
    return image;
}

QIcon appIcon() {
    return QIcon(new PaintedIconEngine({kAppIconSize}, [](int) { return paintAppIcon(); }));
}

}  // namespace qorv::runner
