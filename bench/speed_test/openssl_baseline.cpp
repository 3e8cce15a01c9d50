// bench_speed_openssl ENDPOINT CA_FILE [RUNS]
//
// The ceiling of the engine's design on this machine: the least a program does to move the
// engine's bytes over one kept-alive HTTP/1.1-over-TLS connection on one thread (blocking OpenSSL,
// no event loop), as the engine must do on the UI loop. The same sizes as the engine: downloads of
// 33,554,432 bytes and uploads of 16,777,216 bytes (its largest chunk) until 256,000,000 bytes
// moved each way. The handshake is outside the timed window. One line per run:
//   baseline down_mbps <D> up_mbps <U> cpu_ms <C>
// Exit 1 on any failure.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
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

    // GET download: the body counted, not kept. Returns its length.
    long long download(long long bytes) {
        send("GET " + endpoint_.path + "download?nonce=" + kNonce + "&bytes=" + std::to_string(bytes) +
             " HTTP/1.1\r\nHost: " + endpoint_.host + "\r\naccept-encoding: identity\r\ncache-control: no-cache\r\n\r\n");
        return readAnswer();
    }

    // POST upload: the payload repeated up to the size, then the receipt.
    void upload(long long bytes, const std::vector<char> &payload) {
        send("POST " + endpoint_.path + "upload?nonce=" + kNonce + " HTTP/1.1\r\nHost: " + endpoint_.host +
             "\r\naccept-encoding: identity\r\ncontent-type: application/octet-stream\r\nContent-Length: " +
             std::to_string(bytes) + "\r\n\r\n");
        for (long long sent = 0; sent < bytes;) {
            const int n = int(std::min<long long>(bytes - sent, kPieceBytes));
            if (SSL_write(ssl_, payload.data(), n) != n) die("write");
            sent += n;
        }
        readAnswer();
    }

private:
    void send(const std::string &head) {
        if (SSL_write(ssl_, head.data(), int(head.size())) != int(head.size())) die("write");
    }

    // The head, then a Content-Length body; what came past the head counts toward the body.
    long long readAnswer() {
        std::string head;
        size_t end;
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl_, buffer_, sizeof buffer_);
            if (n <= 0) die("read of the head");
            head.append(buffer_, size_t(n));
        }
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) die("status");
        long long length = -1;
        for (size_t at = 0; at < end;) {
            const size_t eol = head.find("\r\n", at);
            std::string line = head.substr(at, eol - at);
            for (auto &c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (line.rfind("content-length:", 0) == 0) length = std::atoll(line.c_str() + 15);
            at = eol + 2;
        }
        if (length < 0) die("no content length");
        long long got = (long long)(head.size() - end - 4);
        while (got < length) {
            const int n = SSL_read(ssl_, buffer_, int(std::min<long long>(sizeof buffer_, length - got)));
            if (n <= 0) die("read of the body");
            got += n;
        }
        return got;
    }

    Endpoint endpoint_;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    int fd_ = -1;
    char buffer_[64 * 1024];
};

double mbps(long long bytes, std::chrono::steady_clock::duration d) {
    return bytes * 8.0 / std::max<double>(1, std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENDPOINT CA_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const Endpoint endpoint = parse(argv[1]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    // The engine's payload: the marker, then random bytes.
    std::vector<char> payload(kPieceBytes);
    const std::string marker = "QORV-CONNECTION-TEST/2:" + kNonce + "\n";
    std::mt19937 random(7);
    for (auto &c : payload) c = char(random());
    std::memcpy(payload.data(), marker.data(), marker.size());
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = processCpuMs();
        Connection connection(endpoint, argv[2]);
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
