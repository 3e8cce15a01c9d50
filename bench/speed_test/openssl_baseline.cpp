// bench_speed_openssl ENDPOINT CA_FILE [RUNS [loop]]
//
// The ceiling of the engine's design on this machine: the least a program does to move the
// engine's bytes over one kept-alive HTTP/1.1-over-TLS connection on one thread (blocking OpenSSL,
// no event loop), as the engine must do on the UI loop. The same sizes as the engine: downloads of
// 33,554,432 bytes and uploads of 16,777,216 bytes (its largest chunk) until 256,000,000 bytes
// moved each way. The handshake is outside the timed window. One line per run:
//   baseline down_mbps <D> up_mbps <U> cpu_ms <C>
// With "loop", the same OpenSSL calls on a non-blocking socket driven by socket notifiers on a Qt
// event loop, as a client on the UI loop would make them (the line starts "loop"): set beside the
// blocking run, it shows what the event loop itself costs.
// Exit 1 on any failure.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "bench/speed_test/process_cpu.h"

namespace {

constexpr long long kBudget = 256'000'000;
constexpr long long kDownloadChunk = 33'554'432;
constexpr long long kUploadChunk = 16'777'216;
constexpr long long kPieceBytes = 32'768;
const std::string kNonce = "0123456789abcdef";

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "bench_speed_openssl: %s\n", what);
    ERR_print_errors_fp(stderr);
    std::exit(1);
}

struct Endpoint {
    std::string host, port, path;
};

Endpoint parse(const std::string &url) {
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0) die("the endpoint must be https");
    const std::string rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const auto colon = authority.rfind(':');
    Endpoint e;
    e.host = colon == std::string::npos ? authority : authority.substr(0, colon);
    e.port = colon == std::string::npos ? "443" : authority.substr(colon + 1);
    e.path = slash == std::string::npos ? "/" : rest.substr(slash);
    return e;
}

double mbps(long long bytes, std::chrono::steady_clock::duration d) {
    return bytes * 8.0 / std::max<double>(1, std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// One answer: the head, then a Content-Length body, fed as it arrives.
class Answer {
public:
    // Takes n bytes; true once the answer ended (no byte past it is expected).
    bool feed(const char *data, long long n) {
        if (length_ < 0) {
            head_.append(data, size_t(n));
            const size_t end = head_.find("\r\n\r\n");
            if (end == std::string::npos) return false;
            if (head_.compare(0, 12, "HTTP/1.1 200") != 0) die("status");
            for (size_t at = 0; at < end;) {
                const size_t eol = head_.find("\r\n", at);
                std::string line = head_.substr(at, eol - at);
                for (auto &c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
                if (line.rfind("content-length:", 0) == 0) length_ = std::atoll(line.c_str() + 15);
                at = eol + 2;
            }
            if (length_ < 0) die("no content length");
            n = (long long)(head_.size() - end - 4);
            head_.clear();
        }
        got_ += n;
        if (got_ > length_) die("bytes past the answer");
        return got_ == length_;
    }
    long long bodyBytes() const { return got_; }
    // The most to read next without going past the answer's end.
    long long wanted(long long buffer) const { return length_ < 0 ? buffer : std::min(buffer, length_ - got_); }

private:
    std::string head_;
    long long length_ = -1;
    long long got_ = 0;
};

class Connection {
public:
    Connection(const Endpoint &e, const char *caFile) : endpoint_(e) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_ || SSL_CTX_load_verify_locations(ctx_, caFile, nullptr) != 1) die("the CA file");
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(e.host.c_str(), e.port.c_str(), &hints, &found) != 0) die("the host");
        fd_ = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        if (fd_ < 0 || connect(fd_, found->ai_addr, found->ai_addrlen) != 0) die("connect");
        freeaddrinfo(found);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, e.host.c_str());
        SSL_set1_host(ssl_, e.host.c_str());
        static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_set_alpn_protos(ssl_, alpn, sizeof alpn);
        if (SSL_connect(ssl_) != 1) die("the TLS handshake");
    }
    ~Connection() {
        SSL_free(ssl_);
        close(fd_);
        SSL_CTX_free(ctx_);
    }

    std::string downloadHead(long long bytes) const {
        return "GET " + endpoint_.path + "download?nonce=" + kNonce + "&bytes=" + std::to_string(bytes) +
               " HTTP/1.1\r\nHost: " + endpoint_.host + "\r\naccept-encoding: identity\r\ncache-control: no-cache\r\n\r\n";
    }
    std::string uploadHead(long long bytes) const {
        return "POST " + endpoint_.path + "upload?nonce=" + kNonce + " HTTP/1.1\r\nHost: " + endpoint_.host +
               "\r\naccept-encoding: identity\r\ncontent-type: application/octet-stream\r\nContent-Length: " +
               std::to_string(bytes) + "\r\n\r\n";
    }

    // GET download: the body counted, not kept. Returns its length.
    long long download(long long bytes) {
        send(downloadHead(bytes));
        return readAnswer();
    }

    // POST upload: the payload repeated up to the size, then the receipt.
    void upload(long long bytes, const std::vector<char> &payload) {
        send(uploadHead(bytes));
        for (long long sent = 0; sent < bytes;) {
            const int n = int(std::min<long long>(bytes - sent, kPieceBytes));
            if (SSL_write(ssl_, payload.data(), n) != n) die("write");
            sent += n;
        }
        readAnswer();
    }

    SSL *ssl() const { return ssl_; }
    int fd() const { return fd_; }

private:
    void send(const std::string &head) {
        if (SSL_write(ssl_, head.data(), int(head.size())) != int(head.size())) die("write");
    }

    long long readAnswer() {
        Answer answer;
        for (;;) {
            const int n = SSL_read(ssl_, buffer_, int(answer.wanted(sizeof buffer_)));
            if (n <= 0) die("read of the answer");
            if (answer.feed(buffer_, n)) return answer.bodyBytes();
        }
    }

    Endpoint endpoint_;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    int fd_ = -1;
    char buffer_[64 * 1024];
};

// The same requests one after another on a non-blocking socket, each step when a socket notifier
// on the Qt event loop says the socket can take or give bytes.
class LoopTransfers {
public:
    LoopTransfers(Connection &c, const std::vector<char> &payload)
        : c_(c), payload_(payload), readable_(c.fd(), QSocketNotifier::Read), writable_(c.fd(), QSocketNotifier::Write) {
        fcntl(c.fd(), F_SETFL, fcntl(c.fd(), F_GETFL) | O_NONBLOCK);
        SSL_set_mode(c.ssl(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        writable_.setEnabled(false);
        QObject::connect(&readable_, &QSocketNotifier::activated, [this] { onReadable(); });
        QObject::connect(&writable_, &QSocketNotifier::activated, [this] { onWritable(); });
    }

    // Moves the budget both ways; the rates in Mbit/s.
    std::pair<double, double> run() {
        upload_ = false;
        t0_ = std::chrono::steady_clock::now();
        next();
        QCoreApplication::exec();
        return {downMbps_, upMbps_};
    }

private:
    void next() {
        const auto elapsed = std::chrono::steady_clock::now() - t0_;
        if (!upload_ && kBudget - moved_ < 65'536) {
            downMbps_ = mbps(moved_, elapsed);
            upload_ = true;
            moved_ = 0;
            t0_ = std::chrono::steady_clock::now();
        }
        if (upload_ && kBudget - moved_ < 65'536) {
            upMbps_ = mbps(moved_, elapsed);
            QCoreApplication::quit();
            return;
        }
        answer_ = Answer();
        const long long n = std::min(upload_ ? kUploadChunk : kDownloadChunk, kBudget - moved_);
        head_ = upload_ ? c_.uploadHead(n) : c_.downloadHead(n);
        bodyLeft_ = upload_ ? n : 0;
        if (upload_) moved_ += n;
        onWritable();
    }

    void onWritable() {
        while (!head_.empty() || bodyLeft_ > 0) {
            const bool head = !head_.empty();
            const int want = int(head ? head_.size() : std::min(bodyLeft_, kPieceBytes));
            const int n = SSL_write(c_.ssl(), head ? head_.data() : payload_.data(), want);
            if (n <= 0) {
                const int error = SSL_get_error(c_.ssl(), n);
                if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) die("write");
                writable_.setEnabled(error == SSL_ERROR_WANT_WRITE);
                return;
            }
            if (head) head_.erase(0, size_t(n));
            else bodyLeft_ -= n;
        }
        writable_.setEnabled(false);
    }

    void onReadable() {
        for (;;) {
            const int n = SSL_read(c_.ssl(), buffer_, int(answer_.wanted(sizeof buffer_)));
            if (n <= 0) {
                const int error = SSL_get_error(c_.ssl(), n);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) die("read of the answer");
                return;
            }
            const long long before = answer_.bodyBytes();
            const bool ended = answer_.feed(buffer_, n);
            if (!upload_) moved_ += answer_.bodyBytes() - before;
            if (ended) next();
        }
    }

    Connection &c_;
    const std::vector<char> &payload_;
    QSocketNotifier readable_, writable_;
    Answer answer_;
    std::string head_;
    long long bodyLeft_ = 0;
    long long moved_ = 0;
    bool upload_ = false;
    double downMbps_ = 0, upMbps_ = 0;
    std::chrono::steady_clock::time_point t0_;
    char buffer_[64 * 1024];
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENDPOINT CA_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const Endpoint endpoint = parse(argv[1]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool onLoop = argc > 4 && std::string(argv[4]) == "loop";
    QCoreApplication app(argc, argv);
    // The engine's payload: the marker, then random bytes.
    std::vector<char> payload(kPieceBytes);
    const std::string marker = "QORV-CONNECTION-TEST/2:" + kNonce + "\n";
    std::mt19937 random(7);
    for (auto &c : payload) c = char(random());
    std::memcpy(payload.data(), marker.data(), marker.size());
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = processCpuMs();
        Connection connection(endpoint, argv[2]);
        if (onLoop) {
            LoopTransfers loop(connection, payload);
            const auto [downMbps, upMbps] = loop.run();
            std::printf("loop down_mbps %.1f up_mbps %.1f cpu_ms %.0f\n", downMbps, upMbps, processCpuMs() - cpu0);
            std::fflush(stdout);
            continue;
        }
        auto t0 = std::chrono::steady_clock::now();
        long long down = 0;
        while (kBudget - down >= 65'536) down += connection.download(std::min(kDownloadChunk, kBudget - down));
        const double downMbps = mbps(down, std::chrono::steady_clock::now() - t0);
        t0 = std::chrono::steady_clock::now();
        long long up = 0;
        while (kBudget - up >= 65'536) {
            const long long n = std::min(kUploadChunk, kBudget - up);
            connection.upload(n, payload);
            up += n;
        }
        const double upMbps = mbps(up, std::chrono::steady_clock::now() - t0);
        std::printf("baseline down_mbps %.1f up_mbps %.1f cpu_ms %.0f\n", downMbps, upMbps, processCpuMs() - cpu0);
        std::fflush(stdout);
    }
    return 0;
}
