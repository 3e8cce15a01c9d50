// The programs the real client's popup is measured against (scripts/bench-client measures them
// from outside, as it measures qorv_client):
//
//   bench_popup_baselines animated   the shown, connected popup's baseline (baseline_windows.h)
//   bench_popup_baselines minimal    the shown, idle popup's baseline (baseline_windows.h)
//   bench_popup_baselines floor      the hidden, connected client's floor: what its status poll
//                                    needs and nothing more
//
// The floor is a Qt event loop with a 1 s timer (precise, as the client's poll timer); each tick
// starts one worker thread, unless one still runs, that makes the three exchanges of the client's
// poll with the tunnel service ("status", "trafficStats", "logs", one connection each, through
// the client's own service client and its compiled-in socket) and hands the result to the main
// thread in one queued call. Each runs until it is ended; a floor whose exchanges fail says so on
// stderr once.
#include <atomic>
#include <cstdio>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "bench/home/baseline_windows.h"
#include "core_plugin/service_client.h"
#include "core_plugin/service_commands.h"

using namespace qorv;

namespace {

int runFloor(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const plugin::ServiceClient service;
    std::atomic<bool> polling{false};
    bool reported = false;
    long delivered = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (polling.exchange(true)) return;
        std::thread([&] {
            bool ok = true;
            try {
                (void)service.callService(plugin::commands::kStatus, plugin::JsonValue::object());
                (void)service.callService(plugin::commands::kTrafficStats, plugin::JsonValue::object());
                (void)service.callService(plugin::commands::kLogs, plugin::JsonValue::object());
            } catch (const std::exception &) {
                ok = false;
            }
            QMetaObject::invokeMethod(
                &app,
                [&, ok] {
                    polling = false;
                    ++delivered;
                    if (!ok && !reported) {
                        reported = true;
                        std::fprintf(stderr, "floor: the tunnel service did not answer the poll\n");
                    }
                },
                Qt::QueuedConnection);
        }).detach();
    });
    tick.start(1000);
    const int code = QCoreApplication::exec();
    // A worker still running holds references into this frame.
    while (polling.load()) std::this_thread::yield();
    return code;
}

}  // namespace

int main(int argc, char **argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "floor") return runFloor(argc, argv);
    if (mode != "animated" && mode != "minimal") {
        std::fprintf(stderr, "usage: %s animated|minimal|floor\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    bench::BaselineWindow window(mode == "animated");
    return QApplication::exec();
}
