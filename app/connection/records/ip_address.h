#pragma once
// Strict IP address recognition. QHostAddress also takes forms such as "127.1" or "0x7f.1";
// the trace and the probes want only the standard text forms.
#include <optional>

#include <QString>

namespace qorv {

enum class IpFamily { v4, v6 };

// The family of a standard dotted-quad IPv4 or RFC 4291 IPv6 text, else none.
std::optional<IpFamily> ipAddressFamily(const QString &text);

}  // namespace qorv
