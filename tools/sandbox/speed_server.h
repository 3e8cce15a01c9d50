#pragma once
// The sandbox's speed-test endpoint (protocol version 2: "/connection-test/v2/ping|download|
// upload"). Its own HTTPS/1.1 server rather than the scripted fixture, so that on loopback it
// stays well above any client it measures: a thread per connection speaking OpenSSL directly,
// download bodies written from one prebuilt random block in large writes, upload bodies read and
// dropped as they arrive (only the 40-byte marker is compared). Downloads are paced to the rate
// the state gives at each request; at the highest rate they are not paced at all.
//
// Connections are kept alive between requests. Stopping (the destructor) closes every
// connection and joins its thread.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QString>

#include "support/https_server/https_server.h"

namespace qorv::sandbox {

inline constexpr int kMaxSpeedMbit = 100'000;

class SpeedServer {
public:
    struct Options {
        QByteArray certificateChainPem;  // the server's certificate, then its CA
        QByteArray keyPem;
        quint16 port = 0;  // 0: a free port
        // The download pace in Mbit/s, read at every download request; kMaxSpeedMbit: unpaced.
        std::function<int()> mbit;
        // Called on the connection's thread for every request with the status it got (the
        // request's body is not kept).
        std::function<void(const test::RecordedRequest &, int status)> log;
    };

    // Throws std::runtime_error when the material does not load or the port is taken.
    explicit SpeedServer(Options options);
    ~SpeedServer();
    SpeedServer(const SpeedServer &) = delete;
    SpeedServer &operator=(const SpeedServer &) = delete;

    quint16 port() const { return port_; }
    QString origin() const;

    struct Connection;

private:
    void acceptLoop();
    void serve(Connection &connection);

    Options options_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace qorv::sandbox
