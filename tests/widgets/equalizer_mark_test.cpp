// The equalizer's glide and static modes, and the route mark's controllers and drawing, on the
// manual driver; neither produces a frame while hidden.
#include <cmath>

#include <QPainter>
#include <QSignalSpy>

#include "app/widgets/route_mark.h"
#include "app/widgets/route_mark_geometry.h"
#include "app/widgets/equalizer_bars.h"
#include "app/widgets/traffic_equalizer.h"
#include "tests/widgets/view_fixture.h"

namespace qorv {
namespace {

using testing::near;

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class EqualizerTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        eq = new TrafficEqualizer(root());
        eq->setGeometry(0, 0, 100, 60);
        eq->show();
    }
    TrafficEqualizer::Props props(std::vector<double> up, std::int64_t generation = 0) {
        TrafficEqualizer::Props p;
        for (double v : up) p.upload.push_back(v);
        p.download = p.upload;
        p.ceiling = 1000;
        p.barWidth = 3;
        p.generation = generation;
        return p;
    }
    std::optional<double> last() const { return eq->shownUpload().back(); }
    TrafficEqualizer *eq = nullptr;
};

TEST_F(EqualizerTest, ANewSampleGlidesOver280Milliseconds) {
    eq->setProps(props({0}));
    EXPECT_EQ(eq->columnCount(), 25);
    EXPECT_EQ(last(), 0.0);
    eq->setProps(props({1000}));
    EXPECT_TRUE(eq->animating());
    advance(100);
    ASSERT_TRUE(last());
    EXPECT_GT(*last(), 0.0);
    EXPECT_LT(*last(), 1.0);
    advance(200);
    EXPECT_FALSE(eq->animating());
    EXPECT_DOUBLE_EQ(*last(), 1.0);
}

TEST_F(EqualizerTest, ResizeReplacedSamplesAndStaticModesJump) {
    eq->setProps(props({0}));
    eq->setProps(props({0, 1000}));
    eq->resize(200, 60);  // a new column count: static
    EXPECT_FALSE(eq->animating());
    EXPECT_EQ(eq->columnCount(), 50);
    EXPECT_DOUBLE_EQ(*last(), 1.0);

    eq->setProps(props({500}, 1));  // a new generation: the replaced samples jump into place
    EXPECT_FALSE(eq->animating());

    ui().setForeground(false);
    eq->setProps(props({500, 20}, 1));
    EXPECT_FALSE(eq->animating());
    ui().setForeground(true);

    ui().setReduceMotion(true);
    eq->setProps(props({500, 20, 900}, 1));
    EXPECT_FALSE(eq->animating());
    ui().setReduceMotion(false);

    // The same samples, ceiling and generation again: nothing happens.
    eq->setProps(props({500, 20, 900}, 1));
    EXPECT_FALSE(eq->animating());
}

TEST_F(EqualizerTest, AColumnThatLostItsSamplesShrinksThenDisappears) {
    std::vector<double> sixty(60, 1000.0);
    eq->resize(25 * 4 / 25 * 25, 60);
    eq->setProps(props(sixty));
    const auto before = eq->shownUpload();
    ASSERT_TRUE(before.front());
    std::vector<double> thirty(30, 1000.0);  // the older half of the window is gone
    eq->setProps(props(thirty));
    advance(100);
    ASSERT_TRUE(eq->shownUpload().front());
    EXPECT_LT(*eq->shownUpload().front(), 1.0);
    advance(300);
    EXPECT_FALSE(eq->shownUpload().front());
}

TEST_F(EqualizerTest, BarsStandOnTheGapAndOnlyTheOuterEndIsRounded) {
    eq->setProps(props(std::vector<double>(60, 1000.0 / 1.15)));  // every column at full height
    advance(400);
    const QImage image = picture(eq);
    const QColor up = ui().palette().upload;
    const QColor down = ui().palette().success;
    // Column 0 spans x 0.5 … 3.5: probe its middle pixel column (x = 2).
    EXPECT_TRUE(near(image.pixelColor(2, 27), up));    // just above the upload base (H/2 − 2 = 28)
    EXPECT_TRUE(near(image.pixelColor(2, 7), up));     // near the top (28 − 22 = 6)
    EXPECT_FALSE(near(image.pixelColor(2, 4), up));    // above the bar
    EXPECT_FALSE(near(image.pixelColor(2, 30), up));   // the 4 px gap
    EXPECT_FALSE(near(image.pixelColor(2, 30), down));
    EXPECT_TRUE(near(image.pixelColor(2, 33), down));  // just below the download top (32)
    EXPECT_TRUE(near(image.pixelColor(2, 50), down));  // near the bottom (32 + 22 = 54)
    // The corner next to the centre line is square, the outer one rounded.
    EXPECT_TRUE(near(image.pixelColor(1, 27), up, 60));
    EXPECT_FALSE(near(image.pixelColor(1, 6), up, 40));
}

TEST_F(EqualizerTest, FramesOnlyDuringAGlideAndNoneWhileHidden) {
    eq->setProps(props({0}));
    QCoreApplication::processEvents();
    PaintCounter counter(eq);
    advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    eq->setProps(props({0, 1000}));
    advance(400);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 3);
    root()->hide();
    eq->setProps(props({0, 1000, 10}));
    counter.paints = 0;
    advance(2000);
    EXPECT_FALSE(eq->animating());
    EXPECT_EQ(counter.paints, 0);
}

// The bars drawn from their sprites and rectangles against the same bars filled as paths, at the
// pixel ratios a desktop uses, with heights that put each end at every place inside a pixel and
// bars too short for their full rounding: the same pixels, up to the ends' places kept to 1/64 of a
// pixel across and 1/8 along; the sprites are one set per column.
TEST(EqualizerBars, SpritesDrawWhatFillingThePathsDraws) {
    const QColor up(0x5b, 0x5b, 0xf0), down(0x1f, 0x8a, 0x55);
    for (double dpr : {1.0, 1.25, 1.5, 2.0}) {
        for (double opacity : {1.0, 0.5}) {
            SCOPED_TRACE(::testing::Message() << "pixel ratio " << dpr << " opacity " << opacity);
            const QSize size(300, 78);
            equalizer::Heights heights;
            for (int i = 0; i < 40; ++i) heights.push_back(i == 7 ? std::optional<double>() : std::optional<double>(0.003 + 0.0247 * i));
            const int count = equalizer::columns(size.width(), 6.65);
            heights.resize(count, 0.5);
            const auto bars = equalizer::bars(QSizeF(size), 6.65, heights, heights);
            QImage paths((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            paths.setDevicePixelRatio(dpr);
            paths.fill(Qt::transparent);
            QImage sprites = paths;
            equalizer::BarSprites cache;
            for (QImage *image : {&paths, &sprites}) {
                QPainter p(image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setOpacity(opacity);
                if (image == &paths) equalizer::fillBarsAsPaths(p, bars, up, down);
                else cache.paint(p, bars, dpr, up, down);
            }
            int worst = 0;
            qint64 covered = 0, total = 0;
            for (int y = 0; y < paths.height(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(paths.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(sprites.constScanLine(y));
                for (int x = 0; x < paths.width(); ++x) {
                    const int d = std::abs(qAlpha(a[x]) - qAlpha(b[x]));
                    worst = std::max(worst, d);
                    total += d;
                    covered += qAlpha(a[x]) > 0;
                }
            }
            ASSERT_GT(covered, 1000);
            // Only edge pixels differ (the ends by a sixteenth of a pixel's coverage or so); a bar
            // out of place or a seam between an end and its rectangle would differ by much more.
            EXPECT_LE(worst, 24);
            EXPECT_LE(double(total) / covered, 1.0);
            EXPECT_LE(cache.rendered(), 2 * count * 8);
        }
    }
}

class RouteMarkTest : public testing::ViewFixture {
protected:
    void SetUp() override { ViewFixture::SetUp(); }
    RouteMark *make(Phase phase) {
        auto *m = new RouteMark(root());
        m->setProps({phase, 112});
        m->move(10, 10);
        m->show();
        QCoreApplication::processEvents();
        return m;
    }
    // Device pixel of a design-space point.
    static QPoint at(QPointF design, double size = 112) {
        return ((design + QPointF(4, 4)) * size / 32).toPoint();
    }
};

TEST_F(RouteMarkTest, CreatedConnectedIsFullAtOnceAndTheBeadTravels) {
    RouteMark *m = make(Phase::connected);
    EXPECT_EQ(m->signal(), 1.0);
    EXPECT_TRUE(m->flowRunning());
    const double flow0 = m->flow();
    advance(500);
    EXPECT_GT(m->flow(), flow0);
}

TEST_F(RouteMarkTest, ConnectedToIdleUndrawsOver450Milliseconds) {
    RouteMark *m = make(Phase::connected);
    m->setProps({Phase::idle, 112});
    advance(100);
    EXPECT_GT(m->signal(), 0.9);
    EXPECT_LT(m->signal(), 1.0);
    EXPECT_FALSE(m->flowRunning());
    EXPECT_EQ(m->opening(), 0.0);
    advance(400);
    EXPECT_EQ(m->signal(), 0.0);
    EXPECT_FALSE(m->anyRunning());
}

TEST_F(RouteMarkTest, ConnectingBuildsNothingButRunsTheDash) {
    RouteMark *m = make(Phase::idle);
    m->setProps({Phase::connecting, 112});
    advance(300);
    EXPECT_EQ(m->signal(), 0.0);
    EXPECT_TRUE(m->flowRunning());
    EXPECT_EQ(m->opening(), 0.0);
    m->setProps({Phase::connected, 112});
    advance(300);
    EXPECT_GT(m->signal(), 0.0);
    EXPECT_EQ(m->opening(), 1.0);
    advance(400);
    EXPECT_EQ(m->signal(), 1.0);
}

TEST_F(RouteMarkTest, AnimationsOffWhileConnectedRestsThePulseWithAFullBead) {
    ui().setReduceMotion(true);
    RouteMark *m = make(Phase::connected);
    EXPECT_EQ(m->signal(), 1.0);
    EXPECT_EQ(m->flow(), 0.0);
    EXPECT_FALSE(m->flowRunning());
    EXPECT_EQ(m->opening(), 1.0);
    // The bead rests at the start: its centre is cut out of the start disc.
    const QImage image = picture(m);
    const QColor centre = image.pixelColor(at(RouteMarkGeometry::kStart));
    EXPECT_FALSE(near(centre, QColor::fromRgba(RouteMark::kRouteColor), 40)) << centre.name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(at(RouteMarkGeometry::kStart + QPointF(2.2, 0))), QColor::fromRgba(RouteMark::kRouteColor)));
    EXPECT_TRUE(near(image.pixelColor(at(RouteMarkGeometry::kEnd)), QColor::fromRgba(RouteMark::kRouteColor)));
}

TEST_F(RouteMarkTest, MutedOrHiddenTheMarkStaysOnItsFrameAndCostsNothing) {
    RouteMark *m = make(Phase::connected);
    advance(300);
    QCoreApplication::processEvents();
    PaintCounter counter(m);
    ui().setForeground(false);  // a panel covers it, or the app went to the background
    const double flow = m->flow();
    advance(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(m->flow(), flow);
    EXPECT_FALSE(m->anyRunning());
    EXPECT_EQ(counter.paints, 0);
    ui().setForeground(true);
    EXPECT_TRUE(m->flowRunning());

    root()->hide();
    counter.paints = 0;
    advance(2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m->anyRunning());
    EXPECT_EQ(counter.paints, 0);
    root()->show();
    EXPECT_TRUE(m->flowRunning());
}

TEST_F(RouteMarkTest, IdleIsFaintConnectingShowsTheSolidStart) {
    RouteMark *idle = make(Phase::idle);
    QColor background = ui().palette().background;
    // A point on the route's straight top: 40 % muted over the background.
    const QPoint onRoute = at({12, 5});
    const QColor muted = ui().palette().muted;
    const QColor faint((muted.red() * 4 + background.red() * 6) / 10, (muted.green() * 4 + background.green() * 6) / 10,
                       (muted.blue() * 4 + background.blue() * 6) / 10);
    EXPECT_TRUE(near(root()->grab(QRect(idle->pos(), idle->size())).toImage().pixelColor(onRoute), faint, 12));
    idle->setProps({Phase::connecting, 112});
    advance(50);
    const QColor start = root()->grab(QRect(idle->pos(), idle->size())).toImage().pixelColor(at(RouteMarkGeometry::kStart));
    EXPECT_TRUE(near(start, QColor::fromRgba(RouteMark::kRouteColor), 8)) << start.name().toStdString();
}

TEST_F(RouteMarkTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        setBrightness(b);
        const QString suffix = nameOf(b);
        RouteMark *m = make(Phase::idle);
        const auto shot = [&](const char *name) {
            const QImage image = root()->grab(QRect(m->pos(), m->size())).toImage();
            QDir().mkpath(QStringLiteral(QORV_SCREENSHOT_DIR));
            image.save(QStringLiteral(QORV_SCREENSHOT_DIR "/mark-%1-%2.png").arg(QLatin1String(name), suffix));
        };
        shot("idle");
        m->setProps({Phase::connecting, 112});
        advance(600);
        shot("connecting");
        m->setProps({Phase::connected, 112});
        advance(900);
        shot("connected-start");
        advance(1200);
        shot("connected-travel");
        delete m;
    }
}

// The swell drawn from sprites and the bead cut out of it against the same discs filled one by one
// and the bead cleared by the painter, at a few scales, places and bead sizes: the same pixels, up
// to the sprites' quarter-pixel places and 1/16-pixel radii.
TEST(RouteMarkSwell, SpritesCoverWhatFilledDiscsCover) {
    const auto &g = RouteMarkGeometry::shared();
    const double length = g.channelMetric.length();
    struct Case {
        double scale;  // device pixels per design unit
        double along;  // of the channel's length
        double bead;
    };
    const Case cases[] = {{56.0 / 32, 0.5, 1.75}, {112.0 / 32, 0.0, 1.75}, {112.0 / 32, 0.37, 0.9},
                          {112.0 / 32, 1.0, 0.3}, {168.0 / 32, 0.61, 1.75}, {224.0 / 32, 0.25, 1.75}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " along " << c.along << " bead " << c.bead);
        const int side = static_cast<int>(std::ceil(32 * c.scale));
        QImage filled(side, side, QImage::Format_ARGB32_Premultiplied);
        filled.fill(Qt::transparent);
        QImage sprites = filled;
        const double f = c.along * length;
        {
            QPainter p(&filled);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(RouteMark::kRouteColor));
            p.scale(c.scale, c.scale);
            p.translate(4, 4);
            for (const RouteMarkSample &s : g.channelSamples) {
                const double r = route_mark::swellRadius(s.distance - f, c.bead);
                if (r > 0.956) p.drawEllipse(s.point, r, r);
            }
            // The bead: cut out of the swell.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.setBrush(Qt::black);
            p.drawEllipse(g.channelMetric.pointAt(f), c.bead, c.bead);
        }
        route_mark::DiscSprites cache(RouteMark::kRouteColor);
        QTransform toDevice;
        toDevice.scale(c.scale, c.scale);
        toDevice.translate(4, 4);
        route_mark::paintSwell(sprites, toDevice, f, c.bead, cache);
        cache.erase(sprites, toDevice.map(g.channelMetric.pointAt(f)), c.bead * c.scale);
        // Nothing is drawn outside the part the frame repaints.
        const QRect repainted = toDevice.mapRect(route_mark::swellBounds(f, c.bead)).toAlignedRect().adjusted(-2, -2, 2, 2);
        int worst = 0;
        qint64 covered = 0, total = 0, apart = 0, outside = 0;
        for (int y = 0; y < side; ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(filled.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(sprites.constScanLine(y));
            for (int x = 0; x < side; ++x) {
                const int d = std::abs(qAlpha(a[x]) - qAlpha(b[x]));
                worst = std::max(worst, d);
                total += d;
                apart += d > 0;
                covered += qAlpha(a[x]) > 0;
                outside += qAlpha(b[x]) > 0 && !repainted.contains(x, y);
            }
        }
        ASSERT_GT(covered, 0);
        EXPECT_EQ(outside, 0);
        // Only edge pixels differ: by a few levels of 255 on average and by under a quarter of full
        // scale at most (a disc a pixel out of place would differ by most of it).
        EXPECT_LE(worst, 64) << apart << " of " << covered << " pixels differ";
        EXPECT_LE(double(total) / covered, 3.0);
        // A bead of a pixel or more is a hole at its centre in both; a smaller one, still opening,
        // only thins the pixel under it.
        const QPoint centre = ((g.channelMetric.pointAt(f) + QPointF(4, 4)) * c.scale).toPoint();
        if (c.bead * c.scale >= 2) {
            EXPECT_EQ(sprites.pixel(centre), filled.pixel(centre));
            EXPECT_EQ(qAlpha(sprites.pixel(centre)), 0);
        } else {
            EXPECT_LT(qAlpha(sprites.pixel(centre)), 255);
        }
    }
}

// Over two full cycles of the pulse at 60 frames a second, the bead opening in the first: the
// sprites stay within their bound (some 1400 at 112 px, 2350 at twice that) and the second cycle
// renders none anew.
TEST(RouteMarkSwell, SpritesStayBoundedAndAreReused) {
    const double length = RouteMarkGeometry::shared().channelMetric.length();
    for (double scale : {112.0 / 32, 224.0 / 32}) {
        SCOPED_TRACE(scale);
        QImage layer(static_cast<int>(std::ceil(32 * scale)), static_cast<int>(std::ceil(32 * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        QTransform toDevice;
        toDevice.scale(scale, scale);
        toDevice.translate(4, 4);
        route_mark::DiscSprites cache(RouteMark::kRouteColor);
        layer.fill(Qt::transparent);
        const auto cycle = [&](bool opening) {
            for (int frame = 0; frame < 324; ++frame) {
                const double e = frame / 60.0;
                const double bead = route_mark::beadRadius(opening ? std::min(1.0, e / 0.28) : 1.0);
                route_mark::paintSwell(layer, toDevice, route_mark::pulse(e) * length, bead, cache);
            }
        };
        cycle(true);
        const qsizetype after = cache.size();
        EXPECT_GT(after, 0);
        EXPECT_LE(after, route_mark::DiscSprites::kMaxSprites);
        cycle(false);
        EXPECT_EQ(cache.size(), after);
        // A disc over the corner is clipped to the image.
        cache.draw(layer, QPointF(layer.width() - 0.5, -0.5), 4 * scale);
        EXPECT_EQ(qAlpha(layer.pixel(layer.width() - 1, 0)), 255);
        // Another scale: the old sprites go.
        cache.useScale(scale * 2);
        EXPECT_EQ(cache.size(), 0);
    }
}

}  // namespace
}  // namespace qorv
