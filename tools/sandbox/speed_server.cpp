/*
 * Serves the speed test over blocking TLS on the loopback address, with one thread for accepting
 * and one per connection. The constructor loads the certificate and key, binds the port and then
 * starts the acceptor, which hands each socket to a thread running the request loop. That loop
 * parses a head, consumes the body, then answers ping and upload with a small JSON reply or
 * streams a download from one shared random block at the pace the options give. The stop flag, the
 * wake pipe and the connection list tie the threads together; the destructor relies on their order
 * to end every thread before the sockets and the TLS context go away.
 */
#include "speed_server.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace qorv::sandbox {
namespace {

using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

// Tested before each read while the blank line is still missing, so the buffer can pass this bound
// by one read.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxDownloadBytes = 64 * 1024 * 1024;
// One write or read of a body: large, so the per-call cost vanishes beside the bytes.
constexpr qint64 kSliceBytes = 1024 * 1024;
// Floor for paced slices. At 1 Mbit/s ten milliseconds are only 1250 bytes, so the floor applies
// and a slice lasts about 131 ms.
constexpr qint64 kMinPacedSlice = 16 * 1024;

// The function-local static is initialised once even when threads race for it and is constant
// afterwards, so connection threads share it without a lock. fillRange counts 32-bit words, hence
// the division by 4.
const QByteArray &filler() {
    static const QByteArray block = [] {
        QByteArray f(kSliceBytes, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(f.data()), f.size() / 4);
        return f;
    }();
    return block;
}

const char *reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    default: return "Status";
    }
}

struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

Reply jsonReply(int status, const Json &body) {
    return Reply{status, "application/json", QByteArray::fromStdString(body.dump()), {}};
}

Reply detail(int status, const char *text) { return jsonReply(status, Json{{"detail", text}}); }

// The length is a parameter of its own because a download's body is streamed later and is not at
// hand here. On a kept-alive connection Content-Length is what tells the client where the body
// ends, so it must match the bytes that follow.
QByteArray headOf(int status, const QByteArray &contentType, qint64 length,
                  const std::vector<std::pair<QByteArray, QByteArray>> &headers, bool close) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    for (const auto &[name, value] : headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (close) head += "Connection: close\r\n";
    return head + "\r\n";
}

}  // namespace

// Owns the context through a destructor so that it is also freed when the server's constructor
// throws: the member is complete by then, although the server's own destructor does not run.
struct SpeedServer::Tls {
    SSL_CTX *context = nullptr;
    ~Tls() {
        if (context) SSL_CTX_free(context);
    }
};

// Lives behind a unique_ptr because its thread keeps a reference to it while the list grows and
// shrinks. The thread only shuts the socket down; whoever joins the thread closes the descriptor,
// so its number cannot be reused while the destructor may still call shutdown on it.
struct SpeedServer::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

namespace {

// One TLS connection, blocking: whole writes, reads of what is there.
class Stream {
public:
    Stream(SSL *ssl) : ssl_(ssl) {}
    bool write(const char *data, qint64 size) {
        while (size > 0) {
            // SSL_write takes an int length, so larger sizes go out in steps of at most 1 GiB.
            const int n = SSL_write(ssl_, data, static_cast<int>(std::min<qint64>(size, 1 << 30)));
            if (n <= 0) return false;
            data += n;
            size -= n;
        }
        return true;
    }
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // At most max bytes of the body in flight; never past what the caller asks for.
    qint64 read(char *into, qint64 max) {
        const int n = SSL_read(ssl_, into, static_cast<int>(std::min<qint64>(max, 1 << 30)));
        // A clean close and an error both become -1, so callers never see 0 and need only one
        // test.
        return n > 0 ? n : -1;
    }

private:
    SSL *ssl_;
};

}  // namespace

SpeedServer::SpeedServer(Options options) : options_(std::move(options)), tls_(std::make_unique<Tls>()) {
    // A client that goes away mid-body must end its connection's thread, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    tls_->context = SSL_CTX_new(TLS_server_method());
    if (!tls_->context) throw std::runtime_error("speed server: no TLS context");
    SSL_CTX_set_min_proto_version(tls_->context, TLS1_2_VERSION);
    {
        BIO *bio = BIO_new_mem_buf(options_.certificateChainPem.constData(), int(options_.certificateChainPem.size()));
        // The first certificate in the PEM text is the leaf and the ones after it form the chain.
        // The context takes its own reference to the leaf, so ours is freed, whereas add0 takes
        // over the reference to each chain certificate, which must not be freed here.
        X509 *leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        const bool leafOk = leaf && SSL_CTX_use_certificate(tls_->context, leaf) == 1;
        X509_free(leaf);
        while (X509 *extra = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
            SSL_CTX_add0_chain_cert(tls_->context, extra);
        BIO_free(bio);
        // The loop above ends on a failed read, which leaves an entry in the thread's OpenSSL
        // error queue. It is dropped so that it does not show up as the error of a later call.
        ERR_clear_error();
        bio = BIO_new_mem_buf(options_.keyPem.constData(), int(options_.keyPem.size()));
        EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        const bool keyOk = key && SSL_CTX_use_PrivateKey(tls_->context, key) == 1 &&
                           SSL_CTX_check_private_key(tls_->context) == 1;
        EVP_PKEY_free(key);
        if (!leafOk || !keyOk) throw std::runtime_error("speed server: unreadable certificate or key");
    }

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options_.port);
    socklen_t length = sizeof address;
    // With port 0 the kernel picks a free port, and getsockname writes it back into the address,
    // from which port_ is taken.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("speed server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // The acceptor polls without a timeout, so the destructor needs this pipe to wake it.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("speed server: no pipe");
    }
    filler();  // made once, before the first connection needs it
    // Started last, because the loop uses the listener, the pipe and the TLS context at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

SpeedServer::~SpeedServer() {
    // The flag is set before the byte is written, so the woken acceptor finds it. Once the
    // acceptor is joined the list can no longer grow.
    stopping_ = true;
    const char stop = 's';
    [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Wakes threads blocked in a TLS read, write or handshake. A thread sleeping between paced
        // slices is not woken and ends after its sleep, so the joins can take about one slice's
        // time.
        for (auto &c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    }
    for (auto &c : connections_) c->thread.join();
    for (auto &c : connections_) ::close(c->fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

QString SpeedServer::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

void SpeedServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted poll leaves revents unusable, so the loop starts over and tests the stop
        // flag again.
        if (::poll(fds, 2, -1) < 0) continue;
        if (stopping_ || (fds[1].revents & POLLIN)) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard lock(mutex_);
        // Threads of closed connections go here, so a long run does not pile them up.
        for (auto it = connections_.begin(); it != connections_.end();) {
            // The flag is the last thing a connection's thread sets, so the join here hardly
            // waits. Finished connections are collected only when a new one arrives; the rest are
            // left to the destructor.
            if ((*it)->done) {
                (*it)->thread.join();
                ::close((*it)->fd);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection &c = *connection;
        connections_.push_back(std::move(connection));
        c.thread = std::thread([this, &c] {
            serve(c);
            c.done = true;
        });
    }
}

void SpeedServer::serve(Connection &connection) {
    SSL *ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, connection.fd);
    // The handshake runs on the connection's own thread, so a slow client does not hold up the
    // acceptor.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    Stream stream(ssl);
    // Bytes read but not yet used. One read can bring a head together with part of its body or the
    // next request, so whatever is left over stays here for the next step.
    QByteArray pending;
    QByteArray readBuffer(kSliceBytes, Qt::Uninitialized);
    static const QRegularExpression nonceForm(QStringLiteral("^[0-9a-f]{16}$"));

    while (!stopping_) {
        qsizetype headEnd;
        while ((headEnd = pending.indexOf("\r\n\r\n")) < 0) {
            if (pending.size() > kMaxHeadBytes) goto closed;
            const qint64 n = stream.read(readBuffer.data(), readBuffer.size());
            if (n < 0) goto closed;
            pending.append(readBuffer.constData(), n);
        }
        {
            const std::optional<test::RecordedRequest> head = test::parseRequestHead(pending.left(headEnd));
            pending.remove(0, headEnd + 4);
            if (!head) goto closed;
            const bool close = head->header("connection").value_or("").toLower() == "close";
            const test::RecordedRequest &record = *head;

            // The body, read and dropped as it comes; only its first bytes are kept, for the marker.
            QByteArray bodyStart;
            qint64 bodyLength = 0;
            // Takes exactly the given length, first from the bytes already buffered and then from
            // the stream, never asking for more than is left. This keeps the start of the next
            // request intact on a kept-alive connection.
            const auto readBody = [&](qint64 length, qint64 keep) {
                qint64 left = length;
                const auto take = [&](const char *data, qint64 n) {
                    if (bodyStart.size() < keep) bodyStart.append(data, std::min(n, keep - bodyStart.size()));
                    bodyLength += n;
                    left -= n;
                };
                const qint64 buffered = std::min<qint64>(left, pending.size());
                take(pending.constData(), buffered);
                pending.remove(0, buffered);
                while (left > 0) {
                    const qint64 n = stream.read(readBuffer.data(), std::min<qint64>(left, readBuffer.size()));
                    if (n < 0) return false;
                    take(readBuffer.constData(), n);
                }
                return true;
            };
            // Only bodies with a declared length can be skipped here. After a transfer-encoded one
            // the next head could not be found, so the connection ends with the answer.
            if (head->header("transfer-encoding")) {
                const Reply r = detail(411, "Length Required");
                stream.write(headOf(r.status, r.contentType, r.body.size(), r.headers, true) + r.body);
                if (options_.log) options_.log(record, r.status);
                goto closed;
            }
            const qint64 contentLength = head->header("content-length").value_or("0").toLongLong();
            // A client that waits to be asked for its body (curl does for large ones) is asked.
            if (contentLength > 0 && head->header("expect").value_or("").toLower() == "100-continue" &&
                !stream.write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n")))
                goto closed;

            const QStringList parts = QString::fromUtf8(head->path).split(u'/', Qt::SkipEmptyParts);
            const QUrlQuery query(QString::fromUtf8(head->query));
            const QString nonce = query.queryItemValue(QStringLiteral("nonce"));
            // With a 16-digit nonce the marker is 40 bytes: 23 of prefix, the nonce and a newline.
            // Uploads must begin with it and downloads are sent with it in front.
            const QByteArray marker = "QORV-CONNECTION-TEST/2:" + nonce.toLatin1() + '\n';
            const QString op = parts.value(2);
            const bool ours = parts.size() == 3 && parts[0] == QLatin1String("connection-test") &&
                              parts[1] == QLatin1String("v2");
            const bool upload = ours && op == QLatin1String("upload") && head->method == "POST";
            // The body is consumed before the request is judged, so that a refused request also
            // leaves the connection at the start of the next head.
            if (!readBody(contentLength, upload ? marker.size() : 0)) goto closed;

            Reply reply;
            std::optional<qint64> download;
            const Json identity = {{"version", 2}, {"nonce", nonce.toStdString()}};
            // The order decides which error wins: path, then nonce, then operation and method. An
            // unknown third segment with a valid nonce therefore gets 405, and without one 400.
            if (!ours) {
                reply = detail(404, "Not Found");
            } else if (!nonceForm.match(nonce).hasMatch()) {
                reply = detail(400, "nonce required");
            } else if (op == QLatin1String("ping") && head->method == "GET") {
                reply = jsonReply(200, identity);
                reply.headers.emplace_back("cache-control", "no-store");
            } else if (op == QLatin1String("download") && head->method == "GET") {
                bool ok = false;
                const qint64 size = query.queryItemValue(QStringLiteral("bytes")).toLongLong(&ok);
                if (!ok || size < 1 || size > kMaxDownloadBytes) reply = detail(400, "bytes out of range");
                else download = size;
            } else if (upload) {
                if (!bodyStart.startsWith(marker)) {
                    reply = detail(400, "payload without the test marker");
                } else {
                    Json receipt = identity;
                    // Counts the whole body including the marker, so an upload of 1,000,000 bytes
                    // is reported as 1,000,000.
                    receipt["received"] = bodyLength;
                    reply = jsonReply(200, receipt);
                }
            } else {
                reply = detail(405, "Method Not Allowed");
            }

            if (!download) {
                if (!stream.write(headOf(reply.status, reply.contentType, reply.body.size(), reply.headers, close) +
                                  reply.body))
                    goto closed;
                if (options_.log) options_.log(record, reply.status);
                if (close) goto closed;
                continue;
            }

            const qint64 size = *download;
            const QByteArray &block = filler();
            // Read once per download, so a changed pace applies from the next one. Zero or less
            // becomes 1, and the maximum, or no callback at all, means unpaced.
            const int mbit = std::clamp(options_.mbit ? options_.mbit() : kMaxSpeedMbit, 1, kMaxSpeedMbit);
            const bool paced = mbit < kMaxSpeedMbit;
            const double bytesPerSecond = mbit * 125'000.0;
            // A paced slice is ten milliseconds of data: 200 Mbit/s is 25,000,000 bytes per
            // second, so 250,000 bytes. From 839 Mbit/s on, the block size caps it.
            const qint64 slice = paced ? std::clamp<qint64>(qint64(mbit) * 1250, kMinPacedSlice, kSliceBytes) : kSliceBytes;
            // Logged before the body is streamed, so this 200 does not show that the client got
            // all of it.
            if (options_.log) options_.log(record, 200);
            // The head, the marker and the first slice in one write; then slices of the block (body
            // byte p past the marker is block[p % block size], so every later slice is whole).
            QByteArray first = headOf(200, "application/octet-stream", size,
                                      {{"x-qorv-test", "2"}, {"x-qorv-nonce", nonce.toLatin1()}, {"cache-control", "no-store"}},
                                      close);
            // A download shorter than the marker gets only its beginning: for 10 bytes, sent
            // becomes 10, firstRest is 0 and the loop below does not run.
            first += marker.left(size);
            qint64 sent = std::min<qint64>(size, marker.size());
            const qint64 firstRest = std::min(size - sent, slice - sent);
            if (firstRest > 0) first.append(block.constData() + sent, firstRest);
            sent += std::max<qint64>(firstRest, 0);
            const auto began = SteadyClock::now();
            if (!stream.write(first)) goto closed;
            // When the server stops mid-body, fewer bytes than announced are sent; the outer loop
            // then sees the same flag and ends the connection.
            while (sent < size && !stopping_) {
                // Each slice is timed from the start of the download rather than from the previous
                // slice, so slow writes and late wake-ups do not add up. At 200 Mbit/s the second
                // slice is due at 10 ms, the third at 20 ms.
                if (paced)
                    std::this_thread::sleep_until(
                        began + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(sent / bytesPerSecond)));
                const qint64 offset = sent % block.size();
                // A slice also stops at the end of the block. With slices of 250,000 bytes, the
                // one starting at 1,000,000 is cut to 48,576, and the next starts again at offset
                // 0.
                const qint64 n = std::min({size - sent, slice, block.size() - offset});
                if (!stream.write(block.constData() + offset, n)) goto closed;
                sent += n;
            }
            if (close) goto closed;
        }
    }
// Every way out after the handshake passes here, so the TLS session is freed once. SSL_free leaves
// the descriptor open, because SSL_set_fd does not hand over its ownership.
closed:
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
    ::shutdown(connection.fd, SHUT_RDWR);
}

}  // namespace qorv::sandbox
