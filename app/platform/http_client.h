#pragma once
// The one way the client speaks HTTPS, so every rule is written once: a fresh
// QNetworkAccessManager per call (closed after it), no proxy, redirects only when the caller
// allows a number of them, separate limits for connecting, the reply head, the whole call and
// body inactivity, a body cap enforced while reading, strict UTF-8, the HTTP status read before
// Qt's error (a 404 is a status, not a failure), and error texts that never carry the URL, a token
// or a body. Certificate checks are always on; tests may add a trusted CA.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include "base/async.h"

class QNetworkAccessManager;

namespace qorv {

enum class HttpErrorKind {
    network,   // the exchange did not happen: refused, reset, host not found, TLS, time-outs, aborts
    protocol,  // the server answered something that is not a valid HTTP exchange
    tooLarge,  // the body passed the caller's cap
    badUtf8,   // the body is not valid UTF-8
};

// What exactly went wrong; the kind follows from it.
enum class HttpFailure {
    // Our own limits and aborts (network kind).
    connectTimeout,  // TCP and TLS not done within the connect limit
    headTimeout,     // request sent, no reply head within the head limit
    deadline,        // the whole call passed its deadline
    bodyStalled,     // no body bytes within the inactivity limit
    cancelled,       // HttpCancel::cancel(), or the caller's client went away
    // Reported by the network stack (network kind).
    refused,
    closed,  // closed or reset by the peer, also in the middle of a body
    hostNotFound,
    socketTimeout,
    tls,  // handshake failed, certificate not trusted
    networkUnavailable,
    proxy,
    otherNetwork,
    // Protocol kind.
    redirect,  // too many redirects or a redirect to a less safe scheme
    protocol,
    // Their own kinds.
    tooLarge,
    badUtf8,
};

HttpErrorKind kindOf(HttpFailure failure);
// Fixed English text of a failure.
const char *httpFailureText(HttpFailure failure);

class HttpError : public std::runtime_error {
public:
    explicit HttpError(HttpFailure failure);
    HttpFailure failure() const { return failure_; }
    HttpErrorKind kind() const { return kindOf(failure_); }
    bool isNetwork() const { return kind() == HttpErrorKind::network; }
    // One of the time limits (ours or the socket's).
    bool isTimeout() const;

private:
    HttpFailure failure_;
};

// Aborts every call that carries it; calls started after cancel() fail at once. UI thread only.
class HttpCancel {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // For the helper: a callback run on cancel(); returns a handle for unsubscribe().
    int subscribe(std::function<void()> onCancel);
    void unsubscribe(int handle);

private:
    bool cancelled_ = false;
    int next_ = 0;
    std::map<int, std::function<void()>> subscribers_;
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

inline constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;  // sent for any method when not empty (and always for POST/PUT)

    // 0: a redirect reply is returned as its status. N > 0: up to N redirects are followed, never
    // from https to http.
    int maxRedirects = 0;
    // Turns HTTP/2 off, for callers whose contract is per-connection HTTP/1.1.
    bool http1Only = false;

    // Until the request is sent (DNS, TCP and TLS, from the start of the call).
    std::optional<std::chrono::milliseconds> connectTimeout;
    // From the request being sent until the reply head.
    std::optional<std::chrono::milliseconds> headTimeout;
    // For the whole call.
    std::optional<std::chrono::milliseconds> deadline;
    // Longest silence between body bytes, from the head on.
    std::optional<std::chrono::milliseconds> bodyInactivity;
    // The body may not pass this many bytes (decoded); checked on every read, and against a
    // Content-Length up front.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // When set, body bytes are handed over piece by piece as they arrive and not kept in the
    // response. An exception thrown here aborts the call and is raised to the caller unchanged.
    std::function<void(QByteArrayView piece)> onBodyPiece;
    // When set, called with the status once the reply head is in, before any body byte. An
    // exception thrown here aborts the call and is raised to the caller unchanged.
    std::function<void(int status)> onHead;

    // Trusted in addition to the system's CAs (tests).
    QList<QSslCertificate> extraCaCertificates;
    // A caller-owned client; it stays open after the call. Default: a new one, closed afterwards.
    QNetworkAccessManager *client = nullptr;
    std::shared_ptr<HttpCancel> cancel;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;  // as received
    QByteArray body;      // empty when streamed through onBodyPiece
    QUrl url;             // the URL that answered (after redirects)

    // First header of that name, compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The Content-Type without parameters, lower case; empty when absent.
    QByteArray mediaType() const;
    // The body as strict UTF-8; raises HttpError(badUtf8) on any malformed sequence.
    QString text() const;
};

// Strict UTF-8: none on any malformed, overlong, surrogate or truncated sequence. A leading BOM
// is kept as U+FEFF.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// The TLS settings of every HTTPS request: the peer verified against the system's CAs, the
// caller's extra ones and those the build's settings add (the sandbox's test CA; none in
// production), as tls_trust.h has them (the speed test's own client puts the same into OpenSSL).
QSslConfiguration verifyingTlsConfiguration(const QList<QSslCertificate> &extraCaCertificates);

// Raises HttpError for every failure listed above; an HTTP status, whatever it is, is a result.
Task<HttpResponse> httpRequest(HttpRequest request);

}  // namespace qorv
