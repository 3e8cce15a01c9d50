#pragma once
// What a user typed (an IP address, a host name, a link) turned into the destination or domain
// the service is asked about, and links taken out of a comment before it leaves with a domain
// report. Pure functions; unusable input gives none, nothing raises.
#include <optional>

#include <QString>

namespace qorv {

// The host of a typed text, lower case, percent-decoded, ideographic full stops as ".", one
// trailing "." removed. None for blanks inside, a backslash, user information, a scheme other
// than http or https, or no host. Hosts stay in Unicode (no punycode).
std::optional<QString> inputHost(const QString &typed);

// The host when it is a domain name: at most 253 characters, two labels or more of 1 to 63
// characters without "-" at either end, a last label not all digits, only letters, marks,
// digits, "." and "-".
std::optional<QString> domainFromHost(const QString &host);

// inputHost, then domainFromHost. IP addresses are never domains.
std::optional<QString> supportDomainHost(const QString &typed);

// An IP address (without zone index) as its canonical text, or else the domain of the typed
// host or link; a link to an IP address gives the address.
std::optional<QString> routeDestination(const QString &typed);

// Every scheme://... and every dotted name followed by "/", "?" or "#" with the text after it
// becomes "…"; a bare domain stays.
QString redactSupportLinks(const QString &text);

// The canonical text of an IPv4 or IPv6 address (RFC 5952 for IPv6); none for anything else,
// zone indexes and shortened IPv4 forms such as "10.1" included.
std::optional<QString> canonicalIpAddress(const QString &text);

}  // namespace qorv
