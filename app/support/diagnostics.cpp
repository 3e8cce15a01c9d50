/*
 * Builds the JSON connection report and fetches the trace text over HTTP. buildDiagnostics does no
 * network work: the caller passes a trace or none, and traceTimestamp takes the server time from
 * it for the clock skew. Keys that do not apply are mostly left out rather than set to null.
 */
#include "app/support/diagnostics.h"

#include <cmath>

#include <QSysInfo>

#include "app/connection/service/exit_probe.h"
#include "app/platform/http_client.h"

namespace qorv {

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }

// The first `limit` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString cutUnits(const QString &text, qsizetype limit) {
    // Past this test the text is longer than the limit, so reading text[end] below stays in range.
    // With limit 3, two letters and an emoji (4 units) are cut to the two letters.
    if (text.size() <= limit) return text;
    qsizetype end = limit;
    if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate()) --end;
    return text.left(end);
}

// A delay of 0 counts as working only once a check time is set; a negative delay never does.
bool pathOk(const CorePath &path) { return path.delay > 0 || (path.delay == 0 && path.checkedAt > 0); }

}  // namespace

QString DiagnosticsEnvironment::runningOsDescription() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows ") + QSysInfo::productVersion();
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos ") + QSysInfo::productVersion();
#else
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
#endif
}

Json buildDiagnostics(bool connected, const std::optional<DiagnosticsFailure> &lastFailure,
                      const std::optional<QString> &lastError, const CoreStats &stats,
                      const std::optional<QString> &trace, const DiagnosticsEnvironment &environment) {
    // The clock must be set, since it is read even when there is no trace.
    const std::int64_t nowMs = environment.clock->nowMs();
    Json diagnostics = Json::object();
    diagnostics["app"] = utf8(environment.appVersion);
    diagnostics["os"] = utf8(environment.os);
    diagnostics["connected"] = connected;
    if (lastError && !lastError->isEmpty()) diagnostics["last_error"] = utf8(cutUnits(*lastError, kDiagnosticsErrorLength));
    if (lastFailure) {
        diagnostics["connection_stage"] = name(lastFailure->stage);
        diagnostics["connection_failure"] = name(lastFailure->reason);
    }
    // While disconnected, or with no paths, both "paths" and "selected" are absent.
    if (connected && !stats.paths.empty()) {
        Json paths = Json::array();
        for (const CorePath &path : stats.paths) {
            Json entry = Json::object();
            entry["name"] = utf8(path.tag);
            entry["type"] = utf8(path.type);
            entry["ok"] = pathOk(path);
            entry["delay_ms"] = path.delay;
            paths.push_back(std::move(entry));
        }
        diagnostics["paths"] = std::move(paths);
        diagnostics["selected"] = stats.selected ? Json(utf8(*stats.selected)) : Json(nullptr);
    }
    // Without a connection, having a trace at all is the evidence that the internet is reachable.
    if (!connected) diagnostics["internet_ok"] = trace.has_value();
    if (trace) {
        if (const auto ts = traceTimestamp(*trace)) {
            // Positive when the local clock is ahead: 1700000005000 ms against a ts of 1700000000
            // gives 5.
            const double skew = static_cast<double>(nowMs) / 1000.0 - *ts;
            // A time stamp far outside any clock gives no skew rather than an overflow.
            if (std::isfinite(skew) && std::fabs(skew) < 9.0e15) diagnostics["clock_skew_s"] = std::llround(skew);
        }
    }
    return diagnostics;
}

std::optional<double> traceTimestamp(const QString &trace) {
    const std::optional<QString> field = traceField(trace, QStringLiteral("ts"));
    if (!field) return std::nullopt;
    bool ok = false;
    const double value = field->toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Options are taken by value, so the coroutine keeps its own copy while suspended.
Task<std::optional<QString>> fetchTrace(TraceFetchOptions options) {
    HttpRequest request;
    request.url = options.url;
    request.maxRedirects = 0;
    request.connectTimeout = options.connect;
    request.headTimeout = options.head;
    request.bodyInactivity = options.body;
    // The whole request gets the sum of the phase limits: 5, 5 and 10 seconds would allow 20.
    request.deadline = options.connect + options.head + options.body;
    request.maxBodyBytes = options.maxBodyBytes;
    request.extraCaCertificates = options.extraCaCertificates;
    try {
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200) co_return std::nullopt;
        co_return std::optional<QString>(response.text());
    } catch (...) {
        // Any exception ends as none, so a caller sees a failed request just like a status other
        // than 200.
        co_return std::nullopt;
    }
}

}  // namespace qorv
