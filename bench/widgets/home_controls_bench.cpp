// Frame cost of the controls that animate continuously or often: the connected route mark (the
// bead, redrawn every frame while connected) at the home page's size and a 150 % display, and the
// equalizer's bars.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/l10n/lookup.h"
#include "app/ui/ui_context.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/traffic_equalizer.h"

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

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
