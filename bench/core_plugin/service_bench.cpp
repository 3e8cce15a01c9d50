// One callService round trip against the fake service, paired in each iteration with the same
// frame over a bare Unix socket echo: the ratio is what the client and the fake add to the
// transport.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "bench/support/paired.h"
#include "core_plugin/service_client.h"
#include "fake_tunnel_service.h"

namespace {

bool readExact(int fd, char *p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Answers one frame per connection, like the service: either the request echoed back, or a
// minimal reply {"id":<the request's id>,"result":...} made without a JSON library.
class EchoServer {
public:
    explicit EchoServer(bool reply = false) : reply_(reply) {
        char dir[] = "/tmp/qorv-echo-XXXXXX";
        dir_ = ::mkdtemp(dir);
        path_ = dir_ + "/echo.sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd_, 64);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                unsigned char head[4];
                if (readExact(c, reinterpret_cast<char *>(head), 4)) {
                    const std::size_t n = (std::size_t(head[0]) << 24) | (std::size_t(head[1]) << 16) |
                                          (std::size_t(head[2]) << 8) | head[3];
                    std::string body(n, '\0');
                    if (readExact(c, body.data(), n)) {
                        if (reply_) {
                            const std::size_t at = body.rfind("\"id\":") + 5;
                            body = "{\"id\":" + body.substr(at, body.size() - 1 - at) +
                                   ",\"result\":{\"state\":\"connected\"}}";
                            const auto m = static_cast<std::uint32_t>(body.size());
                            for (int i = 0; i < 4; ++i) head[i] = static_cast<unsigned char>(m >> (24 - 8 * i));
                        }
                        writeAll(c, reinterpret_cast<char *>(head), 4);
                        writeAll(c, body.data(), body.size());
                    }
                }
                ::close(c);
            }
        });
    }
    ~EchoServer() {
        stop_ = true;
        const int c = ::socket(AF_UNIX, SOCK_STREAM, 0);  // wakes the accept
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        ::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::close(c);
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string dir_, path_;
    int fd_ = -1;
    bool reply_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The frame the client sends for "status", echoed back over a fresh connection: the transport
// alone.
class BareExchange {
public:
    explicit BareExchange(const std::string &path) {
        const std::string request = R"({"args":{},"command":"status","id":1})";
        frame_ = std::string{0, 0, 0, static_cast<char>(request.size())} + request;
        reply_.resize(frame_.size());
        addr_.sun_family = AF_UNIX;
        std::strcpy(addr_.sun_path, path.c_str());
    }
    void operator()() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr_), sizeof addr_);
        writeAll(fd, frame_.data(), frame_.size());
        readExact(fd, reply_.data(), reply_.size());
        ::close(fd);
        benchmark::DoNotOptimize(reply_);
    }

private:
    std::string frame_, reply_;
    sockaddr_un addr_{};
};

// callService against the fake service, beside the bare exchange of the same frame.
void BM_CallService_vs_BareExchange(benchmark::State &state) {
    qorv::test::FakeTunnelService::Options options;
    options.keptRecords = 64;  // a long run keeps no more than this
    qorv::test::FakeTunnelService fake(options);
    const qorv::plugin::ServiceClient client(fake.socketPath(), ::getuid());
    EchoServer echo;
    BareExchange bare(echo.path());
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(client.callService("status", qorv::plugin::JsonValue::object())); },
        bare);
}
BENCHMARK(BM_CallService_vs_BareExchange)->Unit(benchmark::kMicrosecond);

// The client alone: the same call against a responder that costs no more than the echo.
void BM_CallServiceMinimalResponder_vs_BareExchange(benchmark::State &state) {
    EchoServer responder(true);
    const qorv::plugin::ServiceClient client(responder.path(), ::getuid());
    EchoServer echo;
    BareExchange bare(echo.path());
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(client.callService("status", qorv::plugin::JsonValue::object())); },
        bare);
}
BENCHMARK(BM_CallServiceMinimalResponder_vs_BareExchange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
