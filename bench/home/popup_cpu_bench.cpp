// CPU and wake-ups of the shown home page beside Qt windows of the popup's size, in one run:
//
//   bench_popup_cpu [seconds]          (scripts/bench-popup runs it under Xvfb)
//
// Each side runs in a child process of its own (this program with a mode), one after the other,
// twice in alternating order, and reports its CPU time and context switches (all threads) over
// the measured seconds after two seconds of warm-up:
//   connected   the home page connected, a statistics event every second (the bead moving)
//   animated    baseline: a 56 x 56 px widget repainted at 60 Hz and two labels updated every second
//   page-idle   the home page idle (not connected): nothing animates
//   minimal     baseline: one label, a 1 s timer and a tray icon
//   hidden      the home page connected, window hidden
// The ratios are what to read (connected / animated, page-idle / minimal); the machine is shared.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "bench/home/baseline_windows.h"
#include "controller/controller_test_util.h"
#include "home/home_fixture.h"

using namespace qorv;
using namespace qorv::test;
using namespace std::chrono_literals;

namespace {

struct Usage {
    double cpuMs = 0;
    long switches = 0;
};

Usage usageNow() {
    Usage u;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13) u.cpuMs = (f[11].toDouble() + f[12].toDouble()) * tick;  // utime, stime
    }
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile s(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!s.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &l : s.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches:") || l.startsWith("nonvoluntary_ctxt_switches:"))
                u.switches += l.mid(l.indexOf(':') + 1).trimmed().toLong();
    }
    return u;
}

// Runs `seconds` after a 2 s warm-up and prints "usage <cpu ms> <switches>".
int measure(int seconds) {
    QTimer::singleShot(2000, [seconds] {
        const Usage start = usageNow();
        QTimer::singleShot(seconds * 1000, [start] {
            const Usage end = usageNow();
            std::printf("usage %.1f %ld\n", end.cpuMs - start.cpuMs, end.switches - start.switches);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    return QApplication::exec();
}

int runBaseline(bool animated, int seconds) {
    bench::BaselineWindow w(animated);
    return measure(seconds);
}

int runPage(const QString &mode, int seconds) {
    HomeFixture f;
    f.ui->setReduceMotion(false);
    f.root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    f.h.storeLink();
    f.start();
    if (mode != QLatin1String("page-idle")) {
        f.page->controller()->toggle();
        f.settle();
        f.h.core->reply("runningSession", runningFor(*f.h.core));
        f.h.core->emitStatus("connected");
        f.settle();
    }
    if (mode == QLatin1String("hidden")) f.root->hide();
    int n = 0;
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] {
        ++n;
        if (mode != QLatin1String("page-idle"))
            f.h.core->emitStats(engine::EncodableMap{{"traffic", true}, {"up", 2048 * n}, {"down", 65536 * n}});
        f.h.advance(1s);  // the controller's 1 s clock
    });
    second.start(1000);
    return measure(seconds);
}

Usage child(const QString &mode, int seconds) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--mode"), mode, QString::number(seconds)});
    p.waitForFinished(seconds * 1000 + 30000);
    Usage u;
    for (const QByteArray &l : p.readAllStandardOutput().split('\n'))
        if (l.startsWith("usage ")) {
            const QList<QByteArray> f = l.split(' ');
            u.cpuMs = f.value(1).toDouble();
            u.switches = f.value(2).toLong();
        }
    return u;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--mode") {
        QApplication app(argc, argv);
        const QString mode = QString::fromLatin1(argv[2]);
        const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 5;
        if (mode == QLatin1String("animated") || mode == QLatin1String("minimal"))
            return runBaseline(mode == QLatin1String("animated"), seconds);
        return runPage(mode, seconds);
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const QStringList modes = {QStringLiteral("connected"), QStringLiteral("animated"), QStringLiteral("page-idle"),
                               QStringLiteral("minimal"), QStringLiteral("hidden")};
    std::map<QString, Usage> total;
    for (int round = 0; round < 2; ++round) {
        QStringList order = modes;
        if (round == 1) std::reverse(order.begin(), order.end());
        for (const QString &mode : order) {
            const Usage u = child(mode, seconds);
            total[mode].cpuMs += u.cpuMs;
            total[mode].switches += u.switches;
        }
    }
    const double s = 2.0 * seconds;
    for (const QString &mode : modes)
        std::printf("%-10s CPU %5.2f %% of a core, %7.1f wake-ups/s\n", qPrintable(mode), total[mode].cpuMs / s / 10.0,
                    total[mode].switches / s);
    const auto ratio = [&](const char *a, const char *b, auto field) {
        const double d = field(total[QString::fromLatin1(b)]);
        return d > 0 ? field(total[QString::fromLatin1(a)]) / d : 0.0;
    };
    const auto cpu = [](const Usage &u) { return u.cpuMs; };
    const auto wake = [](const Usage &u) { return double(u.switches); };
    std::printf("connected / animated: CPU %.2fx, wake-ups %.2fx\n", ratio("connected", "animated", cpu),
                ratio("connected", "animated", wake));
    std::printf("page-idle / minimal:  CPU %.2fx, wake-ups %.2fx\n", ratio("page-idle", "minimal", cpu),
                ratio("page-idle", "minimal", wake));
    std::printf("hidden / minimal:     CPU %.2fx, wake-ups %.2fx\n", ratio("hidden", "minimal", cpu),
                ratio("hidden", "minimal", wake));
    return 0;
}
