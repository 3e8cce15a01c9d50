#include "app/widgets/route_mark.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/ui_context.h"
#include "app/widgets/control_motion.h"
#include "app/widgets/painted_backdrop.h"
#include "app/widgets/route_mark_geometry.h"

namespace qorv {

namespace {

constexpr int kSignalUpMs = 650;
constexpr int kSignalDownMs = 450;
constexpr int kFlowMs = 5400;
constexpr int kOpeningMs = 280;
constexpr double kStroke = 1.9;
constexpr double kEndDisc = 3.65;

// The emblem is decoration: no node for assistive technology.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *markAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("qorv::RouteMark") && object && object->isWidgetType())
        return new HiddenAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

QPen routePen(const QColor &color) {
    QPen pen(color, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QTransform designTransform(double size) {
    QTransform t;
    t.scale(size / 32.0, size / 32.0);
    t.translate(4, 4);
    return t;
}

void designSpace(QPainter &p, double size) { p.setTransform(designTransform(size), true); }

// Keeps the buffer when size and pixel ratio are unchanged; always cleared.
void prepareLayer(QImage &layer, const QSize &pixels, double dpr) {
    if (layer.size() != pixels || layer.devicePixelRatio() != dpr) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
    }
    layer.fill(Qt::transparent);
}

// A filled circle as a 32-sided polygon (within 0.05 px of the circle at the mark's largest size;
// an ellipse would be flattened from its curves each time).
void fillDisc(QPainter &p, QPointF centre, double radius) {
    static const QPolygonF unit = [] {
        QPolygonF poly;
        for (int i = 0; i < 32; ++i) {
            const double a = i * 2 * M_PI / 32;
            poly << QPointF(std::cos(a), std::sin(a));
        }
        return poly;
    }();
    QPolygonF disc(unit.size());
    for (qsizetype i = 0; i < unit.size(); ++i) disc[i] = centre + unit[i] * radius;
    p.drawPolygon(disc);
}

void solidPoint(QPainter &p, QPointF at, const QColor &color) {
    p.setPen(routePen(color));
    p.setBrush(color);
    p.drawEllipse(at, RouteMarkGeometry::kEndRadius, RouteMarkGeometry::kEndRadius);
}

}  // namespace

namespace route_mark {

void DiscSprites::useScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    sprites_.clear();
}

namespace {

// x × a / 255 on each byte, rounded as the raster engine's own source-over blend rounds.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

}  // namespace

const DiscSprites::Sprite &DiscSprites::sprite(QPointF centre, double radius, int &left, int &top) {
    const double qx = std::round(centre.x() * 4);
    const double qy = std::round(centre.y() * 4);
    const auto qr = static_cast<quint64>(std::max(0.0, std::round(radius * 16)));
    const int fx = static_cast<int>(qx - 4 * std::floor(qx / 4));
    const int fy = static_cast<int>(qy - 4 * std::floor(qy / 4));
    const int pad = static_cast<int>(std::ceil(qr / 16.0)) + 1;
    left = static_cast<int>(std::floor(qx / 4)) - pad;
    top = static_cast<int>(std::floor(qy / 4)) - pad;
    const quint64 key = qr << 4 | static_cast<quint64>(fx) << 2 | static_cast<quint64>(fy);
    auto it = sprites_.constFind(key);
    if (it != sprites_.constEnd()) return *it;
    if (sprites_.size() >= kMaxSprites) sprites_.clear();
    QImage image(2 * pad + 1, 2 * pad + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter s(&image);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor::fromRgba(color_));
        fillDisc(s, QPointF(pad + fx / 4.0, pad + fy / 4.0), qr / 16.0);
    }
    // A disc's row: empty, an antialiased edge, a solid run, an edge, empty. Its pixels are the
    // colour times their coverage, so the coverage is all there is to keep.
    Sprite sprite;
    sprite.side = image.width();
    const int w = image.width();
    sprite.data.resize(static_cast<std::size_t>(4 * w));
    for (int y = 0; y < w; ++y) {
        const auto *px = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        int from = 0, to = w;
        while (from < to && qAlpha(px[from]) == 0) ++from;
        while (to > from && qAlpha(px[to - 1]) == 0) --to;
        int solidFrom = from;
        while (solidFrom < to && qAlpha(px[solidFrom]) != 255) ++solidFrom;
        int solidTo = solidFrom;
        while (solidTo < to && qAlpha(px[solidTo]) == 255) ++solidTo;
        // Anything solid past the run (not for a disc) is kept as an edge.
        if (std::find_if(px + solidTo, px + to, [](quint32 p) { return qAlpha(p) == 255; }) != px + to)
            solidFrom = solidTo = to;
        auto *row = sprite.data.data() + 4 * y;
        row[0] = static_cast<quint16>(from);
        row[1] = static_cast<quint16>(solidFrom);
        row[2] = static_cast<quint16>(solidTo);
        row[3] = static_cast<quint16>(to);
        for (int x = from; x < solidFrom; ++x) sprite.data.push_back(static_cast<quint16>(qAlpha(px[x])));
        for (int x = solidTo; x < to; ++x) sprite.data.push_back(static_cast<quint16>(qAlpha(px[x])));
    }
    sprite.data.shrink_to_fit();
    return *sprites_.insert(key, std::move(sprite));
}

template <typename Blend, typename Solid>
void DiscSprites::apply(QImage &target, QPointF centre, double radius, Blend blendPixel, Solid solid) {
    int left = 0, top = 0;
    const Sprite &sprite = this->sprite(centre, radius, left, top);
    const QRect clipped = QRect(left, top, sprite.side, sprite.side) & target.rect();
    if (clipped.isEmpty()) return;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const quint16 *coverage = sprite.data.data() + 4 * sprite.side;
    for (int y = top; y < top + sprite.side; ++y) {
        const quint16 *row = sprite.data.data() + 4 * (y - top);
        const quint16 *edge = coverage;
        coverage += (row[1] - row[0]) + (row[3] - row[2]);
        if (y < clipped.top() || y > clipped.bottom()) continue;
        auto *dst = reinterpret_cast<quint32 *>(bits + y * stride);
        const auto blend = [&](int from, int to) {
            for (int x = from; x < to; ++x, ++edge) {
                const int at = x + left;
                if (at < clipped.left() || at > clipped.right()) continue;
                dst[at] = blendPixel(dst[at], *edge);
            }
        };
        blend(row[0], row[1]);
        solid(dst + std::clamp(row[1] + left, clipped.left(), clipped.right() + 1),
              dst + std::clamp(row[2] + left, clipped.left(), clipped.right() + 1));
        blend(row[2], row[3]);
    }
}

void DiscSprites::draw(QImage &target, QPointF centre, double radius) {
    // Source over: the edges blended, the solid run filled.
    const quint32 color = qPremultiply(color_);
    apply(
        target, centre, radius,
        [color](quint32 d, quint32 cover) {
            const quint32 s = byteMul(color, cover);
            return s + byteMul(d, 255 - qAlpha(s));
        },
        [color](quint32 *from, quint32 *to) { std::fill(from, to, color); });
}

void DiscSprites::erase(QImage &target, QPointF centre, double radius) {
    // Destination out: the edges keep the uncovered part, the solid run is cleared.
    apply(
        target, centre, radius, [](quint32 d, quint32 cover) { return byteMul(d, 255 - cover); },
        [](quint32 *from, quint32 *to) { std::fill(from, to, 0u); });
}

void paintSwell(QImage &target, const QTransform &toDevice, double along, double beadRadius, DiscSprites &sprites) {
    const double scale = toDevice.m11();
    sprites.useScale(scale);
    const auto &samples = RouteMarkGeometry::shared().channelSamples;
    // Only the samples within reach of the pulse.
    const auto first = std::lower_bound(samples.begin(), samples.end(), along - 6.75,
                                        [](const RouteMarkSample &a, double d) { return a.distance < d; });
    for (auto it = first; it != samples.end() && it->distance <= along + 6.75; ++it) {
        const double r = swellRadius(it->distance - along, beadRadius);
        if (r > 0.956) sprites.draw(target, toDevice.map(it->point), r * scale);
    }
}

QRectF swellBounds(double along, double beadRadius) {
    const auto &samples = RouteMarkGeometry::shared().channelSamples;
    const auto first = std::lower_bound(samples.begin(), samples.end(), along - 6.75,
                                        [](const RouteMarkSample &a, double d) { return a.distance < d; });
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (auto it = first; it != samples.end() && it->distance <= along + 6.75; ++it) {
        const double r = swellRadius(it->distance - along, beadRadius);
        if (r <= 0.956) continue;
        left = std::min(left, it->point.x() - r);
        right = std::max(right, it->point.x() + r);
        top = std::min(top, it->point.y() - r);
        bottom = std::max(bottom, it->point.y() + r);
    }
    if (right < left) return {};
    return {QPointF(left, top), QPointF(right, bottom)};
}

}  // namespace route_mark

RouteMark::RouteMark(QWidget *parent)
    : QWidget(parent), motion_(new ControlMotion(this)), backdrop_(new PaintedBackdrop(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(markAccessibleFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("connection-mark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QVariantAnimation *a : {&signal_, &flow_, &opening_}) {
        a->setStartValue(0.0);
        a->setEndValue(0.0);
        connect(a, &QVariantAnimation::valueChanged, this, &RouteMark::updateDrawn);
    }
    flow_.setEasingCurve(QEasingCurve::Linear);
    connect(motion_, &ControlMotion::liveChanged, this, [this](bool live) {
        if (!live) stopAll();
        else if (built_) sync();
    });
    connect(motion_, &ControlMotion::motionChanged, this, [this] {
        if (built_) sync();
    });
}

double RouteMark::signal() const { return signal_.currentValue().toDouble(); }
double RouteMark::flow() const { return flow_.currentValue().toDouble(); }
double RouteMark::opening() const { return opening_.currentValue().toDouble(); }

bool RouteMark::anyRunning() const {
    return signal_.state() != QAbstractAnimation::Stopped || flow_.state() != QAbstractAnimation::Stopped ||
           opening_.state() != QAbstractAnimation::Stopped;
}

QSize RouteMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(props_.size));
    return {side, side};
}

void RouteMark::setProps(Props props) {
    const bool phaseChanged = !built_ || props.phase != props_.phase;
    const bool resized = props.size != props_.size;
    props_ = props;
    built_ = true;
    if (resized) {
        // The next frame repaints all of the mark: the last request measured another size.
        requested_.reset();
        setFixedSize(sizeHint());
        update();
    }
    // A change of size alone does not synchronise.
    if (phaseChanged) sync();
}

QRect RouteMark::drawnRect() const {
    // Everything drawn (end discs, the swollen route, antialiasing) stays 5/32 of the size inside
    // the square; the header and the switch overlap the square's margin.
    const double inset = props_.size * 5.0 / 32.0 - 1.0;
    const QRectF square((width() - props_.size) / 2, (height() - props_.size) / 2, props_.size, props_.size);
    return square.adjusted(inset, inset, -inset, -inset).toAlignedRect() & rect();
}

RouteMark::Frame RouteMark::frame() const {
    Frame f;
    f.phase = props_.phase;
    f.signal = signal();
    if (f.phase == Phase::connected && f.signal >= 1.0) {
        // The bead and the swell around it: still while the pulse rests at either end.
        f.along = route_mark::pulse(flow() * kFlowMs / 1000.0);
        f.bead = route_mark::beadRadius(opening());
    } else if (f.phase == Phase::connecting) {
        f.along = flow();
    }
    return f;
}

std::optional<QRect> RouteMark::swellRect(const Frame &f) const {
    if (f.phase != Phase::connected || f.signal < 1.0) return std::nullopt;
    const double length = RouteMarkGeometry::shared().channelMetric.length();
    const QRectF design = route_mark::swellBounds(f.along * length, f.bead);
    QTransform toWidget = designTransform(props_.size);
    toWidget *= QTransform::fromTranslate((width() - props_.size) / 2, (height() - props_.size) / 2);
    // Two pixels more on every side: the sprites' quarter-pixel places and the antialiased rims.
    return toWidget.mapRect(design).toAlignedRect().adjusted(-2, -2, 2, 2) & drawnRect();
}

void RouteMark::updateDrawn() {
    // An animation step that leaves every drawn value as it was asks for no frame.
    const Frame now = frame();
    if (requested_ && *requested_ == now) return;
    // From one connected frame to the next only the swell moves: what it left and where it is.
    const std::optional<QRect> before = requested_ ? requestedSwell_ : std::nullopt;
    const std::optional<QRect> after = swellRect(now);
    requested_ = now;
    requestedSwell_ = after;
    update(before && after ? (*before | *after) : drawnRect());
}

void RouteMark::setValue(QVariantAnimation &a, double value) {
    a.stop();
    a.setStartValue(value);
    a.setEndValue(value);
    a.setDuration(0);
    a.setCurrentTime(0);
    update();
}

void RouteMark::animateTo(QVariantAnimation &a, double target, int ms, QEasingCurve::Type curve) {
    const double from = a.currentValue().toDouble();
    if (from == target) {
        if (a.state() != QAbstractAnimation::Stopped) setValue(a, target);
        return;
    }
    if (a.state() == QAbstractAnimation::Running && a.endValue().toDouble() == target) return;
    a.stop();
    a.setEasingCurve(curve);
    a.setStartValue(from);
    a.setEndValue(target);
    a.setDuration(ms);
    a.setLoopCount(1);
    a.start();
}

void RouteMark::stopAll() {
    // Stopping keeps each value: the mark stays on the frame it had.
    signal_.stop();
    flow_.stop();
    opening_.stop();
}

void RouteMark::sync() {
    if (!motion_->live()) {
        stopAll();
        return;
    }
    const bool first = !initialised_;
    initialised_ = true;
    const bool off = motion_->reduceMotion();
    const Phase phase = props_.phase;
    const bool connected = phase == Phase::connected;
    const bool connecting = phase == Phase::connecting;

    if (first || off) setValue(signal_, connected ? 1.0 : 0.0);
    else if (connected) animateTo(signal_, 1.0, kSignalUpMs, QEasingCurve::InOutCubic);
    else if (!connecting) animateTo(signal_, 0.0, kSignalDownMs, QEasingCurve::InOutCubic);

    if (!connected && !connecting) {
        flow_.stop();
        setValue(opening_, 0.0);
        return;
    }
    if (off) {
        setValue(flow_, 0.0);
        setValue(opening_, connected ? 1.0 : 0.0);
        return;
    }
    if (flow_.state() != QAbstractAnimation::Running) {
        // Repeats from where it stood, 0 to 1 every 5.4 s.
        const double at = flow();
        flow_.stop();
        flow_.setStartValue(0.0);
        flow_.setEndValue(1.0);
        flow_.setDuration(kFlowMs);
        flow_.setLoopCount(-1);
        flow_.start();
        flow_.setCurrentTime(static_cast<int>(std::lround(at * kFlowMs)));
    }
    if (connected) {
        // Forward to 1 over the part of the 280 ms still to go.
        const double at = opening();
        animateTo(opening_, 1.0, static_cast<int>(std::lround((1.0 - at) * kOpeningMs)), QEasingCurve::Linear);
    }
}

bool RouteMark::paintSolidLayer(const QSize &pixels, double dpr) {
    if (solidLayer_.size() == pixels && solidLayer_.devicePixelRatio() == dpr) return false;
    prepareLayer(solidLayer_, pixels, dpr);
    const QColor route = QColor::fromRgba(kRouteColor);
    QPainter p(&solidLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    designSpace(p, props_.size);
    p.setPen(routePen(route));
    p.setBrush(Qt::NoBrush);
    p.drawPath(RouteMarkGeometry::shared().route);
    p.setPen(Qt::NoPen);
    p.setBrush(route);
    p.drawEllipse(RouteMarkGeometry::kStart, kEndDisc, kEndDisc);
    p.drawEllipse(RouteMarkGeometry::kEnd, kEndDisc, kEndDisc);
    return true;
}

void RouteMark::paintIdleLayer(const QSize &pixels, double dpr) {
    const QColor muted = UiContext::of(this).palette().muted;
    if (idleLayer_.size() == pixels && idleLayer_.devicePixelRatio() == dpr && idleColor_ == muted.rgba()) return;
    idleColor_ = muted.rgba();
    prepareLayer(idleLayer_, pixels, dpr);
    QPainter p(&idleLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    designSpace(p, props_.size);
    const auto &g = RouteMarkGeometry::shared();
    p.setPen(routePen(muted));
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.route);
    p.drawEllipse(RouteMarkGeometry::kStart, RouteMarkGeometry::kEndRadius, RouteMarkGeometry::kEndRadius);
    p.drawEllipse(RouteMarkGeometry::kEnd, RouteMarkGeometry::kEndRadius, RouteMarkGeometry::kEndRadius);
}

void RouteMark::paintEvent(QPaintEvent *) {
    const auto &g = RouteMarkGeometry::shared();
    const QColor route = QColor::fromRgba(kRouteColor);
    const double dpr = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(props_.size * dpr)), static_cast<int>(std::ceil(props_.size * dpr)));
    const double s = signal();
    const Phase phase = props_.phase;
    QPainter out(this);
    // Opaque over a copy of the glow: the bead's frames repaint the mark alone.
    backdrop_->paint(out);
    out.setRenderHint(QPainter::Antialiasing);
    // Centred when the widget is given more room than its size.
    out.translate((width() - props_.size) / 2, (height() - props_.size) / 2);

    if (!(phase == Phase::connected && s >= 1.0)) {
        paintIdleLayer(pixels, dpr);
        out.save();
        out.setOpacity(0.4);
        out.drawImage(QPointF(0, 0), idleLayer_);
        out.restore();
        designSpace(out, props_.size);
        const double length = g.routeMetric.length();
        out.setBrush(Qt::NoBrush);
        out.setPen(routePen(route));
        if (s > 0) out.drawPath(g.routeMetric.extract(0, s * length));
        if (phase == Phase::connecting) {
            const auto [from, to] = route_mark::dashInterval(flow(), length);
            if (to > from) out.drawPath(g.routeMetric.extract(from, to));
        }
        if (phase == Phase::connecting || s > 0) solidPoint(out, RouteMarkGeometry::kStart, route);
        if (s >= 0.98) solidPoint(out, RouteMarkGeometry::kEnd, route);
        return;
    }

    // Connected and fully drawn: one layer, with the bead cut out of it. The route and its end
    // discs are the same in every frame: they are drawn once, and a frame puts back only the part
    // the last swell covered before it draws the new one.
    if (paintSolidLayer(pixels, dpr)) {
        layerCurrent_ = false;
        kept_.clear();
        keptBytes_ = 0;
    }
    if (layer_.size() != pixels || layer_.devicePixelRatio() != dpr) {
        layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(dpr);
        layerCurrent_ = false;
    }
    if (!layerCurrent_) {
        std::memcpy(layer_.bits(), solidLayer_.constBits(), static_cast<std::size_t>(layer_.sizeInBytes()));
        layerCurrent_ = true;
    } else if (const QRect back = layerSwell_ & layer_.rect(); !back.isEmpty()) {
        const auto bytes = static_cast<std::size_t>(back.width()) * 4;
        for (int y = back.top(); y <= back.bottom(); ++y)
            std::memcpy(layer_.scanLine(y) + back.left() * 4, solidLayer_.constScanLine(y) + back.left() * 4, bytes);
    }
    // The swell (some 110 discs a frame) blended straight into the layer's pixels, then the bead
    // cut out of it. The pulse is kept to a quarter pixel along the channel (the discs' places and
    // the bead's centre already are): the frames of one cycle are the frames of the next, and each
    // is drawn once and then copied. Everything in the layer is the route colour, so a frame is
    // kept as its alpha alone.
    const Frame drawn = frame();
    const QTransform toDevice = designTransform(props_.size) * QTransform::fromScale(dpr, dpr);
    const double quarter = 4 * toDevice.m11();
    const auto step = static_cast<qint64>(std::llround(drawn.along * g.channelMetric.length() * quarter));
    const double f = step / quarter;
    const double bead = drawn.bead;
    const quint64 key = static_cast<quint64>(step) << 20 | static_cast<quint64>(std::llround(bead * toDevice.m11() * 16));
    const quint32 color = qPremultiply(kRouteColor);
    const auto paintKept = [&](const route_mark::AlphaPatch &patch) {
        const int w = patch.rect.width();
        for (int y = 0; y < patch.rect.height(); ++y) {
            auto *dst = reinterpret_cast<quint32 *>(layer_.scanLine(patch.rect.top() + y)) + patch.rect.left();
            const uchar *a = patch.alpha.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) dst[x] = route_mark::premultipliedAt(color, a[x]);
        }
    };
    if (const auto it = kept_.constFind(key); it != kept_.constEnd()) {
        paintKept(*it);
        layerSwell_ = it->rect;
    } else {
        route_mark::paintSwell(layer_, toDevice, f, bead, swellSprites_);
        if (bead > 0) swellSprites_.erase(layer_, toDevice.map(g.channelMetric.pointAt(f)), bead * toDevice.m11());
        route_mark::AlphaPatch patch;
        patch.rect = toDevice.mapRect(route_mark::swellBounds(f, bead)).toAlignedRect().adjusted(-2, -2, 2, 2) & layer_.rect();
        patch.alpha.resize(static_cast<std::size_t>(patch.rect.width()) * patch.rect.height());
        for (int y = 0; y < patch.rect.height(); ++y) {
            const auto *src = reinterpret_cast<const quint32 *>(layer_.constScanLine(patch.rect.top() + y)) + patch.rect.left();
            for (int x = 0; x < patch.rect.width(); ++x)
                patch.alpha[static_cast<std::size_t>(y) * patch.rect.width() + x] = static_cast<uchar>(qAlpha(src[x]));
        }
        // Drawn as a kept frame is, so the first cycle looks as every later one.
        paintKept(patch);
        layerSwell_ = patch.rect;
        keptBytes_ += static_cast<qsizetype>(patch.alpha.size());
        if (keptBytes_ > kKeptBytes) {
            kept_.clear();
            keptBytes_ = static_cast<qsizetype>(patch.alpha.size());
        }
        kept_.insert(key, std::move(patch));
    }
    out.drawImage(QPointF(0, 0), layer_);
}

}  // namespace qorv
