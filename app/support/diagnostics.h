#pragma once
// The diagnostics a problem report carries: the app and system versions, whether the tunnel is
// connected, the last error and failure, the outbound paths with their health, whether the
// internet was reachable and how far the device clock is off. Nothing here names the access
// link, a token or the install id. fetchTrace is the one call with I/O.
#include <chrono>
#include <cstdint>
#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qorv/settings.h>

#include "app/connection/records/connection_records.h"
#include "app/connection/core_client/core_readers.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/json.h"

namespace qorv {

inline constexpr qsizetype kDiagnosticsErrorLength = 300;  // UTF-16 units

// The last failed connect attempt.
struct DiagnosticsFailure {
    ConnectFailureReason reason;
    ConnectStage stage;
};

struct DiagnosticsEnvironment {
    QString appVersion = QString::fromLatin1(settings::kVersion);
    // "<name> <version>" of the running system.
    QString os = runningOsDescription();
    Clock *clock = &Clock::system();

    static QString runningOsDescription();
};

// Keys in this order, each under its condition: app, os, connected, last_error (its first 300
// UTF-16 units, never half a surrogate pair), connection_stage and connection_failure, paths
// and selected (connected with paths), internet_ok (not connected), clock_skew_s (the trace has
// a readable time stamp). The time is read once, at the start.
Json buildDiagnostics(bool connected, const std::optional<DiagnosticsFailure> &lastFailure,
                      const std::optional<QString> &lastError, const CoreStats &stats,
                      const std::optional<QString> &trace, const DiagnosticsEnvironment &environment = {});

// The first "ts=" line of a trace as seconds; none when there is none or it is not a finite number.
std::optional<double> traceTimestamp(const QString &trace);

struct TraceFetchOptions {
    QUrl url = QUrl(QString::fromUtf8(settings::kTraceUrl));
    std::chrono::milliseconds connect{std::chrono::seconds(8)};
    // From the request sent to the reply head.
    std::chrono::milliseconds head{std::chrono::seconds(10)};
    // The body: the report waits on it, so it is bounded in time and size.
    std::chrono::milliseconds body{std::chrono::seconds(10)};
    qint64 maxBodyBytes = 64 * 1024;
    QList<QSslCertificate> extraCaCertificates;  // tests
};

// The trace text of a 200 reply in strict UTF-8; none on any failure. Never raises.
Task<std::optional<QString>> fetchTrace(TraceFetchOptions options = {});

}  // namespace qorv
