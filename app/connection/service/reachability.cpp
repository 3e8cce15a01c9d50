/*
 * Finds out whether a destination answers and passes the finding to the service. measureTarget
 * runs a fixed sequence: validate the profile URL, ask for a ticket, check that the measurement is
 * still wanted, time the probe the caller passed in, check again, then leave the report to a
 * background task. probeTcpEndpoint makes a raw contact through SocketProbe, which turns socket
 * signals and a timer into one future. Results have three values: true and false are findings,
 * none means nothing could be concluded. probeConnection stands apart and judges a single GET by
 * its status.
 */
#include "app/connection/service/reachability.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "app/connection/records/ip_address.h"
#include "app/connection/service/client_identity.h"
#include "app/connection/service/refresh_policy.h"
#include "app/platform/http_client.h"
#include "base/json.h"

namespace qorv {
namespace {

constexpr qint64 kMaxProbeReportReplyBytes = 64 * 1024;

// Both posts of a measurement share this form. Redirects stay off, so the install id goes only to
// the origin that measureTarget validated. The client may be null here, because sendProbeReport
// sets it before sending.
HttpRequest measurementRequest(QNetworkAccessManager *client, const QUrl &url, const QString &install,
                               const Json &body, const MeasureOptions &options) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.maxRedirects = 0;
    request.client = client;
    request.extraCaCertificates = options.context.extraCaCertificates;
    request.headers = {{"X-QORV-Install", install.toUtf8()}, {"content-type", "application/json; charset=utf-8"}};
    request.body = QByteArray::fromStdString(dumpJson(body));
    return request;
}

// A failure, from a time-out to a malformed reply, becomes none instead of an exception, so
// measureTarget can still probe a typed destination without a ticket.
Task<std::optional<ProbeTicket>> requestTicket(HttpRequest request) {
    try {
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        // Any other status: the reply was read (within the cap) and is dropped.
        if (response.status != 200) co_return std::nullopt;
        co_return parseProbeTicket(response.text());
    } catch (...) {
        co_return std::nullopt;
    }
}

// Owns the measurement's client from here on: it outlives measureTarget and the page that asked,
// and closes the client's connections when it ends.
Task<> sendProbeReport(std::unique_ptr<QNetworkAccessManager> client, HttpRequest request) {
    try {
        // The request arrives without a client. It gets the one held by this coroutine's
        // parameter, so the pointer stays valid for as long as the call runs.
        request.client = client.get();
        auto call = httpRequest(std::move(request));
        co_await call;
    } catch (...) {
        // The result was already given; the service only misses one report.
    }
}

// ASCII ranges only: QChar::isLetterOrNumber would also admit letters such as ü, which the host
// rule excludes.
bool isLabelCharacter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One raw contact. It answers on a later turn of the event loop, never inside a socket signal
// (the awaiting coroutine then destroys the socket).
class SocketProbe final : public QObject {
public:
    SocketProbe(QString host, quint16 port, bool tls, TcpProbeLimits limits)
        : host_(std::move(host)), port_(port), tls_(tls), limits_(limits) {
        timer_.setSingleShot(true);
        // Running out of time proves neither state, hence none rather than false. The timer starts
        // only once TCP is connected.
        connect(&timer_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    }

    ~SocketProbe() override {
        if (socket_) {
            // abort() can emit disconnected at once. Without detaching first, its handler would
            // call finish() on an object already being destroyed.
            socket_->disconnect(this);
            socket_->abort();
        }
    }

    SharedFuture<std::optional<bool>> start() {
        auto future = done_.future();
        if (tls_) startTls();
        else startPlain();
        return future;
    }

private:
    void startPlain() {
        socket_ = std::make_unique<QTcpSocket>();
        socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        connect(socket_.get(), &QTcpSocket::connected, this, [this] {
            // An IPv6 address needs brackets in a Host line: ::1 is sent as [::1]. Names and IPv4
            // addresses go as they are.
            const bool v6 = ipAddressFamily(host_) == IpFamily::v6;
            const QString shownHost = v6 ? QLatin1Char('[') + host_ + QLatin1Char(']') : host_;
            socket_->write("HEAD / HTTP/1.0\r\nHost: " + shownHost.toLatin1() + "\r\nConnection: close\r\n\r\n");
            // The limit counts from the request, so a slow connect does not use up the time left
            // for the answer.
            timer_.start(limits_.firstData);
        });
        connect(socket_.get(), &QTcpSocket::readyRead, this, [this] {
            if (socket_->bytesAvailable() > 0) finish(true);
        });
        connect(socket_.get(), &QTcpSocket::disconnected, this, [this] { finish(socket_->bytesAvailable() > 0); });
        connect(socket_.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // Data that came with the close still counts.
            finish(socket_->bytesAvailable() > 0);
        });
        socket_->connectToHost(host_, port_);
    }

    void startTls() {
        auto socket = std::make_unique<QSslSocket>();
        // The typed pointer is kept because socket_ holds only the QTcpSocket base, which lacks
        // the TLS calls and signals used below.
        QSslSocket *ssl = socket.get();
        socket_ = std::move(socket);
        ssl->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // The only place in the client that accepts any certificate, on purpose: nothing is sent
        // over this connection, and a server that completes (or refuses) a handshake is reachable
        // whoever signed its certificate.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        connect(ssl, &QSslSocket::connected, this, [this] { timer_.start(limits_.handshake); });
        connect(ssl, &QSslSocket::encrypted, this, [this] { finish(true); });
        connect(ssl, &QSslSocket::errorOccurred, this, [this, ssl](QAbstractSocket::SocketError error) {
            // Only a failed handshake has a text worth interpreting, since the server may have
            // caused it by answering. The two internal errors arise on this side and say nothing
            // about the server.
            switch (error) {
            case QAbstractSocket::SslHandshakeFailedError:
                finish(tlsHandshakeFailureMeaning(ssl->errorString()));
                break;
            case QAbstractSocket::SslInternalError:
            case QAbstractSocket::SslInvalidUserDataError:
                finish(std::nullopt);
                break;
            default:
                finish(false);  // refused, reset, unreachable, name not resolved
                break;
            }
        });
        ssl->connectToHostEncrypted(host_, port_);
    }

    // The first outcome wins: a readyRead can be followed by a disconnect or an error, which must
    // not complete the future a second time. The completion is queued with this object as its
    // context, so Qt drops it if the probe is destroyed first.
    void finish(std::optional<bool> result) {
        if (finished_) return;
        finished_ = true;
        timer_.stop();
        QMetaObject::invokeMethod(this, [this, result] { done_.complete(result); }, Qt::QueuedConnection);
    }

    QString host_;
    quint16 port_;
    bool tls_;
    TcpProbeLimits limits_;
    std::unique_ptr<QTcpSocket> socket_;
    QTimer timer_;
    bool finished_ = false;
    Completer<std::optional<bool>> done_;
};

}  // namespace

std::optional<ProbeTicket> parseProbeTicket(const QString &text) {
    try {
        const Json value = parseJson(text);
        if (!value.is_object()) return std::nullopt;
        const auto ticket = stringMember(value, "ticket");
        if (!ticket) return std::nullopt;
        ProbeTicket result{QString::fromStdString(*ticket), std::nullopt};
        if (const Json *destination = member(value, "destination"); destination && destination->is_object()) {
            const auto host = stringMember(*destination, "host");
            const auto port = intMember(*destination, "port");
            // The range is checked on the parsed integer before the cast. A bad destination, say
            // port 70000, does not spoil the ticket: it is returned without a destination, which
            // stops only a resource measurement.
            if (host && !host->empty() && port && *port >= 1 && *port <= 65535)
                result.destination = ProbeDestination{QString::fromStdString(*host), static_cast<int>(*port)};
        }
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

Task<std::optional<bool>> measureTarget(MeasureIsCurrent isCurrent, QString kind, TargetProbe probe, QUrl profileUrl,
                                        QString configSha256, QString profileSha256, QString target,
                                        MeasureOptions options) {
    // Comes before the install id is read and before any request, so a link on a foreign origin
    // raises without anything being sent to it.
    validateProfileSource(profileUrl, options.builtInOrigins);
    const QUrl probeUrl = profileActionUri(profileUrl, QStringLiteral("probe"));
    const QUrl ticketUrl = profileActionUri(profileUrl, QStringLiteral("probe/ticket"));
    const QString install = co_await installId(options.context.store());
    // One client for the ticket and the report; closed (connections dropped) when it goes.
    auto client = std::make_unique<QNetworkAccessManager>();

    Json ticketBody = Json::object();
    ticketBody["target_kind"] = kind.toStdString();
    ticketBody["target"] = target.toStdString();
    HttpRequest ticketRequest = measurementRequest(client.get(), ticketUrl, install, ticketBody, options);
    ticketRequest.deadline = options.ticketLimit;
    ticketRequest.maxBodyBytes = kMaxProbeTicketBytes;
    auto ticketTask = requestTicket(std::move(ticketRequest));
    const std::optional<ProbeTicket> ticket = co_await ticketTask;

    // A resource is known here only by its id, so without an address from the ticket there is
    // nothing to contact. The other kinds go on, and the probe receives none.
    if (kind == QLatin1String("resource") && (!ticket || !ticket->destination)) co_return std::nullopt;
    {
        // Waiting for the ticket can take up to ticketLimit, long enough for the answer to change
        // before the probe starts.
        auto current = isCurrent();
        if (!co_await current) co_return std::nullopt;
    }

    // Read after the ticket and the check above, so the latency covers the probe alone.
    const std::int64_t started = options.clock->monotonicMs();
    std::optional<bool> result;
    try {
        auto run = probe(ticket ? ticket->destination : std::nullopt);
        result = co_await run;
    } catch (...) {
        result = std::nullopt;
    }
    const std::int64_t latencyMs = options.clock->monotonicMs() - started;

    // An undecided probe is not reported, even when a ticket was issued.
    if (!result) co_return std::nullopt;
    {
        auto current = isCurrent();
        if (!co_await current) co_return std::nullopt;
    }
    // The report needs the ticket's text; without it the caller still gets the finding.
    if (!ticket) co_return result;

    Json report = Json::object();
    report["ticket"] = ticket->ticket.toStdString();
    report["target_kind"] = kind.toStdString();
    report["target"] = target.toStdString();
    report["config_sha256"] = configSha256.toStdString();
    report["profile_sha256"] = profileSha256.toStdString();
    report["ok"] = *result;
    report["latency_ms"] = latencyMs;
    if (!*result) report["error_code"] = "unreachable";
    HttpRequest reportRequest = measurementRequest(nullptr, probeUrl, install, report, options);
    reportRequest.deadline = options.reportLimit;
    reportRequest.maxBodyBytes = kMaxProbeReportReplyBytes;
    // Read and dropped piece by piece.
    reportRequest.onBodyPiece = [](QByteArrayView) {};
    spawn(sendProbeReport(std::move(client), std::move(reportRequest)), "probe report");
    co_return result;
}

bool isProbeHost(const QString &host) {
    // Addresses are tested first because the label rule below knows no colon and would refuse ::1.
    if (ipAddressFamily(host)) return true;
    // ^[a-z0-9_-]+(?:\.[a-z0-9_-]+)*\.?$ over the whole text, ignoring case. Written out: a
    // regular expression's "$" would also match before a final line feed.
    QStringView rest(host);
    if (rest.endsWith(QLatin1Char('.'))) rest.chop(1);
    if (rest.isEmpty()) return false;
    // Counts the characters since the last dot; zero at a dot or at the end means an empty label.
    // "a..b" fails at its second dot, and "a.." loses one dot above, then ends at zero and fails
    // too.
    qsizetype labelLength = 0;
    for (const QChar c : rest) {
        if (c == QLatin1Char('.')) {
            if (labelLength == 0) return false;
            labelLength = 0;
        } else if (isLabelCharacter(c.unicode())) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0;
}

std::optional<bool> tlsHandshakeFailureMeaning(const QString &message) {
    // OpenSSL words these "tlsv1 alert unknown ca", "wrong version number"; compare them in the
    // form of its reason codes. TLS 1.3 alerts read "tlsv13 alert ..."; an unrecognised server
    // name is an alert as well.
    QString code = message.toUpper();
    // "tlsv1 alert unknown ca" becomes "TLSV1_ALERT_UNKNOWN_CA", which contains the first marker
    // and gives true. The search is for a part of the text, so words around the reason do not
    // matter.
    code.replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const char *marker : {"TLSV1_ALERT_", "TLSV13_ALERT_", "TLSV1_UNRECOGNIZED_NAME", "SSLV3_ALERT_",
                               "WRONG_VERSION_NUMBER", "HTTP_REQUEST"}) {
        if (code.contains(QLatin1String(marker))) return true;
    }
    if (message == QLatin1String("Connection terminated during handshake")) return false;
    return std::nullopt;
}

Task<std::optional<bool>> probeTcpEndpoint(QString host, int port, bool tls, TcpProbeLimits limits) {
    // The range must be checked before the cast to 16 bits: 65616 would otherwise wrap to port 80
    // and probe the wrong service.
    if (!isProbeHost(host) || port < 1 || port > 65535) co_return std::nullopt;
    auto probe = std::make_unique<SocketProbe>(host, static_cast<quint16>(port), tls, limits);
    auto future = probe->start();
    // The probe belongs to this coroutine's frame, so it outlasts the wait and is destroyed, with
    // its socket, once the answer is there.
    co_return co_await future;
}

Task<std::optional<bool>> probeConnection(ConnectivityOptions options) {
    HttpRequest request;
    request.url = options.url;
    // A redirect, such as a captive portal's, must not be followed, or the 204 could come from
    // somewhere other than the requested URL.
    request.maxRedirects = 0;
    request.deadline = options.limit;
    request.extraCaCertificates = options.extraCaCertificates;
    // The body is not read: any body byte ends the call (a 204 has none).
    request.maxBodyBytes = 0;
    try {
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        co_return response.status == 204;
    } catch (const HttpError &e) {
        // A deadline shows only slowness, so it stays undecided; other HTTP failures count as no
        // connection. Exceptions of other types pass to the caller.
        if (e.failure() == HttpFailure::deadline) co_return std::nullopt;
        co_return false;
    }
}

}  // namespace qorv
