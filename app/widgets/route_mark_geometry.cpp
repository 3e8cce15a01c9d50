/*
 * Builds the Z-shaped curve once, in the mark's design units, and turns animation values into
 * places and sizes on it. Each version of the curve is kept as a path to stroke and as a finely
 * stepped polyline, whose running lengths let a distance be turned into a point or a stretch of
 * path. The channel is also sampled at even steps for the swell, while plain functions of flow,
 * time and offset give the dash, pulse and radii. The transform at the end stands apart and
 * depends on its bounds alone.
 */
#include "app/widgets/route_mark_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qorv {

namespace {

constexpr double kArcRadius = 2.7;
// Arcs are flattened at this angular step (degrees): chord error far below a pixel at any size.
constexpr double kArcStepDegrees = 0.25;

// A path kept as both a QPainterPath (for stroking) and a polyline (for measuring).
struct Builder {
    QPainterPath path;
    QPolygonF line;

    explicit Builder(QPointF start) {
        path.moveTo(start);
        line << start;
    }
    QPointF current() const { return line.back(); }
    // Needs two distinct points in `line`, so a lineTo() has to come before the first arcTo().
    QPointF direction() const {
        const QPointF d = line.back() - line[line.size() - 2];
        return d / std::hypot(d.x(), d.y());
    }
    void lineTo(QPointF p) {
        path.lineTo(p);
        line << p;
    }
    // An arc of the given radius, tangent to the incoming direction, turning clockwise on screen
    // (y down) or counter-clockwise, ending at `end`. Returns the end the arc actually reached.
    QPointF arcTo(QPointF end, double radius, bool clockwise) {
        // `end` sets only the angle at which the arc stops; the radius and incoming direction fix
        // the circle. An `end` off that circle is not reached, and later segments start from the
        // last point computed here.
        const QPointF p = current();
        const QPointF d = direction();
        const QPointF normal = clockwise ? QPointF(-d.y(), d.x()) : QPointF(d.y(), -d.x());
        const QPointF centre = p + normal * radius;
        // Qt's angles: degrees, 0 at three o'clock, positive counter-clockwise as seen on screen.
        const auto angleOf = [&](QPointF q) { return std::atan2(-(q.y() - centre.y()), q.x() - centre.x()) * 180.0 / std::numbers::pi; };
        const double start = angleOf(p);
        // atan2 wraps at 180 degrees, so the raw difference can have the wrong sign for the turn.
        // The first bend goes from 90 to about -76.4 degrees: a sweep of -166.4, cut into 666
        // steps.
        double sweep = angleOf(end) - start;
        if (clockwise) {
            while (sweep > 0) sweep -= 360.0;
        } else {
            while (sweep < 0) sweep += 360.0;
        }
        path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, sweep);
        const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / kArcStepDegrees)));
        for (int i = 1; i <= steps; ++i) {
            const double a = (start + sweep * i / steps) * std::numbers::pi / 180.0;
            line << QPointF(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
        }
        return line.back();
    }
};

// The bend coordinates are the tangent points for kArcRadius, so the slanted line meets both arcs
// without a corner. Change the radius and they must be worked out again.
Builder zPath(QPointF from, QPointF to) {
    Builder b(from);
    b.lineTo({18.3, 5.0});
    b.arcTo({18.93416158, 10.3244693}, kArcRadius, true);
    b.lineTo({5.06583842, 13.6755307});
    b.arcTo({5.7, 19.0}, kArcRadius, false);
    b.lineTo(to);
    return b;
}

}  // namespace

PathMetric::PathMetric(QPolygonF points) : points_(std::move(points)) {
    cumulative_.reserve(static_cast<std::size_t>(points_.size()));
    double total = 0.0;
    for (qsizetype i = 0; i < points_.size(); ++i) {
        if (i > 0) {
            const QPointF d = points_[i] - points_[i - 1];
            total += std::hypot(d.x(), d.y());
        }
        cumulative_.push_back(total);
    }
}

// Returns the index of the segment's end point, so callers read i - 1 as its start. They must rule
// out fewer than two points first.
std::size_t PathMetric::segmentAt(double d) const {
    // The first segment whose end reaches d.
    const auto it = std::lower_bound(cumulative_.begin() + 1, cumulative_.end(), d);
    return static_cast<std::size_t>(std::min<std::ptrdiff_t>(it - cumulative_.begin(), static_cast<std::ptrdiff_t>(cumulative_.size()) - 1));
}

QPointF PathMetric::pointAt(double d) const {
    if (points_.isEmpty()) return {};
    if (points_.size() == 1 || d <= 0) return points_.front();
    if (d >= length()) return points_.back();
    const std::size_t i = segmentAt(d);
    const double from = cumulative_[i - 1];
    const double span = cumulative_[i] - from;
    const double t = span > 0 ? (d - from) / span : 0.0;
    const QPointF a = points_[static_cast<qsizetype>(i - 1)];
    const QPointF b = points_[static_cast<qsizetype>(i)];
    return a + (b - a) * t;
}

QPainterPath PathMetric::extract(double from, double to) const {
    QPainterPath out;
    if (points_.size() < 2) return out;
    from = std::clamp(from, 0.0, length());
    to = std::clamp(to, 0.0, length());
    if (to <= from) return out;
    out.moveTo(pointAt(from));
    // Strictly below `to`, as the closing lineTo() adds that point itself. With vertices at 0, 10
    // and 20, extract(5, 15) gives 5, 10, 15.
    for (std::size_t i = segmentAt(from); i < cumulative_.size() && cumulative_[i] < to; ++i)
        out.lineTo(points_[static_cast<qsizetype>(i)]);
    out.lineTo(pointAt(to));
    return out;
}

const RouteMarkGeometry &RouteMarkGeometry::shared() {
    static const RouteMarkGeometry geometry;
    return geometry;
}

RouteMarkGeometry::RouteMarkGeometry() {
    Builder c = zPath(kStart, kEnd);
    Builder r = zPath({8.7, 5.0}, {15.3, 19.0});
    channel = c.path;
    route = r.path;
    channelMetric = PathMetric(c.line);
    routeMetric = PathMetric(r.line);
    const double length = channelMetric.length();
    const auto count = static_cast<std::size_t>(std::floor(length / kSampleStep)) + 1;
    channelSamples.reserve(count);
    // Distances ascend from 0, which the binary searches in paintSwell() and swellBounds() rely
    // on. The last sample may fall short of the channel's end by less than one step.
    for (std::size_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(i) * kSampleStep;
        channelSamples.push_back({d, channelMetric.pointAt(d)});
    }
}

namespace route_mark {

std::pair<double, double> dashInterval(double flow, double length) {
    const double p = std::fmod(flow * 3.0, 1.0);
    const auto clamp = [length](double v) { return std::clamp(v, 0.0, length); };
    return {clamp(1.35 * p * length - 0.35 * length), clamp(1.35 * p * length)};
}

// `e` is seconds into the 5.4 s cycle: rest at 0, ease to 1 by 2.7, rest until 3.0, ease back to 0
// at 5.4, where the next cycle joins. Both 1.5 and 4.2 give 0.5.
double pulse(double e) {
    constexpr double pi = std::numbers::pi;
    if (e < 0.3) return 0.0;
    if (e < 2.7) return (1.0 - std::cos((e - 0.3) * pi / 2.4)) / 2.0;
    if (e < 3.0) return 1.0;
    return (std::cos((e - 3.0) * pi / 2.4) + 1.0) / 2.0;
}

double beadRadius(double opening) { return opening * opening * (3.0 - 2.0 * opening) * 1.75; }

// A bell curve on top of 0.95, half the route's stroke width. With a bead of 1.75 it falls from
// 2.7 at the centre to about 0.956 at the cutoff, the threshold below which callers draw no disc.
// Their search window uses the same 6.75, so change them together.
double swellRadius(double offset, double beadRadius) {
    if (std::abs(offset) > 6.75) return 0.0;
    const double x = offset / 3.24;
    return std::exp(-1.3 * x * x) * beadRadius + 0.95;
}

}  // namespace route_mark

// Scales about the point at the horizontal centre, 8% of the height above the top, which stays
// fixed. A circle of radius 1.3 * m around it becomes an ellipse with radii 1.3 * w and 0.74 * h.
// Empty bounds give the identity.
QTransform ambientEllipseTransform(const QRectF &bounds) {
    const double w = bounds.width();
    const double h = bounds.height();
    const double m = std::min(w, h);
    if (!(m > 0)) return {};
    const double cx = bounds.center().x();
    const double sx = w / m;
    const double sy = 0.74 * h / (1.3 * m);
    const double anchor = bounds.top() - 0.08 * h;
    return QTransform(sx, 0, 0, sy, cx * (1 - sx), anchor * (1 - sy));
}

}  // namespace qorv
