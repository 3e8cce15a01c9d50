#include "speed_probe_link.h"

#include <algorithm>

#include <QNetworkProxy>
#include <QSslConfiguration>

#include "app/platform/http_client.h"
#include "app/support/speed_proof.h"

namespace qorv {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Undecoded chunked framing held at once; only the small replies may come chunked.
constexpr qsizetype kMaxChunkedBytes = 256 * 1024;
// How far request bytes may run ahead of the socket: two payload pieces, so the kernel never waits
// on us, while the buffers the TLS socket keeps for them stay small enough for the allocator to
// reuse (half a megabyte ahead had it return and map memory again on every drain).
constexpr qint64 kWriteAhead = 64 * 1024;
// A head is read in pieces no larger than this, so a body that follows it is not copied.
constexpr qint64 kHeadReadBytes = 16 * 1024;

std::exception_ptr protocolError() { return std::make_exception_ptr(HttpError(HttpFailure::protocol)); }

}  // namespace

std::optional<QByteArray> SpeedHead::header(QByteArrayView name) const {
    for (const auto &[n, v] : headers)
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

// One connection: its socket and the exchange it carries, if any.
class SpeedLink final : public QObject {
public:
    SpeedLink(SpeedLinkPool &pool, const QList<QSslCertificate> &extraCas) : QObject(&pool), socket(new QSslSocket(this)) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!extraCas.isEmpty()) tls.addCaCertificates(extraCas);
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

SpeedLink *SpeedLinkPool::acquire() {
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
    begin();
}

void SpeedExchange::begin() {
    SpeedLink *link = pool_->acquire();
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
    if (!link_) return;
    QSslSocket *socket = link_->socket;
    while (!ended_ && socket->bytesAvailable() > 0) {
        if (!headSeen_) {
            if (!takeHead()) return;
            continue;
        }
        if (framing_ == Framing::chunked) {
            const qint64 n = std::min<qint64>(socket->bytesAvailable(), kMaxChunkedBytes);
            chunked_ += socket->read(n);
            if (!takeChunked()) return;
            continue;
        }
        qint64 n = socket->bytesAvailable();
        if (framing_ == Framing::length) n = std::min(n, bodyLeft_);
        // Only the leading bytes the caller keeps are copied; the rest is counted and dropped.
        if (bodyTaken_ < keepBytes) {
            const QByteArray data = socket->read(std::min(n, keepBytes - bodyTaken_));
            if (data.isEmpty() || !takeBody(data.constData(), data.size())) return;
        } else {
            const qint64 skipped = socket->skip(n);
            if (skipped <= 0 || !takeBody(nullptr, skipped)) return;
        }
    }
}

bool SpeedExchange::takeHead() {
    QSslSocket *socket = link_->socket;
    headBuffer_ += socket->read(std::min(socket->bytesAvailable(), kHeadReadBytes));
    const qsizetype end = headBuffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (headBuffer_.size() > kMaxHeadBytes) stop(protocolError());
        return !ended_;
    }
    const QList<QByteArray> lines = headBuffer_.left(end).split('\n');
    const QByteArray rest = headBuffer_.mid(end + 4);
    headBuffer_.clear();
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    const qint64 status = speedDecimal(start.value(1)).value_or(0);
    if (!start.value(0).startsWith("HTTP/1.") || status < 100 || status > 999) {
        stop(protocolError());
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
        headBuffer_ = rest;
        return takeHead();
    }
    head_ = std::move(head);
    if (head_.header("connection").value_or("").toLower().contains("close")) reusable_ = false;
    const std::optional<QByteArray> length = head_.header("content-length");
    if (head_.header("transfer-encoding").value_or("").toLower().contains("chunked")) {
        framing_ = Framing::chunked;
    } else if (length) {
        const std::optional<qint64> n = speedDecimal(*length);
        if (!n) {
            stop(protocolError());
            return false;
        }
        framing_ = Framing::length;
        bodyLeft_ = *n;
    } else {
        framing_ = Framing::close;
        reusable_ = false;
    }
    headSeen_ = true;
    connectTimer_->stop();
    if (onHeadSeen) {
        try {
            onHeadSeen(head_);
        } catch (...) {
            stop(std::current_exception());
            return false;
        }
    }
    if (framing_ == Framing::length && bodyLeft_ == 0) {
        complete();
        return false;
    }
    if (rest.isEmpty()) return true;
    if (framing_ == Framing::chunked) {
        chunked_ = rest;
        return takeChunked();
    }
    const qint64 n = framing_ == Framing::length ? std::min<qint64>(rest.size(), bodyLeft_) : rest.size();
    if (n < rest.size()) reusable_ = false;  // more than the answer: the connection is spoilt
    return takeBody(rest.constData(), n);
}

// Body bytes: data (or nullptr for bytes already dropped) of n bytes.
bool SpeedExchange::takeBody(const char *data, qint64 n) {
    try {
        qint64 offset = 0;
        if (data && bodyTaken_ < keepBytes) {
            const qint64 kept = std::min(n, keepBytes - bodyTaken_);
            bodyTaken_ += kept;
            offset = kept;
            if (onPiece && !onPiece(QByteArrayView(data, kept))) {
                stop({});
                return false;
            }
        }
        if (n > offset) {
            bodyTaken_ += n - offset;
            if (onSkipped && !onSkipped(n - offset)) {
                stop({});
                return false;
            }
        }
    } catch (...) {
        stop(std::current_exception());
        return false;
    }
    if (framing_ == Framing::length) {
        bodyLeft_ -= n;
        if (bodyLeft_ == 0) {
            complete();
            return false;
        }
    }
    return true;
}

bool SpeedExchange::takeChunked() {
    for (;;) {
        const qsizetype lineEnd = chunked_.indexOf("\r\n");
        if (lineEnd < 0) break;
        const QByteArray sizeText = chunked_.left(lineEnd).split(';').value(0).trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0 || size > kMaxChunkedBytes) {
            stop(protocolError());
            return false;
        }
        if (size == 0) {
            // The last chunk; trailers, if any, end with an empty line.
            const qsizetype trailerEnd =
                chunked_.mid(lineEnd + 2, 2) == "\r\n" ? lineEnd + 4 : chunked_.indexOf("\r\n\r\n", lineEnd + 2) + 4;
            if (trailerEnd < 4) break;
            if (trailerEnd < chunked_.size()) reusable_ = false;
            complete();
            return false;
        }
        if (chunked_.size() < lineEnd + 2 + size + 2) break;
        const QByteArray data = chunked_.mid(lineEnd + 2, size);
        chunked_.remove(0, lineEnd + 2 + size + 2);
        if (!takeBody(data.constData(), data.size())) return false;
    }
    if (chunked_.size() > kMaxChunkedBytes) {
        stop(protocolError());
        return false;
    }
    return true;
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
    // request once more on a new connection, as nothing of an answer came.
    if (reusedLink_ && !retried_ && !headSeen_ && headBuffer_.isEmpty() && pool_ && !pool_->closed() &&
        error == QAbstractSocket::RemoteHostClosedError) {
        retried_ = true;
        pool_->drop(link_);
        written_ = 0;
        requestWritten_ = false;
        return begin();
    }
    if (headSeen_ && framing_ == Framing::close && error == QAbstractSocket::RemoteHostClosedError) {
        reusable_ = false;
        return complete();
    }
    transportFailed_ = true;
    socketError_ = error;
    end();
    if (link_ && pool_) pool_->drop(link_);
    link_ = nullptr;
}

void SpeedExchange::complete() {
    if (ended_) return;
    end();
    if (!link_ || !pool_) return;
    if (reusable_ && link_->socket->bytesAvailable() == 0 && written_ == request_.bodySize) pool_->release(link_);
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
