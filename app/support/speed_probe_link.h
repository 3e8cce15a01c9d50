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
// against the CAs every HTTPS request of the client trusts (verifyingTlsConfiguration). Closing the
// pool aborts every exchange on it at once.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include "base/async.h"
#include "base/clock.h"

struct ssl_ctx_st;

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

// Reads one answer from a connection's bytes: the head (interim answers passed over), then the
// body framed by its length, by chunks or by the close, never a byte past that end. Apart from the
// socket so that it can be fed any bytes in any pieces.
class SpeedReplyReader {
public:
    struct Source {
        virtual ~Source() = default;
        virtual qint64 available() const = 0;
        virtual QByteArray read(qint64 max) = 0;
        virtual qint64 skip(qint64 max) = 0;
    };
    enum class State { head, body, complete, refused, cut };

    // The final head, before any body byte; an exception refuses the answer.
    std::function<void(const SpeedHead &)> onHead;
    // Body bytes: their data while within the leading keepBytes, else nullptr (only counted);
    // false stops reading (refused without an error); an exception refuses the answer.
    std::function<bool(const char *data, qint64 n)> onBody;
    qint64 keepBytes = 0;

    // Takes from the source what belongs to the answer, until the source is empty or the answer ends.
    void readFrom(Source &source);
    // The connection ended: a body framed by the close is complete, anything else is cut short.
    void closed();

    State state() const { return state_; }
    bool ended() const { return state_ != State::head && state_ != State::body; }
    std::exception_ptr error() const { return error_; }
    bool headSeen() const { return headSeen_; }
    const SpeedHead &head() const { return head_; }
    qint64 bodyBytes() const { return bodyTaken_; }
    // Nothing at all came, not even a partial head: a request on a stale connection.
    bool nothingArrived() const { return !arrived_; }
    // Complete, framed by itself (not by the close), without "Connection: close" and without a
    // byte past its end seen so far.
    bool reusable() const { return state_ == State::complete && reusable_; }
    // Buffered framing: the head so far and undecoded chunks, never more than kMaxHeldBytes.
    qsizetype heldBytes() const { return headBuffer_.size() + chunked_.size(); }
    static const qsizetype kMaxHeldBytes;

private:
    bool takeHead(Source &source);
    bool takeBody(const char *data, qint64 n);
    bool takeChunked();
    void refuse(std::exception_ptr error);
    void finish(bool more);

    enum class Framing { length, chunked, close } framing_ = Framing::length;
    State state_ = State::head;
    std::exception_ptr error_;
    SpeedHead head_;
    QByteArray headBuffer_;
    QByteArray chunked_;  // undecoded chunked framing
    qsizetype headScanned_ = 0;   // of headBuffer_, searched for the head's end
    qsizetype chunkScanned_ = 0;  // of chunked_, searched for a size line's end
    qint64 bodyLeft_ = 0;         // length framing
    qint64 bodyTaken_ = 0;
    bool headSeen_ = false;
    bool arrived_ = false;
    bool reusable_ = true;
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
    };

private:
    friend class SpeedExchange;
    friend class SpeedLink;
    // An idle connection, or a new one; always a new one when fresh (a retry).
    SpeedLink *acquire(bool fresh);
    void release(SpeedLink *link);
    void drop(SpeedLink *link);
    // Shared by the pool's connections: its trust is made once.
    ssl_ctx_st *tlsContext();

    QUrl origin_;
    QList<QSslCertificate> extraCaCertificates_;
    Clock &clock_;
    std::vector<SpeedLink *> links_;
    ssl_ctx_st *tls_ = nullptr;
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
