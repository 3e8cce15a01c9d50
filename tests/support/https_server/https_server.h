#pragma once
// A scripted HTTPS/1.1 server on 127.0.0.1 for tests, running in its own thread so the test's
// event loop (where the client under test lives) stays free.
//
//   test::HttpsServer server;                                  // listens on a free port
//   server.route("/api/v1/sub/abc", test::ScriptedResponse::text(200, "{}", "application/json"));
//   HttpRequest r;  r.url = server.url("/api/v1/sub/abc?fmt=singbox");
//   r.extraCaCertificates = test::testCaCertificates();       // trust the test CA
//   ... co_await httpRequest(r) ...
//   EXPECT_EQ(server.requests().at(0).query, "fmt=singbox");
//
// The certificate is for 127.0.0.1 and localhost, from a test CA made at test time with the
// openssl CLI (test_certificates.h). Every request is parsed (Content-Length or chunked bodies),
// recorded and answered by the script of its path: the status, any headers, the body framed by
// Content-Length (also a false one), chunked or by closing, sent in pieces with delays, or cut
// short by a stall or a close at any byte of the head or the body. Connections are kept alive
// between requests unless the script closes them; pipelined requests are answered in order.
//
// Threading: the public methods may be called from the test thread at any time; a handler set
// with handle() runs on the server's thread.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "test_certificates.h"

class QEventLoop;

namespace qorv::test {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

struct ScriptedResponse {
    int status = 200;
    QByteArray reason;  // default: the usual phrase of the status
    // Sent as given, in this order, after the status line. Content-Length, Transfer-Encoding
    // and Connection are added by the framing below unless given here.
    Headers headers;
    QByteArray body;
    // Sent byte for byte instead of the generated status line and headers (a peer that does not
    // speak HTTP, an HTTP/1.0 reply, a broken header); the body follows as framed below.
    std::optional<QByteArray> rawHead;

    enum class Framing {
        contentLength,  // "Content-Length: <announcedLength or body size>"
        chunked,        // "Transfer-Encoding: chunked", one chunk per piece
        closeDelimited, // no length; the connection is closed after the body
    };
    Framing framing = Framing::contentLength;
    // Announce this Content-Length instead of the body's size (too short or too long).
    std::optional<qint64> announcedLength;

    // Pacing: wait before the head; send the body in pieces of pieceSize bytes (0: one piece)
    // with pieceDelay between pieces.
    std::chrono::milliseconds headDelay{0};
    qint64 pieceSize = 0;
    std::chrono::milliseconds pieceDelay{0};

    // Faults. A stall keeps the connection open and silent (later requests on it are ignored);
    // a close ends it (gracefully, or with a reset when abrupt).
    bool neverRespond = false;                  // read the request, never answer
    std::optional<qint64> stallInHeadAfter;     // send this many bytes of the head, then stall
    std::optional<qint64> stallAfterBodyBytes;  // after the head and this many body bytes (0: right after the head)
    std::optional<qint64> closeAfterBodyBytes;  // same, then close
    bool closeAbruptly = false;                 // a close is a reset (no TLS close_notify)
    bool closeConnection = false;               // "Connection: close" and close after the reply

    static ScriptedResponse text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedResponse empty(int status);
    // A redirect to location (absolute URL or path).
    static ScriptedResponse redirect(int status, QByteArray location);
};

struct RecordedRequest {
    int connection = 0;  // index of the connection it came on, from 0
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QByteArray path;
    QByteArray query;  // without "?"; empty when none
    Headers headers;   // names as sent
    QByteArray body;

    // First header of that name, compared without case.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// The request line and headers of a request head (without its closing blank line) as the
// recording has them; none when the request line is not "METHOD TARGET VERSION".
std::optional<RecordedRequest> parseRequestHead(const QByteArray &head);

class HttpsServer {
public:
    enum class Mode {
        https,           // certificate from the trusted test CA
        untrustedHttps,  // certificate from a CA no client trusts
        silent,          // accepts TCP connections and never says anything, not even TLS
    };

    struct Options {
        Mode mode = Mode::https;
        // Served instead of the test CA's certificate (a program with material of its own).
        std::optional<TlsMaterial> material;
        quint16 port = 0;     // 0: a free port
        bool record = true;   // keep the request log; a long-running server turns it off
        // Run on the server's thread as the very last thing it does (the fixture's own tests).
        std::function<void()> onThreadEnd;
    };

    explicit HttpsServer(Mode mode = Mode::https);
    explicit HttpsServer(Options options);
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;

    quint16 port() const;
    // "https://127.0.0.1:<port>"
    QString origin() const;
    // origin() + pathAndQuery ("/a/b?c=d").
    QUrl url(const QString &pathAndQuery) const;

    // Every request to the path (the query is ignored) gets this response.
    void route(const QString &path, ScriptedResponse response);
    // The n-th request to the path gets the n-th response; the last one repeats.
    void routeSequence(const QString &path, std::vector<ScriptedResponse> responses);
    // For paths without a route (runs on the server thread). Default: 404 "not found".
    void handle(std::function<ScriptedResponse(const RecordedRequest &)> handler);
    void clearRoutes();

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    // TCP connections accepted (also those whose TLS handshake failed).
    int connectionCount() const;
    // Forgets the request log and the connection count (routes stay).
    void clearLog();

    // Pumps the calling thread's events until that many requests arrived (bounded).
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    bool waitForConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    // A loopback port with nothing listening (connections are refused).
    static quint16 closedPort();

    struct Shared;
    class Worker;

private:
    void stop();

    std::shared_ptr<Shared> shared_;
    // A std::thread rather than a QThread: join() returns only after the thread's TLS
    // destructors (OpenSSL's per-thread state) ran, so sanitizer leak checks stay quiet.
    std::thread thread_;
    // Set by stop() once its post of the quit has returned; the thread ends only after it.
    std::promise<void> quitPosted_;
    QEventLoop *loop_ = nullptr;
    Worker *worker_ = nullptr;
    quint16 port_ = 0;
};

}  // namespace qorv::test
