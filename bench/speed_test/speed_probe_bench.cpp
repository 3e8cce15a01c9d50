// The speed test engine's download and upload rate through loopback TLS against the fake
// speed-test service, beside a plain TLS socket copy of the same bytes to the same server in the
// same run (the ceiling on this machine), and the process CPU time per 100 MB moved. The server
// runs in its own thread. Counters: engine and plain Mbit/s, their ratio, CPU ms per 100 MB.
// The fixture serves all connections from one thread and builds every body whole, so on a busy
// machine it, not the client, sets both figures; a server in another process with a prebuilt
// body gives the true TLS ceiling. Beside it, the reply reader alone on the most interim heads an
// answer may carry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>

#include "app/support/speed_reply_reader.h"
#include "bench/speed_test/process_cpu.h"
#include "speed_test/fake_speed_service.h"
#include "support/run_task.h"

namespace {

using namespace qorv;

constexpr qint64 kBytes = 64 * 1024 * 1024;  // per direction and run

// One request over a bare TLS socket: the head, then the body read and dropped (download) or
// written from a 32 KiB buffer (upload). Returns Mbit/s of the body bytes.
double plainCopy(const test::HttpsServer &server, bool download, qint64 bytes) {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(test::testCaCertificates());
    socket.setSslConfiguration(tls);
    socket.setReadBufferSize(256 * 1024);
    const QByteArray nonce = "0123456789abcdef";
    const QByteArray head = download
        ? "GET /connection-test/v2/download?nonce=" + nonce + "&bytes=" + QByteArray::number(bytes) +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        : "POST /connection-test/v2/upload?nonce=" + nonce + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
              QByteArray::number(bytes) + "\r\n\r\n";
    const QByteArray piece(32 * 1024, 'u');
    qint64 written = 0, bodyRead = 0;
    bool headDone = false, answered = false;
    QByteArray pending;
    QElapsedTimer timer;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        timer.start();
        socket.write(head);
    });
    QObject::connect(&socket, &QSslSocket::bytesWritten, [&](qint64) {
        while (!download && written < bytes && socket.bytesToWrite() < 1024 * 1024) {
            const qint64 n = std::min<qint64>(piece.size(), bytes - written);
            socket.write(piece.constData(), n);
            written += n;
        }
    });
    QObject::connect(&socket, &QSslSocket::readyRead, [&] {
        QByteArray data = socket.readAll();
        if (!headDone) {
            pending += data;
            const auto end = pending.indexOf("\r\n\r\n");
            if (end < 0) return;
            headDone = true;
            data = pending.mid(end + 4);
        }
        bodyRead += data.size();
        if (!download || bodyRead >= bytes) answered = true;
    });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    if (!test::waitUntil([&] { return answered; }, std::chrono::seconds(60))) throw std::runtime_error("plain copy");
    return bytes * 8.0 / (timer.nsecsElapsed() / 1e3);
}

void BM_SpeedProbeBesidePlainTls(benchmark::State &state) {
    test::FakeSpeedService service;
    double engineDown = 0, engineUp = 0, plainDown = 0, plainUp = 0, engineCpu = 0, plainCpu = 0;
    for (auto _ : state) {
        const double c0 = processCpuMs();
        SpeedProbeOptions options;
        options.endpoint = service.endpoint();
        options.extraCaCertificates = test::testCaCertificates();
        options.budget = kBytes;
        // The fixture serves every connection from one thread and builds each body whole: smaller
        // requests keep it from starving the second worker's handshake.
        options.downloadChunk = 4 * 1024 * 1024;
        SpeedProbe probe(options);
        test::runTask(probe.start(), std::chrono::seconds(60));
        if (probe.value().stage != SpeedStage::done) {
            state.SkipWithError(probe.lastFailure().c_str());
            break;
        }
        engineDown = probe.value().download.value_or(0);
        engineUp = probe.value().upload.value_or(0);
        const double c1 = processCpuMs();
        service.server.clearLog();
        plainDown = plainCopy(service.server, true, kBytes);
        plainUp = plainCopy(service.server, false, kBytes);
        const double c2 = processCpuMs();
        service.server.clearLog();
        engineCpu = (c1 - c0) / (2.0 * kBytes / 1e8);
        plainCpu = (c2 - c1) / (2.0 * kBytes / 1e8);
    }
    state.counters["engine_down_mbps"] = engineDown;
    state.counters["engine_up_mbps"] = engineUp;
    state.counters["plain_down_mbps"] = plainDown;
    state.counters["plain_up_mbps"] = plainUp;
    state.counters["down_ratio"] = plainDown > 0 ? engineDown / plainDown : 0;
    state.counters["up_ratio"] = plainUp > 0 ? engineUp / plainUp : 0;
    // Process CPU (client and the in-process server) per 100 MB moved.
    state.counters["engine_cpu_ms_per_100MB"] = engineCpu;
    state.counters["plain_cpu_ms_per_100MB"] = plainCpu;
}
BENCHMARK(BM_SpeedProbeBesidePlainTls)->Iterations(3)->Unit(benchmark::kMillisecond);

// One answer behind as many interim "100 Continue" heads as the head bound allows, in the turns
// of a connection's reads: each is passed over where it lies, so the cost grows with the bytes,
// not with the bytes times the heads.
void BM_ReplyReaderInterimHeads(benchmark::State &state) {
    struct Source final : SpeedReplyReader::Source {
        QByteArrayView bytes;
        qint64 available() const override { return bytes.size(); }
        QByteArray read(qint64 max) override {
            const QByteArray taken = bytes.first(std::min<qint64>(max, bytes.size())).toByteArray();
            bytes = bytes.sliced(taken.size());
            return taken;
        }
        qint64 skip(qint64 max) override { return read(max).size(); }
    };
    QByteArray input;
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray final = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    while (input.size() + interim.size() + final.size() <= SpeedReplyReader::kMaxHeadBytes) input += interim;
    input += final;
    for (auto _ : state) {
        SpeedReplyReader reader;
        Source source;
        source.bytes = input;
        reader.readFrom(source);
        if (reader.state() != SpeedReplyReader::State::complete) {
            state.SkipWithError("the answer was not read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_ReplyReaderInterimHeads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
