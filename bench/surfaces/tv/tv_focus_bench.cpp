// Cost of moving the remote's focus on a television screen as the number of focus frames grows:
// every frame that follows its descendants listens to the application's focus changes and
// recomputes its ring after the change, and the D-pad walks the window's focus stops to find the
// neighbour. Screens of 10, 100 and 1000 framed buttons, five to a row, in a scroll view of
// 1920 × 1080.
//
//   BM_TvFocusChange: the focus moves between two buttons (setFocus), then the queued ring
//                     updates of every frame run.
//   BM_TvDpadMove:    Down and Up through the key router (focus stops, neighbour, focus change).
#include <cstdio>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/l10n/lookup.h"
#include "app/ui/ui_context.h"
#include "app/widgets/tv_focus.h"

namespace {

using namespace qorv;

constexpr int kPerRow = 5;

struct Screen {
    QWidget root;
    UiContext *ui = new UiContext(&root);
    QList<QPushButton *> buttons;

    explicit Screen(int frames) {
        ui->setL10n(std::shared_ptr<const L10n>(lookupL10n(QStringLiteral("en"))), Qt::LeftToRight);
        ui->setTheme(buildTheme(Palette::dark(), Brightness::dark));
        ui->setTv(true);
        ui->setReduceMotion(true);  // no zoom animation: the focus change alone is timed
        installTvKeyRouter();
        // A long screen scrolls, as the TV pages do: only what shows is painted.
        auto *fill = new QVBoxLayout(&root);
        auto *area = new QScrollArea(&root);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        fill->addWidget(area);
        auto *content = new QWidget;
        auto *grid = new QGridLayout(content);
        for (int i = 0; i < frames; ++i) {
            auto *button = new QPushButton(QStringLiteral("Control %1").arg(i));
            button->setFixedSize(150, 40);
            buttons.append(button);
            grid->addWidget(tvFocusable(&root, button), i / kPerRow, i % kPerRow);
        }
        area->setWidget(content);
        root.resize(1920, 1080);
        root.show();
        root.activateWindow();
        QApplication::setActiveWindow(&root);
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

void BM_TvFocusChange(benchmark::State &state) {
    Screen screen(int(state.range(0)));
    QPushButton *a = screen.buttons[0];
    QPushButton *b = screen.buttons[1];
    a->setFocus(Qt::OtherFocusReason);
    Screen::settle();
    bool onA = true;
    for (auto _ : state) {
        (onA ? b : a)->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        onA = !onA;
    }
    if (QApplication::focusWidget() != (onA ? a : b)) state.SkipWithError("the focus did not move");
    state.counters["frames"] = double(state.range(0));
}
BENCHMARK(BM_TvFocusChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TvDpadMove(benchmark::State &state) {
    Screen screen(int(state.range(0)));
    QPushButton *top = screen.buttons[0];
    top->setFocus(Qt::OtherFocusReason);
    Screen::settle();
    bool down = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QCoreApplication::processEvents();
        down = !down;
    }
    // An even number of moves ends where it began.
    if (QApplication::focusWidget() != (down ? top : screen.buttons[kPerRow])) state.SkipWithError("the D-pad did not move");
    state.counters["frames"] = double(state.range(0));
}
BENCHMARK(BM_TvDpadMove)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so for every window it shows.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints"))) fprintf(stderr, "%d %s\n", int(type), qPrintable(message));
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
