#pragma once
// The connection emblem's shape in its 24 × 24 design square, computed once per process: the
// channel (centre to centre of the two end points), the route (rim to rim), their length lookups
// and the channel sampled every 0.11875 units. Plus the pure rules of its animation and the
// ellipse transform of the home page's background glow.
#include <utility>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

namespace qorv {

// Length along a polyline: flattened once, cumulative lengths, points and sub-paths by distance.
// (Qt has no path measuring of its own.)
class PathMetric {
public:
    PathMetric() = default;
    explicit PathMetric(QPolygonF points);

    double length() const { return cumulative_.empty() ? 0.0 : cumulative_.back(); }
    // The point at distance d, clamped to the ends.
    QPointF pointAt(double d) const;
    // The part between two distances (clamped, from ≤ to) as an open path.
    QPainterPath extract(double from, double to) const;
    const QPolygonF &points() const { return points_; }

private:
    std::size_t segmentAt(double d) const;

    QPolygonF points_;
    std::vector<double> cumulative_;
};

struct RouteMarkSample {
    double distance;
    QPointF point;
};

class RouteMarkGeometry {
public:
    static const RouteMarkGeometry &shared();

    QPainterPath channel;
    QPainterPath route;
    PathMetric channelMetric;
    PathMetric routeMetric;
    std::vector<RouteMarkSample> channelSamples;

    static constexpr QPointF kStart{6.0, 5.0};
    static constexpr QPointF kEnd{18.0, 19.0};
    static constexpr double kEndRadius = 2.7;
    static constexpr double kSampleStep = 0.11875;

private:
    RouteMarkGeometry();
};

namespace route_mark {

// The running dash while connecting: [1.35pL − 0.35L, 1.35pL] clamped to [0, L], p = 3·flow mod 1.
std::pair<double, double> dashInterval(double flow, double length);
// Pulse position (0 at the start, 1 at the end) at flow time e seconds of the 5.4 s cycle: rest
// 0.3 s, glide 2.4 s, rest 0.3 s, glide back 2.4 s.
double pulse(double e);
// Bead radius from the opening progress s: smoothstep × 1.75.
double beadRadius(double opening);
// Radius of the swell at a channel sample d units from the pulse (0 beyond ±6.75).
double swellRadius(double offset, double beadRadius);

}  // namespace route_mark

// Stretches a radial gradient sized by the shortest side into an ellipse spanning the full width
// and 74 % of the height, anchored 8 % of the height above the top; identity for an empty box.
QTransform ambientEllipseTransform(const QRectF &bounds);

}  // namespace qorv
