/*
 * Fetches the trace reply and reads single fields out of its key=value lines. fetchExitInfo turns
 * each failure into an empty result, and the parsers below it work on plain text without any
 * network access.
 */
#include "app/connection/service/exit_probe.h"

#include <QRegularExpression>

#include "app/connection/records/ip_address.h"
#include "app/platform/http_client.h"

namespace qorv {

Task<std::optional<ExitInfo>> fetchExitInfo(ExitLookupOptions options) {
    HttpRequest request;
    request.url = options.url;
    request.maxRedirects = 0;
    request.connectTimeout = options.connect;
    request.deadline = options.limit;
    request.maxBodyBytes = kMaxTraceBytes;  // also refuses a larger declared length up front
    request.extraCaCertificates = options.extraCaCertificates;

    QString text;
    // Reading the text stays inside the try because decoding the body can raise as well as the
    // request.
    try {
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200) co_return std::nullopt;
        text = response.text();
    } catch (...) {
        co_return std::nullopt;
    }
    // The country only proves that the reply is a real trace and is not passed on. The address may
    // be missing or malformed and the lookup still counts.
    if (!countryFromTrace(text)) co_return std::nullopt;
    co_return ExitInfo{ipFromTrace(text)};
}

std::optional<QString> traceField(const QString &text, const QString &key) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    // The "=" belongs to the prefix, so "ip" does not match a line "ipx=1". The first match
    // decides, even when its value is empty.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : text.split(lineBreak)) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> ipFromTrace(const QString &text) {
    auto ip = traceField(text, QStringLiteral("ip"));
    if (!ip || !ipAddressFamily(*ip)) return std::nullopt;
    return ip;
}

std::optional<QString> countryFromTrace(const QString &text) {
    const auto loc = traceField(text, QStringLiteral("loc"));
    // "loc=de" gives "DE", while "loc=" and "loc=deu" give none.
    if (!loc || loc->size() != 2) return std::nullopt;
    // ASCII letters only: Unicode upper-casing would turn "ß" into "SS".
    for (const QChar c : *loc) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) return std::nullopt;
    }
    return loc->toUpper();
}

}  // namespace qorv
