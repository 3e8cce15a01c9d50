#pragma once
// The speed test's own HTTP/1.1 client over TLS: at most two kept-alive connections to the
// endpoint's host, on the calling thread's event loop. A test moves hundreds of megabytes; through
// QNetworkAccessManager every piece of them would cross to its network thread and back with a
// signal and a wake-up each, and those, not the line, set the figure on a fast line. Here the
// sockets live on the UI loop, and TLS is OpenSSL's on the descriptor itself (a TCP socket
// connects it, then lets it go): QSslSocket's memory buffers between the socket and OpenSSL
// copied every byte twice more, which on a fast line is most of the CPU. A download body is
// counted where OpenSSL decrypts it (only the leading bytes the caller asks for are copied out),
// an upload body is written from the one payload in pieces as the socket drains.
//
// Only what the speed-test protocol needs: GET and POST with a known length, answers framed by a
// length, chunked or by closing, no redirects, no proxy, no decompression, certificates checked
// against the CAs every HTTPS request of the client trusts (speed_tls.h). Closing the pool aborts
// every exchange on it at once.
//
// A connection carries one exchange at a time. Bytes that come on it outside an exchange drop it,
// whenever they come; an idle one is looked at again before it is reused, and a reply on a reused
// one that does not begin with a status line was there before the request: the request goes
// once more, on a new connection, as when nothing of an answer came before the close.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/support/speed_reply_reader.h"
#include "app/support/speed_tls.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

class SpeedLink;
class SpeedExchange;

// The run's client: at most two connections, each carrying one exchange at a time.
class SpeedLinkPool final : public QObject {

public:
    // The run's TLS context, made before any clock of the run's stages starts; none fails every
    // connection.
    SpeedLinkPool(QUrl origin, std::shared_ptr<const SpeedTls> tls, Clock &clock);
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
    };

private:
    friend class SpeedExchange;
    friend class SpeedLink;
    // An idle connection, or a new one; always a new one when fresh (a retry).
    SpeedLink *acquire(bool fresh);
    void release(SpeedLink *link);
    void drop(SpeedLink *link);

    QUrl origin_;
    std::shared_ptr<const SpeedTls> tls_;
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
    bool headSeen() const { return reader_.headSeen(); }
    const SpeedHead &head() const { return reader_.head(); }
    // Request body bytes that left the socket before the answer ended: an answer before the whole
    // body went out acknowledges only these.
    qint64 bodySent() const { return bodySent_; }

private:
    friend class SpeedLink;
    void begin(bool fresh);
    void resetReader();
    // Once, on a new connection, for a request whose reused connection proved stale before any
    // of an answer came.
    bool mayRetry() const;
    void retry();
    void onConnected();
    void onReadable();
    void onDrained();
    void onClosed(QAbstractSocket::SocketError error, bool byPool);
    void writeBody();
    // The connection ended or failed under the exchange.
    void lostWith(QAbstractSocket::SocketError error);
    void settle();
    void complete();
    void stop(std::exception_ptr error);
    void end();

    QPointer<SpeedLinkPool> pool_;
    SpeedLinkPool::Request request_;
    QPointer<SpeedLink> link_;
    std::unique_ptr<Timer> connectTimer_;
    Completer<> done_;
    std::exception_ptr error_;
    SpeedReplyReader reader_;
    QByteArray requestHead_;
    qint64 headWritten_ = 0;  // of requestHead_, taken by TLS (in the kernel's buffer)
    qint64 written_ = 0;      // of the request body, the same
    qint64 bodySent_ = 0;     // written_ when the answer ended
    QAbstractSocket::SocketError socketError_ = QAbstractSocket::UnknownSocketError;
    std::chrono::milliseconds connectLimit_{0};
    bool reusedLink_ = false;
    bool retried_ = false;
    bool requestWritten_ = false;
    bool ended_ = false;
    bool transportFailed_ = false;
};

}  // namespace qorv
