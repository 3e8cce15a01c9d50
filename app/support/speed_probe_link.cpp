#include "speed_probe_link.h"

#include <algorithm>

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "app/platform/http_client.h"
#include "app/support/speed_proof.h"
#include "app/support/speed_socket.h"

namespace qorv {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Only the small replies may come chunked: a chunk's size is bounded, and so is the undecoded
// framing held at once (a chunk with its size line).
constexpr qint64 kMaxChunkBytes = 256 * 1024;
constexpr qsizetype kMaxChunkedBytes = kMaxChunkBytes + 1024;
// What one turn of the loop reads or writes on a connection at most, so that the other
// connection and the timers get their turn: a few milliseconds at loopback rates. Half a
// megabyte had the two connections take turns so often that a download reached 0.85 of one
// connection's rate instead of 0.94.
constexpr qint64 kTurnBytes = 4 * 1024 * 1024;
// One TLS read: several records of 16 KiB.
constexpr int kReadBytes = 64 * 1024;
// A head is read in pieces no larger than this, so a body that follows it is not copied.
constexpr qint64 kHeadReadBytes = 16 * 1024;

std::exception_ptr protocolError() { return std::make_exception_ptr(HttpError(HttpFailure::protocol)); }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A chunk-size: hexadecimal digits only (no sign, no "0x", no blank before them), optionally
// followed by blanks and extensions; none when malformed or past the bound.
std::optional<qint64> chunkSize(QByteArrayView line) {
    const qsizetype semicolon = line.indexOf(';');
    QByteArrayView digits = semicolon < 0 ? line : line.first(semicolon);
    while (!digits.isEmpty() && (digits.back() == ' ' || digits.back() == '\t')) digits.chop(1);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    qint64 n = 0;
    for (char c : digits) {
        if (!isHexDigit(c)) return std::nullopt;
        n = n * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (n > kMaxChunkBytes) return std::nullopt;
    return n;
}

// Bytes OpenSSL has just decrypted, for the reader: copied only where it keeps them.
struct SpanSource final : SpeedReplyReader::Source {
    SpanSource(const char *d, qint64 n) : data(d), left(n) {}
    qint64 available() const override { return left; }
    QByteArray read(qint64 max) override {
        const qint64 n = std::min(max, left);
        QByteArray taken(data, n);
        data += n;
        left -= n;
        return taken;
    }
    qint64 skip(qint64 max) override {
        const qint64 n = std::min(max, left);
        data += n;
        left -= n;
        return n;
    }
    const char *data;
    qint64 left;
};

// How a failed TLS read or write ended the connection: the peer's close (with close_notify or
// without), its reset, or a TLS failure.
QAbstractSocket::SocketError lossOf(int sslError) {
    if (sslError == SSL_ERROR_ZERO_RETURN) return QAbstractSocket::RemoteHostClosedError;
    if (sslError == SSL_ERROR_SYSCALL) {
        if (speedSocketWasReset()) return QAbstractSocket::NetworkError;
        if (ERR_peek_error() == 0) return QAbstractSocket::RemoteHostClosedError;
    }
    return QAbstractSocket::SslInternalError;
}

}  // namespace

std::optional<QByteArray> SpeedHead::header(QByteArrayView name) const {
    for (const auto &[n, v] : headers)
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

// --- the reader ---

// A head of at most 64 KiB read in pieces of 16 KiB, or the undecoded chunks and one byte more.
const qsizetype SpeedReplyReader::kMaxHeldBytes = std::max<qsizetype>(kMaxHeadBytes + kHeadReadBytes, kMaxChunkedBytes + 1);

void SpeedReplyReader::readFrom(Source &source) {
    while (!ended() && source.available() > 0) {
        arrived_ = true;
        if (state_ == State::head) {
            if (!takeHead(source)) break;
            continue;
        }
        if (framing_ == Framing::chunked) {
            // Never more than one byte past the bound, which then refuses the answer.
            const qint64 room = std::max<qint64>(kMaxChunkedBytes + 1 - chunked_.size(), 1);
            chunked_ += source.read(std::min(source.available(), room));
            if (!takeChunked()) break;
            continue;
        }
        qint64 n = source.available();
        if (framing_ == Framing::length) n = std::min(n, bodyLeft_);
        // Only the leading bytes the caller keeps are copied; the rest is counted and dropped.
        if (bodyTaken_ < keepBytes) {
            const QByteArray data = source.read(std::min(n, keepBytes - bodyTaken_));
            if (data.isEmpty() || !takeBody(data.constData(), data.size())) break;
        } else {
            const qint64 skipped = source.skip(n);
            if (skipped <= 0 || !takeBody(nullptr, skipped)) break;
        }
    }
    // A byte past the framed end: not ours, and the connection can carry nothing more.
    if (state_ == State::complete && source.available() > 0) reusable_ = false;
}

void SpeedReplyReader::closed() {
    if (ended()) return;
    if (state_ == State::body && framing_ == Framing::close) return finish(false);
    state_ = State::cut;
}

void SpeedReplyReader::refuse(std::exception_ptr error) {
    if (ended()) return;
    error_ = std::move(error);
    state_ = State::refused;
}

void SpeedReplyReader::finish(bool more) {
    if (more) reusable_ = false;
    if (framing_ == Framing::close) reusable_ = false;
    state_ = State::complete;
}

bool SpeedReplyReader::takeHead(Source &source) {
    for (;;) {
        // From where the last search left off: a head in single bytes costs no more than at once.
        const qsizetype end = headBuffer_.indexOf("\r\n\r\n", std::max<qsizetype>(headScanned_ - 3, 0));
        if (end < 0) {
            headScanned_ = headBuffer_.size();
            if (headBuffer_.size() > kMaxHeadBytes) {
                refuse(protocolError());
                return false;
            }
            if (source.available() <= 0) return true;
            headBuffer_ += source.read(std::min(source.available(), kHeadReadBytes));
            continue;
        }
        headScanned_ = 0;
        if (end > kMaxHeadBytes) {
            refuse(protocolError());
            return false;
        }
        const QList<QByteArray> lines = headBuffer_.left(end).split('\n');
        QByteArray rest = headBuffer_.mid(end + 4);
        headBuffer_.clear();
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        const qint64 status = speedDecimal(start.value(1)).value_or(0);
        if (!start.value(0).startsWith("HTTP/1.") || status < 100 || status > 999) {
            refuse(protocolError());
            return false;
        }
        SpeedHead head;
        head.status = int(status);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            head.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        if (head.status < 200) {
            // An interim answer; the real one follows.
            headBuffer_ = std::move(rest);
            continue;
        }
        head_ = std::move(head);
        if (head_.header("connection").value_or("").toLower().contains("close")) reusable_ = false;
        std::optional<qint64> length;
        bool lengthGiven = false;
        for (const auto &[name, value] : head_.headers) {
            if (QByteArrayView(name).compare("content-length", Qt::CaseInsensitive) != 0) continue;
            const std::optional<qint64> n = speedDecimal(value);
            // Two lengths that differ leave the body's end unknown.
            if (!n || (lengthGiven && n != length)) {
                refuse(protocolError());
                return false;
            }
            length = n;
            lengthGiven = true;
        }
        if (head_.header("transfer-encoding").value_or("").toLower().contains("chunked")) {
            framing_ = Framing::chunked;
        } else if (length) {
            framing_ = Framing::length;
            bodyLeft_ = *length;
        } else {
            framing_ = Framing::close;
        }
        headSeen_ = true;
        state_ = State::body;
        if (onHead) {
            try {
                onHead(head_);
            } catch (...) {
                refuse(std::current_exception());
                return false;
            }
        }
        if (framing_ == Framing::length && bodyLeft_ == 0) {
            finish(!rest.isEmpty());
            return false;
        }
        if (rest.isEmpty()) return true;
        if (framing_ == Framing::chunked) {
            chunked_ = std::move(rest);
            return takeChunked();
        }
        const qint64 n = framing_ == Framing::length ? std::min<qint64>(rest.size(), bodyLeft_) : rest.size();
        // More than the answer came with its head: the connection is spoilt.
        if (n < rest.size()) reusable_ = false;
        return takeBody(rest.constData(), n);
    }
}

// Body bytes: data (or nullptr for bytes already dropped) of n bytes.
bool SpeedReplyReader::takeBody(const char *data, qint64 n) {
    try {
        qint64 offset = 0;
        if (data && bodyTaken_ < keepBytes) {
            const qint64 kept = std::min(n, keepBytes - bodyTaken_);
            bodyTaken_ += kept;
            offset = kept;
            if (onBody && !onBody(data, kept)) {
                refuse({});
                return false;
            }
        }
        if (n > offset) {
            bodyTaken_ += n - offset;
            if (onBody && !onBody(nullptr, n - offset)) {
                refuse({});
                return false;
            }
        }
    } catch (...) {
        refuse(std::current_exception());
        return false;
    }
    if (framing_ == Framing::length) {
        bodyLeft_ -= n;
        if (bodyLeft_ == 0) {
            finish(false);
            return false;
        }
    }
    return true;
}

bool SpeedReplyReader::takeChunked() {
    for (;;) {
        const qsizetype lineEnd = chunked_.indexOf("\r\n", std::max<qsizetype>(chunkScanned_ - 1, 0));
        if (lineEnd < 0) {
            chunkScanned_ = chunked_.size();
            break;
        }
        chunkScanned_ = 0;
        const std::optional<qint64> size = chunkSize(QByteArrayView(chunked_).first(lineEnd));
        if (!size) {
            refuse(protocolError());
            return false;
        }
        if (*size == 0) {
            // The last chunk; trailers, if any, end with an empty line.
            const qsizetype trailerEnd =
                chunked_.mid(lineEnd + 2, 2) == "\r\n" ? lineEnd + 4 : chunked_.indexOf("\r\n\r\n", lineEnd + 2) + 4;
            if (trailerEnd < 4) break;
            finish(trailerEnd < chunked_.size());
            chunked_.clear();
            return false;
        }
        if (chunked_.size() < lineEnd + 2 + *size + 2) break;
        // The chunk's data ends with CRLF, else the framing is not what it claims.
        if (QByteArrayView(chunked_).sliced(lineEnd + 2 + *size, 2) != "\r\n") {
            refuse(protocolError());
            return false;
        }
        const QByteArray data = chunked_.mid(lineEnd + 2, *size);
        chunked_.remove(0, lineEnd + 2 + *size + 2);
        if (!takeBody(data.constData(), data.size())) return false;
    }
    // A chunk-size line or a chunk that never ends within the bound.
    if (chunked_.size() > kMaxChunkedBytes) {
        refuse(protocolError());
        return false;
    }
    return true;
}

// One connection: a TCP socket while it connects, then OpenSSL on the descriptor, and the exchange
// it carries, if any.
class SpeedLink final : public QObject {
public:
    explicit SpeedLink(SpeedLinkPool &pool) : QObject(&pool) {}
    ~SpeedLink() override { shut(); }

    SpeedLinkPool *owner() const { return static_cast<SpeedLinkPool *>(parent()); }
    bool ready() const { return ssl && handshaken_; }

    // Something arrived since the last answer ended (decrypted or not yet), or the connection
    // ended: not an answer to anything we would send now. TLS's own messages (a session ticket)
    // are no such thing.
    bool stirred() {
        if (!ssl) return true;
        if (SSL_pending(ssl) > 0) return true;
        char byte;
        ERR_clear_error();
        const int n = SSL_peek(ssl, &byte, 1);
        if (n > 0) return true;
        const int error = SSL_get_error(ssl, n);
        return error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    }

    void begin(SpeedExchange *e) {
        exchange = e;
        if (ready()) return e->onConnected();
        if (!connecting_ && !ssl) connectToHost();
    }

    void waitWritable(bool on) {
        if (writable_ && writable_->isEnabled() != on) writable_->setEnabled(on);
    }

    // Forcibly, with the exchange told first; the link is deleted on a later turn.
    void abort(bool byPool) {
        if (QPointer<SpeedExchange> e = std::exchange(exchange, nullptr)) e->onClosed(QAbstractSocket::UnknownSocketError, byPool);
        shut();
        deleteLater();
    }

    // The connection ended or failed: the exchange hears of it, an idle connection is dropped.
    void lost(QAbstractSocket::SocketError error) {
        if (exchange) exchange->onClosed(error, false);
        else owner()->drop(this);
    }

    SSL *ssl = nullptr;
    QPointer<SpeedExchange> exchange;

private:
    void connectToHost() {
        const QUrl &origin = owner()->origin_;
        connecting_ = new QTcpSocket(this);
        connecting_->setProxy(QNetworkProxy::NoProxy);
        connect(connecting_, &QTcpSocket::connected, this, [this] { takeOver(); });
        connect(connecting_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            dropConnecting();
            lost(error);
        });
        connecting_->connectToHost(origin.host(), quint16(origin.port(443)));
    }

    void dropConnecting() {
        if (!connecting_) return;
        connecting_->disconnect(this);
        connecting_->abort();
        connecting_->deleteLater();
        connecting_ = nullptr;
    }

    // Connected: the descriptor becomes ours and OpenSSL's, the TCP socket goes.
    void takeOver() {
        connecting_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        descriptor_ = speedSocketTake(connecting_->socketDescriptor());
        dropConnecting();
        SSL_CTX *context = owner()->tlsContext();
        if (descriptor_ < 0 || !context) return lost(QAbstractSocket::SocketResourceError);
        ssl = SSL_new(context);
        BIO *bio = ssl ? speedSocketBio(descriptor_) : nullptr;
        if (!bio) return lost(QAbstractSocket::SocketResourceError);
        SSL_set_bio(ssl, bio, bio);
        const QString host = owner()->origin_.host();
        const QByteArray name = host.toUtf8();
        // The certificate must name the host: its address, or its name (also sent as SNI).
        // A check that could not be set up fails the connection rather than trust any name.
        const bool named = !QHostAddress(host).isNull()
                               ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.constData()) == 1
                               : SSL_set_tlsext_host_name(ssl, name.constData()) == 1 &&
                                     SSL_set1_host(ssl, name.constData()) == 1;
        if (!named) return lost(QAbstractSocket::SslHandshakeFailedError);
        readable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
        writable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
        writable_->setEnabled(false);
        connect(readable_, &QSocketNotifier::activated, this, [this] { onReadable(); });
        connect(writable_, &QSocketNotifier::activated, this, [this] { onWritable(); });
        handshake();
    }

    void handshake() {
        ERR_clear_error();
        const int result = SSL_connect(ssl);
        if (result == 1) {
            handshaken_ = true;
            waitWritable(false);
            if (exchange) exchange->onConnected();
            return;
        }
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return waitWritable(error == SSL_ERROR_WANT_WRITE);
        // An untrusted or misnamed certificate ends here, before any request.
        const QAbstractSocket::SocketError loss = lossOf(error);
        lost(loss == QAbstractSocket::SslInternalError ? QAbstractSocket::SslHandshakeFailedError : loss);
    }

    void onReadable() {
        if (!ssl) return;
        if (!handshaken_) return handshake();
        if (exchange) {
            QPointer<SpeedLink> self(this);
            exchange->onReadable();
            // A write that waited for a read (TLS's own traffic) goes on.
            if (self && exchange) exchange->onDrained();
            return;
        }
        // Bytes on an idle connection: nothing we asked for; it cannot carry another request.
        if (stirred()) owner()->drop(this);
    }

    void onWritable() {
        if (!ssl) return;
        if (!handshaken_) return handshake();
        if (!exchange) return waitWritable(false);
        QPointer<SpeedLink> self(this);
        exchange->onDrained();
        // A read that waited for a write (TLS's own traffic) goes on.
        if (self && exchange) exchange->onReadable();
    }

    // Closes without TLS's goodbye, as an abort does.
    void shut() {
        if (readable_) readable_->setEnabled(false);
        if (writable_) writable_->setEnabled(false);
        dropConnecting();
        if (ssl) SSL_free(ssl);
        ssl = nullptr;
        speedSocketClose(descriptor_);
        descriptor_ = -1;
    }

    QTcpSocket *connecting_ = nullptr;
    qintptr descriptor_ = -1;
    QSocketNotifier *readable_ = nullptr;
    QSocketNotifier *writable_ = nullptr;
    bool handshaken_ = false;
};

SpeedLinkPool::SpeedLinkPool(QUrl origin, QList<QSslCertificate> extraCaCertificates, Clock &clock)
    : origin_(std::move(origin)), extraCaCertificates_(std::move(extraCaCertificates)), clock_(clock) {}

SpeedLinkPool::~SpeedLinkPool() {
    close();
    SSL_CTX_free(tls_);
}

void SpeedLinkPool::close() {
    closed_ = true;
    for (SpeedLink *link : std::exchange(links_, {})) link->abort(true);
}

SSL_CTX *SpeedLinkPool::tlsContext() {
    if (tls_) return tls_;
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A close without TLS's goodbye ends a body framed by the close, as it did over QSslSocket.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Pieces of a write go out as they fit, and the retry of a write may come from a new buffer.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // HTTP/1.1 only: each worker has a connection of its own.
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context, alpn, sizeof alpn);
    // The CAs of every other HTTPS request, and only those: the caller's and the build's as the
    // configuration lists them, and the system's, which Qt leaves out of the list when it loads
    // them as a handshake needs them.
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    // (The system's are read once: parsing them costs more than a test's handshakes.)
    static const QList<QSslCertificate> systemCas = QSslConfiguration::systemCaCertificates();
    const QList<QSslCertificate> cas = verifyingTlsConfiguration(extraCaCertificates_).caCertificates() + systemCas;
    for (const QSslCertificate &ca : cas) {
        const QByteArray der = ca.toDer();
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        if (X509 *x509 = d2i_X509(nullptr, &p, long(der.size()))) {
            X509_STORE_add_cert(store, x509);
            X509_free(x509);
        }
    }
    ERR_clear_error();  // a CA listed twice is no failure
    tls_ = context;
    return tls_;
}

SpeedLink *SpeedLinkPool::acquire(bool fresh) {
    // An idle connection had nothing arrive since its last answer: such bytes drop it at once.
    if (!fresh)
        for (SpeedLink *link : links_)
            if (!link->exchange) return link;
    // The workers take turns on the pings' connection and add one: two in all.
    links_.push_back(new SpeedLink(*this));
    return links_.back();
}

void SpeedLinkPool::release(SpeedLink *link) {
    link->exchange = nullptr;
    link->waitWritable(false);
}

void SpeedLinkPool::drop(SpeedLink *link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    links_.erase(it);
    link->exchange = nullptr;
    link->abort(false);
}

SpeedExchange::SpeedExchange(SpeedLinkPool &pool, SpeedLinkPool::Request request, std::chrono::milliseconds connectLimit)
    : pool_(&pool), request_(std::move(request)), connectTimer_(pool.clock().createTimer()) {
    if (pool.closed()) {
        transportFailed_ = true;
        end();
        return;
    }
    connectLimit_ = connectLimit;
    // The caller sets its callbacks after construction; they are looked up when bytes come.
    reader_.onHead = [this](const SpeedHead &head) {
        if (onHeadSeen) onHeadSeen(head);
    };
    reader_.onBody = [this](const char *data, qint64 n) {
        if (data) return !onPiece || onPiece(QByteArrayView(data, n));
        return !onSkipped || onSkipped(n);
    };
    begin(false);
}

void SpeedExchange::begin(bool fresh) {
    SpeedLink *link = pool_->acquire(fresh);
    link_ = link;
    reusedLink_ = link->ready();
    if (!reusedLink_)
        connectTimer_->start(connectLimit_, [this] { fail(std::make_exception_ptr(HttpError(HttpFailure::connectTimeout))); });
    link->begin(this);
}

SpeedExchange::~SpeedExchange() {
    connectTimer_->stop();
    // Destroyed mid-answer: the connection cannot carry another request.
    if (link_ && link_->exchange == this && pool_) pool_->drop(link_);
}

void SpeedExchange::onConnected() {
    if (ended_ || requestWritten_ || !link_) return;
    connectTimer_->stop();
    const QUrl &url = request_.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 443) host += ':' + QByteArray::number(url.port());
    QByteArray head = request_.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : request_.headers) head += name + ": " + value + "\r\n";
    if (request_.method == "POST") head += "Content-Length: " + QByteArray::number(request_.bodySize) + "\r\n";
    head += "\r\n";
    requestHead_ = std::move(head);
    headWritten_ = 0;
    requestWritten_ = true;
    writeBody();
}

// The head, then the body from the payload in pieces of at most its size each, as TLS takes them.
void SpeedExchange::writeBody() {
    if (!requestWritten_ || !link_ || ended_) return;
    SSL *ssl = link_->ssl;
    const QByteArray *payload = request_.payload.get();
    qint64 turn = 0;
    for (;;) {
        const char *data = nullptr;
        qint64 n = 0;
        if (headWritten_ < requestHead_.size()) {
            data = requestHead_.constData() + headWritten_;
            n = requestHead_.size() - headWritten_;
        } else if (payload && !payload->isEmpty() && written_ < request_.bodySize) {
            const qint64 offset = written_ % payload->size();
            data = payload->constData() + offset;
            n = std::min(request_.bodySize - written_, payload->size() - offset);
        } else {
            return link_->waitWritable(false);
        }
        // Enough for one turn: the rest when the socket is next writable.
        if (turn >= kTurnBytes) return link_->waitWritable(true);
        ERR_clear_error();
        const int sent = SSL_write(ssl, data, int(std::min<qint64>(n, kReadBytes)));
        if (sent > 0) {
            (headWritten_ < requestHead_.size() ? headWritten_ : written_) += sent;
            turn += sent;
            continue;
        }
        const int error = SSL_get_error(ssl, sent);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
            return link_->waitWritable(error == SSL_ERROR_WANT_WRITE);
        return lostWith(lossOf(error));
    }
}

void SpeedExchange::onDrained() {
    if (!ended_) writeBody();
}

void SpeedExchange::onReadable() {
    if (!link_ || ended_ || !link_->ssl) return;
    reader_.keepBytes = keepBytes;
    SSL *ssl = link_->ssl;
    char buffer[kReadBytes];
    qint64 turn = 0;
    while (!ended_ && turn < kTurnBytes) {
        ERR_clear_error();
        const int n = SSL_read(ssl, buffer, int(sizeof buffer));
        if (n <= 0) {
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ) return;
            if (error == SSL_ERROR_WANT_WRITE) return link_->waitWritable(true);
            return lostWith(lossOf(error));
        }
        turn += n;
        SpanSource source(buffer, n);
        reader_.readFrom(source);
        settle();
    }
    // Decrypted bytes the socket will not announce again: the rest on the next turn.
    if (!ended_ && link_ && SSL_has_pending(ssl))
        QMetaObject::invokeMethod(this, [this] { onReadable(); }, Qt::QueuedConnection);
}

// Acts on where the reader stands.
void SpeedExchange::settle() {
    if (ended_) return;
    switch (reader_.state()) {
    case SpeedReplyReader::State::head:
        return;
    case SpeedReplyReader::State::body:
        connectTimer_->stop();
        return;
    case SpeedReplyReader::State::complete:
        return complete();
    case SpeedReplyReader::State::refused:
        return stop(reader_.error());
    case SpeedReplyReader::State::cut:
        transportFailed_ = true;
        end();
        if (link_ && pool_) pool_->drop(link_);
        link_ = nullptr;
        return;
    }
}

void SpeedExchange::onClosed(QAbstractSocket::SocketError error, bool byPool) {
    if (ended_) return;
    if (byPool) {
        transportFailed_ = true;
        link_ = nullptr;
        end();
        return;
    }
    lostWith(error);
}

void SpeedExchange::lostWith(QAbstractSocket::SocketError error) {
    if (ended_) return;
    // A kept-alive connection the server closed while idle, seen only once we used it: the
    // request once more, on a new connection (another idle one may be just as stale), as nothing
    // of an answer came. Never a third time, and never after a new connection failed.
    if (reusedLink_ && !retried_ && reader_.nothingArrived() && pool_ && !pool_->closed() &&
        (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)) {
        retried_ = true;
        pool_->drop(link_);
        written_ = 0;
        headWritten_ = 0;
        requestWritten_ = false;
        return begin(true);
    }
    socketError_ = error;
    // Only an orderly close ends a body framed by it; a reset or an error cuts it short.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        reader_.closed();
        if (reader_.state() == SpeedReplyReader::State::complete) return complete();
    }
    transportFailed_ = true;
    end();
    if (link_ && pool_) pool_->drop(link_);
    link_ = nullptr;
}

void SpeedExchange::complete() {
    if (ended_) return;
    end();
    // Only what TLS took is in the kernel's buffer, on its way; a write it asked to retry is not.
    bodySent_ = written_;
    if (!link_ || !pool_) return;
    // Kept only when the answer ended exactly at its framing, after the whole request went out.
    if (reader_.reusable() && headWritten_ == requestHead_.size() && bodySent_ == request_.bodySize && !link_->stirred())
        pool_->release(link_);
    else
        pool_->drop(link_);
    link_ = nullptr;
}

void SpeedExchange::fail(std::exception_ptr error) { stop(std::move(error)); }

void SpeedExchange::stop(std::exception_ptr error) {
    if (ended_) return;
    error_ = std::move(error);
    end();
    if (link_ && pool_) pool_->drop(link_);
    link_ = nullptr;
}

void SpeedExchange::end() {
    if (ended_) return;
    ended_ = true;
    connectTimer_->stop();
    QMetaObject::invokeMethod(this, [this] { done_.complete(); }, Qt::QueuedConnection);
}

}  // namespace qorv
