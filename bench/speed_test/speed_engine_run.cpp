// bench_speed_engine ENDPOINT CA_FILE [RUNS]
// bench_speed_engine ENDPOINT CA_FILE setup [RUNS]
//
// Runs the speed test engine, as the product runs it, against an HTTPS speed-test endpoint (the
// sandbox's, started by scripts/bench-speed) and prints one line per run:
//   engine down_mbps <D> up_mbps <U> approximate <0|1> cpu_ms <C>
// (C: the process's CPU time, all threads, over the whole run).
// The script pairs each run with curl against the same server; the ratios are the figures.
//
// "setup": what a run and each of its pools pay before the first byte moves, one line per run:
//   setup trust_ms <T> connection_us <N> first_ping_ms <F> second_ping_ms <S>
// T: the run's TLS context with its trust (made once per run, before any clock of the test);
// N: a connection's TLS state on it (each pool's connections pay only this); F: a ping on a new
// pool (TCP, handshake, answer: a stage's first request pays the same); S: the next ping on the
// same connection. Before the runs, once, the line
//   convert qt_list_ms <Q> certificates <K> store_ms <C>
// is what the engine no longer does: Qt's list of the system's CAs (Q, once per process) and its
// conversion into an OpenSSL store (C, once per pool).
// Exit 1 when a run does not end in "done" (or a ping fails).
#include <chrono>
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <openssl/x509.h>

#include "app/platform/tls_trust.h"
#include "app/support/speed_probe.h"
#include "app/support/speed_probe_link.h"
#include "app/support/speed_tls.h"
#include "bench/speed_test/process_cpu.h"

namespace {

using namespace std::chrono_literals;

// A real event loop until the future is done, as in the product: a loop of processEvents(…, ms)
// never sleeps and would charge the engine for its spinning.
bool runUntil(const qorv::SharedFuture<> &future, std::chrono::seconds limit) {
    if (future.isReady()) return true;
    QEventLoop loop;
    auto alive = std::make_shared<bool>(true);
    future.onReady([&loop, alive] {
        if (*alive) QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    *alive = false;
    return future.isReady();
}

double msSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// One ping on the pool; its elapsed milliseconds, or a negative figure when it failed.
double ping(qorv::SpeedLinkPool &pool, const QUrl &endpoint) {
    qorv::SpeedLinkPool::Request request;
    request.method = "GET";
    request.url = endpoint.resolved(QUrl(QStringLiteral("ping")));
    request.url.setQuery(QStringLiteral("nonce=0123456789abcdef"));
    request.headers = {{"accept-encoding", "identity"}, {"cache-control", "no-cache"}};
    QElapsedTimer timer;
    timer.start();
    qorv::SpeedExchange exchange(pool, request, 3s);
    exchange.keepBytes = 1024;
    if (!runUntil(exchange.finished(), 10s) || exchange.transportFailed() || exchange.head().status != 200) return -1;
    return msSince(timer);
}

int setup(const QUrl &endpoint, const QList<QSslCertificate> &cas, int runs) {
    {
        QElapsedTimer timer;
        timer.start();
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const double listMs = msSince(timer);
        timer.restart();
        X509_STORE *store = X509_STORE_new();
        for (const QSslCertificate &ca : system) {
            const QByteArray der = ca.toDer();
            const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
            if (X509 *x509 = d2i_X509(nullptr, &p, long(der.size()))) {
                X509_STORE_add_cert(store, x509);
                X509_free(x509);
            }
        }
        X509_STORE_free(store);
        std::printf("convert qt_list_ms %.1f certificates %lld store_ms %.1f\n", listMs,
                    static_cast<long long>(system.size()), msSince(timer));
    }
    if (!runUntil(qorv::prepareSystemCaCertificates(), 30s)) return 1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto tls = qorv::SpeedTls::make(cas);
        const double trustMs = msSince(timer);
        if (!tls) return 1;
        timer.restart();
        const bool made = static_cast<bool>(tls->newConnection(endpoint.host()));
        const double connectionUs = timer.nsecsElapsed() / 1e3;
        if (!made) return 1;
        qorv::SpeedLinkPool pool(endpoint, tls, qorv::Clock::system());
        const double first = ping(pool, endpoint);
        const double second = ping(pool, endpoint);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "run %d: a ping failed\n", i + 1);
            return 1;
        }
        std::printf("setup trust_ms %.2f connection_us %.0f first_ping_ms %.2f second_ping_ms %.2f\n", trustMs,
                    connectionUs, first, second);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENDPOINT CA_FILE [RUNS] | ENDPOINT CA_FILE setup [RUNS]\n", argv[0]);
        return 2;
    }
    qorv::SpeedProbeOptions options;
    options.endpoint = QUrl(QString::fromUtf8(argv[1]));
    options.extraCaCertificates = QSslCertificate::fromPath(QString::fromUtf8(argv[2]), QSsl::Pem);
    if (options.extraCaCertificates.isEmpty()) {
        std::fprintf(stderr, "no certificate in %s\n", argv[2]);
        return 2;
    }
    if (argc > 3 && QByteArray(argv[3]) == "setup")
        return setup(options.endpoint, options.extraCaCertificates, argc > 4 ? std::max(1, std::atoi(argv[4])) : 9);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = processCpuMs();
        qorv::SpeedProbe probe(options);
        auto future = qorv::SharedFuture<>::fromTask(probe.start());
        runUntil(future, 40s);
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
