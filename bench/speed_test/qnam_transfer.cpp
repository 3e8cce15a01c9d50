// bench_speed_qnam ENDPOINT CA_FILE down|up COUNT
//
// The least a Qt program does to move the speed test's bytes through QNetworkAccessManager: two
// requests at a time over HTTP/1.1 (one connection each), COUNT requests in a row per connection,
// downloads of 33,554,432 bytes read and dropped, uploads of one 16,777,216-byte buffer. No
// protocol checks, no counting per piece, no timers. Prints one line:
//   qnam <down|up> mbps <R> cpu_ms <C> bytes <B>
// scripts/bench-speed runs it beside the engine: their ratio is what the engine adds to Qt's
// HTTP stack. Exit 1 when a request fails.
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include "app/support/speed_proof.h"
#include "bench/speed_test/process_cpu.h"

namespace {

constexpr qint64 kDownloadBytes = qorv::kSpeedDownloadChunk;
constexpr qint64 kUploadBytes = qorv::kSpeedMaxUploadChunk;

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ENDPOINT CA_FILE down|up COUNT\n", argv[0]);
        return 2;
    }
    const QUrl endpoint(QString::fromUtf8(argv[1]));
    const auto ca = QSslCertificate::fromPath(QString::fromUtf8(argv[2]), QSsl::Pem);
    const bool down = QByteArray(argv[3]) == "down";
    const int count = std::max(1, std::atoi(argv[4]));
    const QByteArray nonce = "0123456789abcdef";

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca);
    QByteArray body;
    if (!down) {
        body = "QORV-CONNECTION-TEST/2:" + nonce + '\n';
        body.append(QByteArray(kUploadBytes - body.size(), 'u'));
    }
    const auto request = [&] {
        QUrl url = endpoint.resolved(QUrl(down ? QStringLiteral("download") : QStringLiteral("upload")));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("nonce"), QString::fromLatin1(nonce));
        if (down) query.addQueryItem(QStringLiteral("bytes"), QString::number(kDownloadBytes));
        url.setQuery(query);
        QNetworkRequest r(url);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setRawHeader("accept-encoding", "identity");
        r.setSslConfiguration(tls);
        if (!down) r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        return r;
    };

    qint64 moved = 0;
    int running = 0;
    bool failed = false;
    const double cpu0 = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    std::function<void(int)> next = [&](int left) {
        if (left == 0) {
            if (--running == 0) app.quit();
            return;
        }
        QNetworkReply *reply = down ? manager.get(request()) : manager.post(request(), body);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &moved, down] {
            const QByteArray piece = reply->readAll();
            if (down) moved += piece.size();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, left, &next, &moved, &failed, down] {
            reply->readAll();
            if (reply->error() != QNetworkReply::NoError) failed = true;
            if (!down) moved += kUploadBytes;
            reply->deleteLater();
            next(failed ? 0 : left - 1);
        });
    };
    running = 2;
    next(count);
    next(count);
    app.exec();
    const double us = timer.nsecsElapsed() / 1e3;
    if (failed) {
        std::fprintf(stderr, "bench_speed_qnam: a request failed\n");
        return 1;
    }
    std::printf("qnam %s mbps %.1f cpu_ms %.0f bytes %lld\n", down ? "down" : "up", moved * 8.0 / us,
                processCpuMs() - cpu0, static_cast<long long>(moved));
    return 0;
}
