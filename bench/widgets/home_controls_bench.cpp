// Frame cost of the controls that animate continuously or often: the connected route mark (the
// bead, redrawn every frame while connected) at the home page's size and a 150 % display, and the
// equalizer's bars, also the bars alone as a glide draws them: from their sprites and rectangles
// beside the same bars filled as paths, for the ratio. Beside them a figure of time that no test
// asserts: how long the traffic panel's reveal takes to hide from half way.
#include <algorithm>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/l10n/lookup.h"
#include "app/ui/ui_context.h"
#include "app/widgets/equalizer_bars.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/traffic_equalizer.h"
#include "app/widgets/traffic_reveal.h"

namespace {

using namespace qorv;

struct Page {
    QWidget root;
    UiContext *ui = new UiContext(&root);
    Page() {
        ui->setL10n(std::shared_ptr<const L10n>(lookupL10n(QStringLiteral("en"))), Qt::LeftToRight);
        ui->setTheme(buildTheme(Palette::dark(), Brightness::dark));
        ui->setReduceMotion(true);  // the bead rests, full size: a fixed frame to time
    }
};

void paintInto(QWidget &w, double dpr, benchmark::State &state) {
    QImage target((w.size() * dpr), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        QPainter p(&target);
        w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_RouteMarkConnectedFrame(benchmark::State &state) {
    Page page;
    auto *mark = new RouteMark(&page.root);
    mark->setProps({Phase::connected, 112});
    page.root.show();
    paintInto(*mark, state.range(0) / 100.0, state);
}
BENCHMARK(BM_RouteMarkConnectedFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_EqualizerFrame(benchmark::State &state) {
    Page page;
    auto *eq = new TrafficEqualizer(&page.root);
    eq->resize(300, 78);
    TrafficEqualizer::Props p;
    for (int i = 0; i < 60; ++i) {
        p.upload.push_back(1000.0 * (i % 9));
        p.download.push_back(3000.0 * (i % 5));
    }
    p.ceiling = 30'000;
    p.barWidth = 112 * 1.9 / 32;
    eq->setProps(p);
    page.root.show();
    paintInto(*eq, 1.5, state);
}
BENCHMARK(BM_EqualizerFrame)->Unit(benchmark::kMicrosecond);

// One frame of a glide's bars at 150 %: 0 fills them as paths, 1 draws them from the sprites.
void BM_EqualizerBars(benchmark::State &state) {
    const double dpr = 1.5, barWidth = 112 * 1.9 / 32;
    const QSize size(300, 78);
    const int count = equalizer::columns(size.width(), barWidth);
    equalizer::Heights up, down;
    for (int i = 0; i < count; ++i) {
        up.push_back(0.2 + 0.8 * ((i * 7) % 11) / 10.0);
        down.push_back(0.3 + 0.7 * ((i * 5) % 9) / 8.0);
    }
    QImage target(QSizeF(size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    target.fill(Qt::white);
    const QColor upload(0x5b, 0x5b, 0xf0), download(0x1f, 0x8a, 0x55);
    equalizer::BarSprites sprites;
    int frame = 0;
    for (auto _ : state) {
        // A new glide step each frame: every bar a little longer or shorter.
        const double step = 0.02 * (frame++ % 20);
        equalizer::Heights u = up, d = down;
        for (auto &h : u) *h = std::clamp(*h - step, 0.05, 1.0);
        for (auto &h : d) *h = std::clamp(*h - step, 0.05, 1.0);
        const auto bars = equalizer::bars(QSizeF(size), barWidth, u, d);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        if (state.range(0) == 0) equalizer::fillBarsAsPaths(p, bars, upload, download);
        else sprites.paint(p, bars, dpr, upload, download);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_EqualizerBars)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The traffic panel's reveal hidden from half way, on the real animation clock as the loop runs
// its frames: about half of a whole hide (220 ms), as revealDuration has it.
void BM_RevealHideFromHalfWay(benchmark::State &state) {
    Page page;
    page.ui->setReduceMotion(false);
    page.ui->setForeground(true);
    auto *reveal = new TrafficReveal(new QWidget, false, &page.root);
    reveal->setGeometry(0, 0, 200, 40);
    page.root.show();
    const auto waitFor = [](auto done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    for (auto _ : state) {
        state.PauseTiming();
        reveal->setShown(true);
        waitFor([&] { return reveal->progress() >= 0.5; });
        state.ResumeTiming();
        reveal->setShown(false);
        waitFor([&] { return reveal->progress() == 0; });
    }
}
BENCHMARK(BM_RevealHideFromHalfWay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
