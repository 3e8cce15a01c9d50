// A release artifact of the largest allowed size class (256 MiB) downloaded over loopback HTTPS
// into the download folder, with the size and SHA-256 checked while it streams. Reports the
// throughput and how much the process's peak memory grew during the download beyond the
// fixture's own copy of the body (the loopback server, in this process, cuts the whole body into
// its pieces when the request arrives): the client sends each chunk to the file and the digest
// and drops it, so what remains is a few MiB of buffers whatever the artifact's size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "app/updates/release_download.h"
#include "base/digest.h"
#include "support/https_server/https_server.h"

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_DownloadVerifiedArtifact(benchmark::State &state) {
    const qsizetype size = state.range(0) * 1024 * 1024;
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) body[i] = static_cast<char>(i * 31 + (i >> 12));
    qorv::test::HttpsServer server;
    auto response = qorv::test::ScriptedResponse::text(200, body, "application/octet-stream");
    response.pieceSize = 1024 * 1024;
    response.pieceDelay = std::chrono::milliseconds(20);
    server.route("/QORV.tar.gz", response);

    qorv::UpdateOffer offer;
    offer.build = 61;
    offer.platform = "linux";
    offer.installable = true;
    offer.url = server.url("/QORV.tar.gz").toString();
    offer.mirror = offer.url;
    offer.size = size;
    offer.sha256 = QString::fromStdString(qorv::sha256Hex(body));
    body = {};

    long growthKb = 0;
    for (auto _ : state) {
        QTemporaryDir parent;
        qorv::DownloadOptions options;
        options.directory = parent.path();
        options.extraCaCertificates = qorv::test::testCaCertificates();
        const long before = peakRssKb();
        auto future = qorv::SharedFuture<std::optional<QString>>::fromTask(qorv::downloadReleaseArtifact(offer, options));
        QDeadlineTimer deadline(std::chrono::minutes(5));
        while (!future.isReady() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        if (!future.isReady() || !future.get()) {
            state.SkipWithError("download failed");
            break;
        }
        growthKb = std::max(growthKb, peakRssKb() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["client_growth_MiB"] = static_cast<double>(growthKb) / 1024.0 - static_cast<double>(state.range(0));
}
BENCHMARK(BM_DownloadVerifiedArtifact)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
