#pragma once
// The exit lookup: a public trace endpoint says which address the client's traffic leaves from.
// Its reply is lines of key=value; only a reply with a valid two-letter "loc" counts.
#include <chrono>
#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qorv/settings.h>

#include "app/connection/records/connection_records.h"
#include "base/async.h"

namespace qorv {

inline constexpr qint64 kMaxTraceBytes = 16384;

struct ExitLookupOptions {
    QUrl url = QUrl(QString::fromUtf8(settings::kTraceUrl));
    // The whole lookup.
    std::chrono::milliseconds limit{std::chrono::seconds(8)};
    std::chrono::milliseconds connect{std::chrono::seconds(5)};
    QList<QSslCertificate> extraCaCertificates;  // tests
};

// GET of the trace URL (no redirects, no extra headers); none on any failure, on time-out, on a
// status other than 200, on a reply over 16,384 bytes or without a valid "loc". Never raises.
Task<std::optional<ExitInfo>> fetchExitInfo(ExitLookupOptions options = {});

// The rest of the first line that starts with key followed by "=", trimmed. Lines end at LF,
// CR or CRLF.
std::optional<QString> traceField(const QString &text, const QString &key);
// The "ip" field when it is a standard IPv4 or IPv6 address.
std::optional<QString> ipFromTrace(const QString &text);
// The "loc" field in upper case when it is two ASCII letters.
std::optional<QString> countryFromTrace(const QString &text);

}  // namespace qorv
