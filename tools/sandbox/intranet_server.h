#pragma once
// The sandbox's "Intranet portal": a private web server as an office network has one, plain
// HTTP/1.0 on 127.0.0.1 (never TLS), so that the client's own reachability probe of a resource
// (a TCP contact on a port other than 443 with "HEAD /") gets the answer such a server gives.
// "HEAD /" and "GET /" answer 200 (GET with a small page), another path 404, another method 405;
// a request head over 8 KiB gets 431. Every answer closes the connection. It runs in a thread of
// its own, so a test's event loop (where the probing client lives) stays free.
#include <future>

#include <QThread>

namespace qorv::sandbox {

class IntranetServer final : public QThread {
public:
    // Listens on 127.0.0.1:port (0: a free port); throws std::runtime_error when it cannot.
    explicit IntranetServer(quint16 port);
    ~IntranetServer() override;

    quint16 port() const { return port_; }

protected:
    void run() override;

private:
    quint16 wanted_;
    quint16 port_ = 0;
    std::promise<quint16> listening_;  // the port, or 0 when it could not listen
};

}  // namespace qorv::sandbox
