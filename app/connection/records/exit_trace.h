#pragma once
// The exit trace reply: lines of key=value. Pure parsing; the lookup is in the service role.
#include <optional>

#include <QString>

namespace qorv {

// The rest of the first line that starts with key followed by "=", trimmed. Lines end at LF,
// CR or CRLF.
std::optional<QString> traceField(const QString &text, const QString &key);
// The "ip" field when it is a standard IPv4 or IPv6 address.
std::optional<QString> ipFromTrace(const QString &text);
// The "loc" field in upper case when it is two ASCII letters.
std::optional<QString> countryFromTrace(const QString &text);

}  // namespace qorv
