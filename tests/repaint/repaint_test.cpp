// What the connected home screen repaints in a second, on virtual time: the route mark's frames
// repaint the mark alone, a statistics event repaints the traffic panel's parts, the ambient
// background repaints only while its transition runs, and a hidden screen paints nothing and runs
// no animation.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <map>
#include <memory>
#include <string_view>

#include "app/widgets/painted_backdrop.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/traffic_panel.h"
#include "controller/controller_test_util.h"
#include "home/desktop_channel_fake.h"
#include "home/home_fixture.h"
#include "support/paint_recorder.h"

using namespace qorv;
using namespace qorv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A tray at the bottom of the screen: the popup stands above it and its traffic panel opens above
// the controls, where the route mark's margin reaches over the panel's bottom edge.
std::unique_ptr<DesktopChannelFake> trayAt(const char *edge) {
    auto tray = std::make_unique<DesktopChannelFake>();
    tray->placement.set("edge", edge);
    return tray;
}

struct Live {
    std::unique_ptr<DesktopChannelFake> tray;
    AnimationDriver driver;
    HomeFixture f;
    int stats = 0;

    explicit Live(const QString &language = u"en"_s, const char *edge = "top") : tray(trayAt(edge)) {
        f.ui->setReduceMotion(false);
        if (language != u"en"_s) f.setLanguage(language);
        f.h.storeLink();
        f.start();
    }

    void connect() { f.connect(); }

    // `n` animation frames of 16 ms.
    void frames(int n) {
        for (int frame = 0; frame < n; ++frame) {
            driver.step(16);
            HomeFixture::pump();
        }
    }

    // One virtual second: a statistics event at its start, then 60 animation frames of 1/60 s.
    void second() {
        ++stats;
        f.h.core->emitStats(engine::EncodableMap{{"traffic", true}, {"up", 2048 * stats}, {"down", 65536 * stats}});
        f.h.settle();
        for (int frame = 0; frame < 60; ++frame) {
            driver.step(frame % 3 == 2 ? 16 : 17);
            HomeFixture::pump();
        }
        f.h.advance(1s);
        HomeFixture::pump();
    }
};

// Widgets on the way from the window down to the controls: none of them has a frame of its own.
const QStringList kAncestors = {u"home-page"_s, u"navigator"_s, u"desktop-surface"_s, u"desktop-layout"_s,
                                u"home-connection"_s, u"desktop-connection-controls"_s, u"qt_scrollarea_viewport"_s};

int ancestorPaints(const PaintRecorder &rec) {
    int n = 0;
    for (const QString &key : kAncestors) n += rec.paints(key);
    return n;
}

// The copies of the background the opaque controls took so far, by control.
std::map<QString, int> backdropCopies(QWidget *root) {
    std::map<QString, int> copies;
    for (QObject *o : root->findChildren<QObject *>())
        if (auto *backdrop = dynamic_cast<PaintedBackdrop *>(o)) copies[backdrop->parent()->objectName()] += backdrop->captures();
    return copies;
}

class RepaintAtEdge : public ::testing::TestWithParam<const char *> {};

TEST_P(RepaintAtEdge, AConnectedSecondRepaintsTheMarkEveryFrameAndTheTrafficPartsOnce) {
    Live live(u"en"_s, GetParam());
    // At the bottom the mark's margin lies under the panel's lowest rows: the panel's repaints there
    // also paint the controls' box beneath it (not the mark's copy).
    const bool overlap = GetParam() == std::string_view("bottom");
    live.connect();
    for (int i = 0; i < 3; ++i) live.second();  // the transitions of connecting settle
    const auto copies = backdropCopies(live.f.root.get());
    PaintRecorder rec;
    live.second();
    SCOPED_TRACE(rec.report().toStdString());
    // No control takes its copy of the background again: nothing behind them changed.
    EXPECT_EQ(backdropCopies(live.f.root.get()), copies);
    // The bead moves every frame; only the mark repaints for it, inside its drawn part (the header
    // and the switch overlap its margin).
    EXPECT_GE(rec.paints(u"connection-mark"_s), 55);
    EXPECT_LE(rec.paints(u"connection-mark"_s), overlap ? 64 : 62);
    // Each frame repaints where the swell was and where it is, not the whole emblem.
    const auto &mark = rec.entries().at(u"connection-mark"_s);
    EXPECT_LT(mark.area / mark.paints, mark.widgetArea / 4);
    // One statistics event: each reading counts and the chart glides for 280 ms, by themselves.
    for (const QString &part : {u"speed-reading-Upload"_s, u"speed-reading-Download"_s, u"qorv::TrafficEqualizer"_s}) {
        EXPECT_GE(rec.paints(part), 1) << part.toStdString();
        EXPECT_LE(rec.paints(part), 20) << part.toStdString();
    }
    // A reading's count repaints its number, not its label and icon.
    for (const QString &part : {u"speed-reading-Upload"_s, u"speed-reading-Download"_s}) {
        const auto &reading = rec.entries().at(part);
        EXPECT_LT(reading.area / reading.paints, reading.widgetArea / 2) << part.toStdString();
    }
    // Nothing under them repaints for their frames, and nothing else moves.
    EXPECT_LE(ancestorPaints(rec), 2 * kAncestors.size() + (overlap ? 20 : 0));
    EXPECT_EQ(rec.paints(u"connect-toggle"_s), 0);
    EXPECT_EQ(rec.paints(u"desktop-header"_s), 0);
    EXPECT_EQ(rec.paints(u"status-dot"_s), 0);
    EXPECT_EQ(rec.paints(u"status"_s), 0);
    EXPECT_LE(rec.totalPaints(), 62 + 3 * 20 + 2 * int(kAncestors.size()) + 8 + (overlap ? 22 : 0));
}

INSTANTIATE_TEST_SUITE_P(Trays, RepaintAtEdge, ::testing::Values("top", "bottom"));

// The bead rests at each end of its way for 0.3 s of every 5.4 s cycle: those frames would
// paint what is already shown, so the mark asks for none.
TEST(Repaint, TheMarkPaintsNothingWhileTheBeadRests) {
    Live live;
    live.connect();
    for (int i = 0; i < 3; ++i) live.second();
    auto *mark = live.f.find<RouteMark>(u"connection-mark"_s);
    ASSERT_TRUE(mark);
    // To the start of the rest at the far end (2.7 s into the cycle) ...
    const auto cycleSeconds = [&] { return mark->flow() * 5.4; };
    for (int frame = 0; frame < 400 && !(cycleSeconds() >= 2.72 && cycleSeconds() < 2.8); ++frame) live.frames(1);
    ASSERT_GE(cycleSeconds(), 2.72);
    ASSERT_LT(cycleSeconds(), 2.8);
    // ... then 0.18 s of it: no frame, though the cycle's animation runs on.
    PaintRecorder rec;
    live.frames(11);
    EXPECT_TRUE(mark->flowRunning());
    EXPECT_EQ(rec.paints(u"connection-mark"_s), 0) << rec.report().toStdString();
    // Moving again, it paints every frame.
    live.frames(10);
    rec.reset();
    live.frames(10);
    EXPECT_GE(rec.paints(u"connection-mark"_s), 9) << rec.report().toStdString();
}

// What the window shows of a widget against what painting it afresh draws, pixel for pixel.
int pixelsApartFromAFullPaint(QWidget *w, const QRect &part) {
    const QPoint at = w->mapTo(w->window(), part.topLeft());
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(w->window()->winId(), at.x(), at.y(), part.width(), part.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage full = w->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != full.size()) return part.width() * part.height();
    int differ = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) differ += shown.pixel(x, y) != full.pixel(x, y);
    return differ;
}

// The mark's frames repaint only the part around the moving bead and a reading's count only its
// number: what the window shows after runs of such frames is what painting them afresh draws,
// all the way along the route and through counts up and down, in both text directions.
class RepaintIn : public ::testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(RepaintIn, WhatTheFramesLeaveOnScreenIsWhatAFullPaintDraws) {
    Live live(QString::fromLatin1(GetParam().first), GetParam().second);
    live.connect();
    for (int i = 0; i < 3; ++i) live.second();
    auto *mark = live.f.find<RouteMark>(u"connection-mark"_s);
    const auto readings = live.f.root->findChildren<TrafficReading *>();
    ASSERT_TRUE(mark);
    ASSERT_EQ(readings.size(), 2);
    QWidget *up = readings[0], *down = readings[1];
    int compared = 0;
    // A whole 5.4 s cycle, there and back, with a statistics event every second whose rates go up
    // by a digit's worth and back down.
    const int rates[] = {2048, 900'000, 3'000, 75'000'000, 40, 512'000};
    for (int frame = 0; frame < 330; ++frame) {
        if (frame % 60 == 0) {
            const int rate = rates[frame / 60];
            live.f.h.core->emitStats(engine::EncodableMap{{"traffic", true}, {"up", rate / 3}, {"down", rate}});
            live.f.h.settle();
        }
        live.frames(1);
        if (frame % 60 < 20 && frame % 2 == 0) {
            for (QWidget *reading : {up, down}) {
                EXPECT_EQ(pixelsApartFromAFullPaint(reading, reading->rect()), 0)
                    << reading->objectName().toStdString() << " at frame " << frame;
            }
            ++compared;
        }
        if (frame % 7 == 0) {
            EXPECT_EQ(pixelsApartFromAFullPaint(mark, mark->drawnRect()), 0)
                << "frame " << frame << " at " << mark->flow() * 5.4 << " s of the cycle";
            ++compared;
        }
    }
    EXPECT_GT(compared, 90);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndTrays, RepaintIn,
                         ::testing::Values(std::pair("en", "top"), std::pair("ar", "top"), std::pair("en", "bottom")));

// Layout requests that reach a widget.
class LayoutRequestsTo final : public QObject {
public:
    explicit LayoutRequestsTo(QWidget *w) : widget_(w) { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutRequestsTo() override { QCoreApplication::instance()->removeEventFilter(this); }
    int seen = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest && o == widget_) ++seen;
        return false;
    }

private:
    QWidget *widget_;
};

// A statistics event whose readings keep their shape (the same stacking, the same height) asks
// the traffic panel for no new layout: the readings only repaint.
TEST(Repaint, AStatisticsEventOfTheSameShapeLaysOutNoReading) {
    Live live;
    live.connect();
    for (int i = 0; i < 3; ++i) live.second();
    for (const QString &name : {u"speed-reading-Download"_s, u"speed-reading-Upload"_s}) {
        auto *reading = live.f.find<QWidget>(name);
        ASSERT_TRUE(reading) << name.toStdString();
        ASSERT_TRUE(reading->parentWidget());
        LayoutRequestsTo requests(reading->parentWidget());
        live.second();
        live.second();
        EXPECT_EQ(requests.seen, 0) << name.toStdString();
    }
}

// The opaque controls paint a copy of the glow behind them: after the glow's transition and the
// panel's opening, the mark's margin and the readings' background continue what lies next to them.
TEST(Repaint, TheOpaqueControlsMatchTheBackgroundBesideThem) {
    Live live;
    live.connect();
    for (int i = 0; i < 3; ++i) live.second();
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(live.f.root->winId()).toImage();
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (const QString &name : {u"connection-mark"_s, u"speed-reading-Upload"_s}) {
        auto *w = live.f.find<QWidget>(name);
        ASSERT_TRUE(w) << name.toStdString();
        const QPoint inside = w->mapTo(w->window(), QPoint(1, 1));
        const QPoint beside = inside - QPoint(3, 0);
        EXPECT_TRUE(near(shown.pixel(inside), shown.pixel(beside)))
            << name.toStdString() << ": " << std::hex << shown.pixel(inside) << " beside " << shown.pixel(beside);
    }
}

TEST(Repaint, TheAmbientBackgroundRepaintsOnlyWhileItsTransitionRuns) {
    Live live;
    PaintRecorder rec;
    live.connect();  // idle -> connecting -> connected: the glow changes colour
    live.frames(60);
    EXPECT_GT(rec.paints(u"home-page"_s), 10) << rec.report().toStdString();
    live.second();
    rec.reset();
    live.second();
    live.second();
    EXPECT_LE(rec.paints(u"home-page"_s), 4) << rec.report().toStdString();
}

TEST(Repaint, AHiddenScreenPaintsNothingAndRunsNoAnimation) {
    Live live;
    live.connect();
    live.second();
    live.f.root->hide();
    HomeFixture::pump();
    PaintRecorder rec;
    live.second();
    live.second();
    EXPECT_EQ(rec.totalPaints(), 0) << rec.report().toStdString();
    // Shown again, the bead moves on.
    live.f.root->show();
    HomeFixture::pump();
    rec.reset();
    live.second();
    EXPECT_GE(rec.paints(u"connection-mark"_s), 55) << rec.report().toStdString();
}

// Qt's own animation timer (real time, but only counted): it ticks while the screen is shown and
// connected, and stops once the screen is hidden.
TEST(Repaint, AHiddenScreenStopsTheAnimationTimer) {
    HomeFixture f;
    f.ui->setReduceMotion(false);
    f.h.storeLink();
    f.start();
    f.connect();
    const auto run = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    const QString driver = u"QDefaultAnimationDriver"_s;
    run(1000);  // the ambient and the mark's build-up end
    PaintRecorder rec;
    run(300);
    EXPECT_GT(rec.timerEvents(driver), 5) << rec.report().toStdString();
    f.root->hide();
    run(100);
    rec.reset();
    run(300);
    EXPECT_EQ(rec.totalPaints(), 0) << rec.report().toStdString();
    EXPECT_LE(rec.timerEvents(driver), 1) << "an animation runs for a hidden screen\n" << rec.report().toStdString();
}

}  // namespace
