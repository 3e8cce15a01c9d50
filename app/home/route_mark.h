#pragma once
// The connection emblem: two end points joined by a Z-shaped route. Idle it is a faint outline;
// while connecting the route draws itself and a dash runs along it; connected it is solid and a
// bead travels along the route and back. Three animations carry it (signal: how much of the
// route is drawn; flow: the repeating 5.4 s cycle; opening: the bead's growth); they stop while
// the mark is hidden or its part of the screen is muted and pick up again when it is live.
//
// Painted opaque over a copy of what lies behind it, so its frames repaint nothing else.
// Keyed "connection-mark"; hidden from assistive technology (the views around it speak for it).
#include <optional>

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include "app/connection/records/connection_records.h"

namespace qorv {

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
    void paintSolidLayer(const QSize &pixels, double dpr);

    // What a frame of the mark shows; equal frames look the same.
    struct Frame {
        Phase phase = Phase::idle;
        double signal = 0;
        double along = 0;  // the pulse's place (connected) or the dash's cycle (connecting)
        double bead = 0;
        bool operator==(const Frame &) const = default;
    };
    Frame frame() const;

    Props props_;
    std::optional<Frame> requested_;  // the frame the last animation step asked for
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
    QRgb idleColor_ = 0;
};

}  // namespace qorv
