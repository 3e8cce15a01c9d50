#pragma once
// The speed test's own HTTP/1.1 client over TLS: at most two kept-alive connections to the
// endpoint's host, on the calling thread's event loop. A test moves hundreds of megabytes; through
// QNetworkAccessManager every piece of them would cross to its network thread and back with a
// signal and a wake-up each, and those, not the line, set the figure on a fast line. Here the
// sockets live on the UI loop: a download body is counted where TLS leaves it (only the leading
// bytes the caller asks for are copied out), an upload body is written from the one payload in
// pieces as the socket drains.
//
// Only what the speed-test protocol needs: GET and POST with a known length, answers framed by a
// length, chunked or by closing, no redirects, no proxy, no decompression, certificates checked
// against the system's and the caller's CAs. Closing the pool aborts every exchange on it at once.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>

#include "base/async.h"
#include "base/clock.h"

namespace qorv {

class SpeedLink;
class SpeedExchange;

// A reply head as received.
struct SpeedHead {
    int status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // names as received
    // The first header of that name, compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The run's client: at most two connections, each carrying one exchange at a time.
class SpeedLinkPool final : public QObject {

public:
    SpeedLinkPool(QUrl origin, QList<QSslCertificate> extraCaCertificates, Clock &clock);
    ~SpeedLinkPool() override;

    // Aborts every exchange on every connection and takes no new ones.
    void close();
    bool closed() const { return closed_; }

    Clock &clock() const { return clock_; }

    struct Request {
        QByteArray method;  // "GET" or "POST"
        QUrl url;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // POST: the body is `payload` repeated up to `bodySize` bytes.
        std::shared_ptr<const QByteArray> payload;
        qint64 bodySize = 0;
        // What the socket reads ahead of us (0: all the kernel has).
        qint64 readBufferBytes = 0;
    };

private:
    friend class SpeedExchange;
    friend class SpeedLink;
    SpeedLink *acquire();
    void release(SpeedLink *link);
    void drop(SpeedLink *link);

    QUrl origin_;
    QList<QSslCertificate> extraCaCertificates_;
    Clock &clock_;
    std::vector<SpeedLink *> links_;
    bool closed_ = false;
};

// One request and its answer. The head and the body go to the callbacks as they arrive; an
// exception from a callback aborts the exchange and is kept for the caller. finished() completes
// on a later turn of the event loop in every case (also when the pool is closed under it), so the
// awaiting code never runs inside a socket's signal.
class SpeedExchange final : public QObject {

public:
    // Starts at once. The connect limit covers TCP and TLS of a new connection.
    SpeedExchange(SpeedLinkPool &pool, SpeedLinkPool::Request request, std::chrono::milliseconds connectLimit);
    ~SpeedExchange() override;

    std::function<void(const SpeedHead &)> onHeadSeen;
    // The leading `keepBytes` of the body as data; false stops reading, quietly.
    std::function<bool(QByteArrayView)> onPiece;
    // Every later body byte, only counted.
    std::function<bool(qint64)> onSkipped;
    qint64 keepBytes = 0;

    SharedFuture<> finished() const { return done_.future(); }
    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }
    // Ends the exchange with this error (the connection is dropped).
    void fail(std::exception_ptr error);

    // The connection failed or was closed before the answer ended.
    bool transportFailed() const { return transportFailed_; }
    QAbstractSocket::SocketError socketError() const { return socketError_; }
    bool headSeen() const { return headSeen_; }
    const SpeedHead &head() const { return head_; }

private:
    friend class SpeedLink;
    void begin();
    void onConnected();
    void onReadable();
    void onDrained();
    void onClosed(QAbstractSocket::SocketError error, bool byPool);
    void writeBody();
    bool takeHead();
    bool takeBody(const char *data, qint64 n);
    bool takeChunked();
    void complete();
    void stop(std::exception_ptr error);
    void end();

    QPointer<SpeedLinkPool> pool_;
    SpeedLinkPool::Request request_;
    QPointer<SpeedLink> link_;
    std::unique_ptr<Timer> connectTimer_;
    Completer<> done_;
    std::exception_ptr error_;
    SpeedHead head_;
    QByteArray headBuffer_;
    QByteArray chunked_;  // undecoded chunked framing
    enum class Framing { length, chunked, close } framing_ = Framing::length;
    qint64 bodyLeft_ = 0;  // length framing
    qint64 bodyTaken_ = 0;
    qint64 written_ = 0;   // of the request body
    QAbstractSocket::SocketError socketError_ = QAbstractSocket::UnknownSocketError;
    std::chrono::milliseconds connectLimit_{0};
    bool reusedLink_ = false;
    bool retried_ = false;
    bool requestWritten_ = false;
    bool headSeen_ = false;
    bool reusable_ = true;
    bool ended_ = false;
    bool transportFailed_ = false;
};

}  // namespace qorv
