#pragma once
// The connection emblem: two end points joined by a Z-shaped route. Idle it is a faint outline;
// while connecting the route draws itself and a dash runs along it; connected it is solid and a
// bead travels along the route and back. Three animations carry it (signal: how much of the
// route is drawn; flow: the repeating 5.4 s cycle; opening: the bead's growth); they stop while
// the mark is hidden or its part of the screen is muted and pick up again when it is live.
//
// Painted opaque over a copy of what lies behind it, so its frames repaint nothing else.
// Keyed "connection-mark"; hidden from assistive technology (the views around it speak for it).
#include <array>
#include <optional>
#include <vector>

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include "app/connection/records/connection_records.h"

namespace qorv {

namespace route_mark {

// Antialiased filled discs of one colour, blended from images rendered once into a premultiplied
// ARGB image at whole pixels. A disc's centre is kept to a quarter pixel and its radius to 1/16
// pixel; each such disc is rendered the first time it is asked for and kept, up to kMaxSprites
// (then all are dropped and rendered again as needed). Overlapping discs blend as separately
// filled ones would (source over).
class DiscSprites {
public:
    static constexpr qsizetype kMaxSprites = 3072;

    explicit DiscSprites(QRgb color) : color_(color) {}
    // The disc at `centre` with `radius`, both in pixels of `target` (Format_ARGB32_Premultiplied),
    // clipped to it.
    void draw(QImage &target, QPointF centre, double radius);
    // Clears the disc out of `target` as a destination-out fill would: each pixel keeps
    // (1 − coverage) of itself.
    void erase(QImage &target, QPointF centre, double radius);
    // Drops the sprites when the scale they were drawn at changes (they would not be asked for again).
    void useScale(double scale);
    qsizetype size() const { return sprites_.size(); }

private:
    // A rendered disc kept small, as a frame touches some 110 of them: per row, where its pixels
    // start, where its solid run starts and ends and where its pixels end, then the coverage of
    // its edge pixels, row after row.
    struct Sprite {
        int side = 0;
        std::vector<quint16> data;
    };

    const Sprite &sprite(QPointF centre, double radius, int &left, int &top);
    template <typename Blend, typename Solid>
    void apply(QImage &target, QPointF centre, double radius, Blend blend, Solid solid);

    QRgb color_;
    double scale_ = 0;
    QHash<quint64, Sprite> sprites_;
};

// A frame of the connected mark kept as the alpha of its changing part (row after row).
struct AlphaPatch {
    QRect rect;
    std::vector<uchar> alpha;
};
// The premultiplied `color` (opaque) at alpha a, as the raster engine's blend of it would be.
inline quint32 premultipliedAt(quint32 color, quint32 a) {
    quint32 t = (color & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 x = ((color >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// The swell around the pulse at distance `along` of the channel, for a bead of `beadRadius`: discs
// of the route colour at the channel samples within reach, blended into `target`. `toDevice` maps
// the design square to the target's pixels (a uniform scale and a translation).
void paintSwell(QImage &target, const QTransform &toDevice, double along, double beadRadius, DiscSprites &sprites);
// The part of the design square that the swell and the bead at `along` cover (the route's own
// stroke outside it is the same in every frame).
QRectF swellBounds(double along, double beadRadius);

}  // namespace route_mark

class ControlMotion;
class PaintedBackdrop;

class RouteMark : public QWidget {
    Q_OBJECT
public:
    struct Props {
        Phase phase = Phase::idle;
        double size = 112;
        bool operator==(const Props &) const = default;
    };

    // The fixed colour of the drawn route (not a palette colour).
    static constexpr QRgb kRouteColor = 0xFF6366F1;

    explicit RouteMark(QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return props_; }

    double signal() const;
    double flow() const;
    double opening() const;
    bool flowRunning() const { return flow_.state() == QAbstractAnimation::Running; }
    bool anyRunning() const;

    QSize sizeHint() const override;
    // The part of the widget a frame can change.
    QRect drawnRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void updateDrawn();
    void setValue(QVariantAnimation &a, double value);
    void animateTo(QVariantAnimation &a, double target, int ms, QEasingCurve::Type curve);
    void stopAll();
    void paintIdleLayer(const QSize &pixels, double dpr);
    // True when it was drawn anew.
    bool paintSolidLayer(const QSize &pixels, double dpr);

    // What a frame of the mark shows; equal frames look the same.
    struct Frame {
        Phase phase = Phase::idle;
        double signal = 0;
        double along = 0;  // the pulse's place (connected) or the dash's cycle (connecting)
        double bead = 0;
        bool operator==(const Frame &) const = default;
    };
    Frame frame() const;
    // The part of the widget that differs between the solid route and this frame: the swell
    // around the pulse. None when the frame is not the connected one.
    std::optional<QRect> swellRect(const Frame &f) const;

    Props props_;
    std::optional<Frame> requested_;  // the frame the last animation step asked for
    std::optional<QRect> requestedSwell_;  // its swellRect()
    bool built_ = false;
    bool initialised_ = false;
    ControlMotion *motion_;
    PaintedBackdrop *backdrop_;
    QVariantAnimation signal_;
    QVariantAnimation flow_;
    QVariantAnimation opening_;
    // The one layer, reused between frames.
    QImage layer_;
    QImage idleLayer_;
    QImage solidLayer_;  // the route and the end discs of the connected state
    // Where layer_ differs from solidLayer_ (its pixels), and whether layer_ holds the solid
    // layer elsewhere: a frame then restores and redraws only the swell.
    QRect layerSwell_;
    bool layerCurrent_ = false;
    // The connected frames drawn so far, by the pulse's quarter pixel and the bead's size: some
    // 410 of about 2 KB at 112 px; past kKeptBytes (a larger mark) they are dropped and drawn again.
    static constexpr qsizetype kKeptBytes = 1 << 20;
    QHash<quint64, route_mark::AlphaPatch> kept_;
    qsizetype keptBytes_ = 0;
    route_mark::DiscSprites swellSprites_{kRouteColor};
    QRgb idleColor_ = 0;
};

}  // namespace qorv
