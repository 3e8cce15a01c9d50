// bench_speed_engine ENDPOINT CA_FILE [RUNS]
//
// Runs the speed test engine, as the product runs it, against an HTTPS speed-test endpoint (the
// sandbox's, started by scripts/bench-speed) and prints one line per run:
//   engine down_mbps <D> up_mbps <U> approximate <0|1> cpu_ms <C>
// (C: the process's CPU time, all threads, over the whole run).
// The script pairs each run with curl against the same server; the ratios are the figures.
// Exit 1 when a run does not end in "done".
#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSslCertificate>
#include <QUrl>

#include "app/support/speed_probe.h"
#include "bench/speed_test/process_cpu.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENDPOINT CA_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    qorv::SpeedProbeOptions options;
    options.endpoint = QUrl(QString::fromUtf8(argv[1]));
    options.extraCaCertificates = QSslCertificate::fromPath(QString::fromUtf8(argv[2]), QSsl::Pem);
    if (options.extraCaCertificates.isEmpty()) {
        std::fprintf(stderr, "no certificate in %s\n", argv[2]);
        return 2;
    }
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = processCpuMs();
        qorv::SpeedProbe probe(options);
        auto future = qorv::SharedFuture<>::fromTask(probe.start());
        // A real event loop, as in the product: a loop of processEvents(…, ms) never sleeps and
        // would charge the engine for its spinning. A coarse check ends it.
        const QDeadlineTimer deadline(std::chrono::seconds(40));
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (future.isReady() || deadline.hasExpired()) loop.quit();
        });
        check.start(50);
        loop.exec();
        const qorv::SpeedSample &sample = probe.value();
        if (sample.stage != qorv::SpeedStage::done) {
            std::fprintf(stderr, "run %d ended %s: %s\n", i + 1, qorv::name(sample.stage), probe.lastFailure().c_str());
            return 1;
        }
        std::printf("engine down_mbps %.1f up_mbps %.1f approximate %d cpu_ms %.0f\n", sample.download.value_or(0),
                    sample.upload.value_or(0), sample.approximate ? 1 : 0, processCpuMs() - cpu0);
        std::fflush(stdout);
    }
    return 0;
}
