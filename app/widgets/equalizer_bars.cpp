#include "app/widgets/equalizer_bars.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace qorv::equalizer {

void addBarOutline(QPainterPath &path, const Bar &bar) {
    const QRectF r = bar.rect;
    const double k = bar.radius;
    if (bar.upload) {
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + k);
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
        path.lineTo(r.right() - k, r.top());
        path.arcTo(QRectF(r.right() - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom() - k);
        path.arcTo(QRectF(r.right() - 2 * k, r.bottom() - 2 * k, 2 * k, 2 * k), 0, -90);
        path.lineTo(r.left() + k, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * k, 2 * k, 2 * k), 270, -90);
    }
    path.closeSubpath();
}

void fillBarsAsPaths(QPainter &p, const std::vector<Bar> &bars, const QColor &upload, const QColor &download) {
    // One path per direction: the bars never share a pixel, so filling them together draws what
    // filling each alone does.
    QPainterPath up, down;
    for (const Bar &bar : bars) addBarOutline(bar.upload ? up : down, bar);
    p.save();
    p.setPen(Qt::NoPen);
    if (!up.isEmpty()) p.fillPath(up, upload);
    if (!down.isEmpty()) p.fillPath(down, download);
    p.restore();
}

namespace {

constexpr int kAcross = 64;  // steps of a pixel the ends' places across are kept to
constexpr int kAlong = 8;    // and along

// A place in device pixels as a whole pixel and steps of a pixel after it.
struct Place {
    int whole;
    int steps;  // 0 … per − 1
};

Place place(double v, int per) {
    const double whole = std::floor(v);
    int steps = static_cast<int>(std::lround((v - whole) * per));
    double w = whole;
    if (steps == per) {
        steps = 0;
        w += 1;
    }
    return {static_cast<int>(w), steps};
}

}  // namespace

const QImage &BarSprites::sprite(bool upload, int across, int along) {
    QImage &s = sprites_[(upload ? 1 << 16 : 0) | across << 8 | along];
    if (!s.isNull()) return s;
    // The rounded end inside the sprite, whose rows stop at the first whole pixel past the
    // rounding; the straight side runs on past the sprite's open edge.
    const double fx = double(across) / kAcross, f = double(along) / kAlong;
    const int width = static_cast<int>(std::ceil(fx + key_.width));
    const int height = static_cast<int>(std::ceil(f + key_.radius));
    s = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    s.fill(Qt::transparent);
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing);
    Bar bar;
    bar.upload = upload;
    bar.radius = key_.radius;
    // An upload end is the sprite's top, `f` below the first row; a download end its bottom, `f`
    // above the row after the last.
    bar.rect = upload ? QRectF(fx, f, key_.width, height - f + 2) : QRectF(fx, -2, key_.width, height - f + 2);
    QPainterPath path;
    addBarOutline(path, bar);
    p.fillPath(path, QColor::fromRgba(upload ? key_.upload : key_.download));
    ++rendered_;
    return s;
}

void BarSprites::paint(QPainter &p, const std::vector<Bar> &bars, double dpr, const QColor &upload,
                       const QColor &download) {
    if (bars.empty()) return;
    const double width = bars.front().rect.width() * dpr;
    const double radius = width / 2;
    const Key key{width, radius, upload.rgba(), download.rgba()};
    if (!(key == key_)) {
        key_ = key;
        sprites_.clear();
    }
    std::vector<Bar> short_;
    p.save();
    p.scale(1 / dpr, 1 / dpr);  // device pixels: the sprites are copied, never scaled
    for (const Bar &bar : bars) {
        const QRectF r(bar.rect.topLeft() * dpr, bar.rect.size() * dpr);
        if (bar.radius * dpr < radius - 1e-9 || std::abs(r.width() - width) > 1e-9) {
            short_.push_back(bar);
            continue;
        }
        const Place x = place(r.left(), kAcross);
        const double left = x.whole + double(x.steps) / kAcross;
        const QColor &colour = bar.upload ? upload : download;
        if (bar.upload) {
            const Place top = place(r.top(), kAlong);
            const QImage &end = sprite(true, x.steps, top.steps);
            const int bodyTop = top.whole + end.height();
            if (bodyTop > r.bottom()) {
                short_.push_back(bar);
                continue;
            }
            p.drawImage(QPoint(x.whole, top.whole), end);
            if (r.bottom() > bodyTop) p.fillRect(QRectF(left, bodyTop, width, r.bottom() - bodyTop), colour);
        } else {
            // The row after the end, and how far above it the end lies.
            const double below = std::ceil(r.bottom());
            const Place gap = place(below - r.bottom(), kAlong);
            const int after = static_cast<int>(below) - gap.whole;
            const QImage &end = sprite(false, x.steps, gap.steps);
            const int bodyBottom = after - end.height();
            if (bodyBottom < r.top()) {
                short_.push_back(bar);
                continue;
            }
            p.drawImage(QPoint(x.whole, bodyBottom), end);
            if (bodyBottom > r.top()) p.fillRect(QRectF(left, r.top(), width, bodyBottom - r.top()), colour);
        }
    }
    p.restore();
    fillBarsAsPaths(p, short_, upload, download);
}

}  // namespace qorv::equalizer
