#include "speed_probe_link.h"

#include <algorithm>

#include <QNetworkProxy>
#include <QSslConfiguration>

#include "app/platform/http_client.h"
#include "app/support/speed_proof.h"

namespace qorv {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Only the small replies may come chunked: a chunk's size is bounded, and so is the undecoded
// framing held at once (a chunk with its size line).
constexpr qint64 kMaxChunkBytes = 256 * 1024;
constexpr qsizetype kMaxChunkedBytes = kMaxChunkBytes + 1024;
// How far request bytes may run ahead of the socket: two payload pieces, so the kernel never waits
// on us, while the buffers the TLS socket keeps for them stay small enough for the allocator to
// reuse (half a megabyte ahead had it return and map memory again on every drain).
constexpr qint64 kWriteAhead = 64 * 1024;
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

// What a TLS socket holds for the reader: decrypted bytes, copied or skipped without a copy.
struct SocketSource final : SpeedReplyReader::Source {
    explicit SocketSource(QSslSocket &s) : socket(s) {}
    qint64 available() const override { return socket.bytesAvailable(); }
    QByteArray read(qint64 max) override { return socket.read(max); }
    qint64 skip(qint64 max) override { return socket.skip(max); }
    QSslSocket &socket;
};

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

// One connection: its socket and the exchange it carries, if any.
class SpeedLink final : public QObject {
public:
    SpeedLink(SpeedLinkPool &pool, const QList<QSslCertificate> &extraCas) : QObject(&pool), socket(new QSslSocket(this)) {
        // The CAs of every other HTTPS request: the system's, the caller's and the build's.
        QSslConfiguration tls = verifyingTlsConfiguration(extraCas);
        // HTTP/1.1 only: each worker has a connection of its own.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket->setSslConfiguration(tls);
        socket->setProxy(QNetworkProxy::NoProxy);
        connect(socket, &QSslSocket::encrypted, this, [this] {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (exchange) exchange->onConnected();
        });
        connect(socket, &QSslSocket::readyRead, this, [this] {
            if (exchange) exchange->onReadable();
            // Bytes on an idle connection: nothing we asked for; it cannot carry another request.
            else if (socket->bytesAvailable() > 0) owner()->drop(this);
        });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64) {
            if (exchange) exchange->onDrained();
        });
        connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { lost(error); });
        connect(socket, &QSslSocket::disconnected, this,
                [this] { lost(QAbstractSocket::RemoteHostClosedError); });
    }

    SpeedLinkPool *owner() const { return static_cast<SpeedLinkPool *>(parent()); }
    bool ready() const { return socket->isEncrypted() && socket->state() == QAbstractSocket::ConnectedState; }
    // Something arrived since the last answer ended (decrypted or not yet): not an answer to
    // anything we would send now.
    bool stirred() const { return socket->bytesAvailable() > 0 || socket->encryptedBytesAvailable() > 0; }

    void begin(SpeedExchange *e) {
        exchange = e;
        socket->setReadBufferSize(e->request_.readBufferBytes);
        if (ready()) return e->onConnected();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            const QUrl &origin = owner()->origin_;
            socket->connectToHostEncrypted(origin.host(), quint16(origin.port(443)), origin.host());
        }
    }

    // Forcibly, with the exchange told first; the link is deleted on a later turn.
    void abort(bool byPool) {
        if (QPointer<SpeedExchange> e = std::exchange(exchange, nullptr)) e->onClosed(QAbstractSocket::UnknownSocketError, byPool);
        socket->disconnect(this);
        socket->abort();
        deleteLater();
    }

    QSslSocket *socket;
    QPointer<SpeedExchange> exchange;

private:
    void lost(QAbstractSocket::SocketError error) {
        if (exchange) exchange->onClosed(error, false);
        else owner()->drop(this);
    }
};

SpeedLinkPool::SpeedLinkPool(QUrl origin, QList<QSslCertificate> extraCaCertificates, Clock &clock)
    : origin_(std::move(origin)), extraCaCertificates_(std::move(extraCaCertificates)), clock_(clock) {}

SpeedLinkPool::~SpeedLinkPool() { close(); }

void SpeedLinkPool::close() {
    closed_ = true;
    for (SpeedLink *link : std::exchange(links_, {})) link->abort(true);
}

SpeedLink *SpeedLinkPool::acquire(bool fresh) {
    // An idle connection had nothing arrive since its last answer: such bytes drop it at once.
    if (!fresh)
        for (SpeedLink *link : links_)
            if (!link->exchange) return link;
    // The workers take turns on the pings' connection and add one: two in all.
    links_.push_back(new SpeedLink(*this, extraCaCertificates_));
    return links_.back();
}

void SpeedLinkPool::release(SpeedLink *link) { link->exchange = nullptr; }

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
    link_->socket->write(head);
    requestWritten_ = true;
    writeBody();
}

void SpeedExchange::writeBody() {
    // Not before the head: the handshake's own writes also report as drained.
    if (!requestWritten_ || !request_.payload || !link_) return;
    const QByteArray &payload = *request_.payload;
    QSslSocket *socket = link_->socket;
    // Pieces of the payload, at most its 32 KiB each, as the socket drains.
    while (written_ < request_.bodySize && socket->bytesToWrite() < kWriteAhead) {
        const qint64 offset = written_ % payload.size();
        const qint64 n = std::min(request_.bodySize - written_, payload.size() - offset);
        socket->write(payload.constData() + offset, n);
        written_ += n;
    }
}

void SpeedExchange::onDrained() {
    if (!ended_) writeBody();
}

void SpeedExchange::onReadable() {
    if (!link_ || ended_) return;
    reader_.keepBytes = keepBytes;
    SocketSource source(*link_->socket);
    reader_.readFrom(source);
    settle();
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
    // What arrived before the close is still the answer's.
    onReadable();
    if (ended_) return;
    // A kept-alive connection the server closed while idle, seen only once we used it: the
    // request once more, on a new connection (another idle one may be just as stale), as nothing
    // of an answer came. Never a third time, and never after a new connection failed.
    if (reusedLink_ && !retried_ && reader_.nothingArrived() && pool_ && !pool_->closed() &&
        error == QAbstractSocket::RemoteHostClosedError) {
        retried_ = true;
        pool_->drop(link_);
        written_ = 0;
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
    if (!link_ || !pool_) return;
    QSslSocket *socket = link_->socket;
    bodySent_ = std::max<qint64>(written_ - socket->bytesToWrite() - socket->encryptedBytesToWrite(), 0);
    // Kept only when the answer ended exactly at its framing, after the whole request went out.
    if (reader_.reusable() && !link_->stirred() && bodySent_ == request_.bodySize) pool_->release(link_);
    else pool_->drop(link_);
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
