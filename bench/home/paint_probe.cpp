// What the real client paints and which timers run, state by state: preloaded into
// qorv_client by scripts/bench-client with QORV_BENCH_PROFILE set (LD_PRELOAD), never linked into
// it. From the application's construction on it records every paint and timer event
// (tests/support/paint_recorder.h) and, every 5 s, appends what it saw to $QORV_PAINT_PROBE_LOG
// and starts over. The probe's own 5 s timer is one of the timers it reports.
#include <cstdio>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include "support/paint_recorder.h"

namespace {

void startProbe() {
    const QString path = qEnvironmentVariable("QORV_PAINT_PROBE_LOG");
    if (path.isEmpty()) return;
    auto *rec = new qorv::test::PaintRecorder();
    auto *tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, [rec, path] {
        QFile log(path);
        if (log.open(QIODevice::Append)) {
            // Qt's animations show as the timer events of QDefaultAnimationDriver.
            const QString block =
                QStringLiteral("== %1\n%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(rec->report());
            log.write(block.toUtf8());
        }
        rec->reset();
    });
    tick->start(5000);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
