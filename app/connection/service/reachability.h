#pragma once
// Reachability measurements made on the user's request: the general internet (a connectivity
// check that answers 204), a typed destination or a private-network resource (a raw TCP or TLS
// contact). The service hands out a ticket first (for a resource also the address to probe) and
// receives the result with it afterwards; the probe itself never waits for the service.
#include <chrono>
#include <functional>
#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qorv/settings.h>

#include "app/connection/records/access_link.h"
#include "app/connection/service/request_context.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

inline constexpr qint64 kMaxProbeTicketBytes = 33000;

struct ProbeDestination {
    QString host;
    int port = 0;
    bool operator==(const ProbeDestination &) const = default;
};

struct ProbeTicket {
    QString ticket;
    std::optional<ProbeDestination> destination;
    bool operator==(const ProbeTicket &) const = default;
};

// A ticket reply: a JSON object whose "ticket" is text; its destination only when "destination"
// is an object with a non-empty text "host" and an integer "port" from 1 to 65,535. None for
// anything else. Never raises.
std::optional<ProbeTicket> parseProbeTicket(const QString &text);

// Whether the measurement is still wanted (asked before and after the probe).
using MeasureIsCurrent = std::function<Task<bool>()>;
// Probes the ticket's destination (or none): true reachable, false not, none could not tell.
using TargetProbe = std::function<Task<std::optional<bool>>(std::optional<ProbeDestination>)>;

struct MeasureOptions {
    // The install id's store and the test CA; the user agent is not sent.
    RequestContext context;
    QStringList builtInOrigins = AccessLinkSettings::builtIn().allowedOrigins;
    std::chrono::milliseconds ticketLimit{std::chrono::seconds(4)};
    std::chrono::milliseconds reportLimit{std::chrono::seconds(4)};
    // The latency stopwatch.
    Clock *clock = &Clock::system();
};

// Target kinds: "connect", "address" (a typed destination), "resource" (target = its id).
// Raises SubscriptionError(invalidLink) when the profile URL is not on a built-in origin.
// Returns the probe's answer; none when a resource has no ticket destination, when the
// measurement is no longer current, or when the probe could not tell. With a ticket the result is
// reported in the background afterwards (bounded, failures ignored); this call does not wait.
Task<std::optional<bool>> measureTarget(MeasureIsCurrent isCurrent, QString kind, TargetProbe probe, QUrl profileUrl,
                                        QString configSha256, QString profileSha256, QString target,
                                        MeasureOptions options = {});

struct TcpProbeLimits {
    std::chrono::milliseconds handshake{std::chrono::seconds(5)};  // TLS, from the TCP connect on
    std::chrono::milliseconds firstData{std::chrono::seconds(5)};  // plain, from the request on
};

// A standard IP address, or labels of [a-z0-9_-] (any case) joined by dots, with an optional
// final dot. Anything else would be unsafe in the request's Host line.
bool isProbeHost(const QString &host);

// The answer a TLS handshake error gives: a server that answered with an alert, with another
// protocol version or with plain HTTP is reachable (true); a connection ended during the
// handshake is not (false); anything else none.
std::optional<bool> tlsHandshakeFailureMeaning(const QString &message);

// A raw contact with host:port. TLS: a handshake with the host as server name, nothing sent
// afterwards. Plain: "HEAD / HTTP/1.0" and the first bytes of any answer. The TCP connect has no
// limit of its own (the system's applies). None for a host that isProbeHost refuses or a port
// outside 1..65,535, before any socket.
Task<std::optional<bool>> probeTcpEndpoint(QString host, int port, bool tls, TcpProbeLimits limits = {});

struct ConnectivityOptions {
    QUrl url = QUrl(QString::fromUtf8(settings::kConnectivityUrl));
    std::chrono::milliseconds limit{std::chrono::seconds(5)};
    QList<QSslCertificate> extraCaCertificates;  // tests
};

// GET of the connectivity check: 204 true, any other status false (the body is not read),
// running out of time none, a network or protocol failure false.
Task<std::optional<bool>> probeConnection(ConnectivityOptions options = {});

}  // namespace qorv
