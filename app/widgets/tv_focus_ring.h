#pragma once
// The television's focus ring: a soft glow and an accent outline 6 px outside the focused box
// (corner radius = the frame's radius + 6), and the zoom of a focused frame, drawn by the frame's
// graphics effect over what it holds.
#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QRectF>

class QPainter;

namespace qorv {

class TvFocusFrame;

// Room a frame keeps around what it holds, so that the ring (6 px out, 2.5 px wide) is not cut off
// by the parent's edge or the next control.
inline constexpr int kTvFrameMargin = 9;

// Paints the ring around `box`; the glow is rendered once per size, radius and colour.
class TvFocusRing {
public:
    void paint(QPainter &painter, const QRectF &box, double radius, const QColor &color);

private:
    QImage glow_;
    QColor glowColor_;
    double glowRadius_ = -1;
};

// A three-pass box blur approximating a Gaussian of `sigma`, in place on a premultiplied image.
void blurImage(QImage &image, double sigma);

// The frame's effect: the frame's content scaled about its centre by the frame's zoom, then the
// ring where the frame says it stands.
class TvFocusEffect : public QGraphicsEffect {
public:
    explicit TvFocusEffect(TvFocusFrame *frame);
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    TvFocusFrame *frame_;
    TvFocusRing ring_;
};

}  // namespace qorv
