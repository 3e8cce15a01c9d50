#pragma once
// Access links: whatever the user pasted, scanned, typed or opened becomes one canonical link;
// a link becomes its profile URL and its identity (the text every per-link key is derived
// from); and a profile URL is checked against the allowed origins before anything contacts it.
// Pure functions: no state, no I/O. Refusals are SubscriptionError(invalidLink).
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/connection/records/subscription_error.h"

namespace qorv {

// The compiled-in subscription base and allowed origins, or a test's own.
struct AccessLinkSettings {
    // "https://<subscription host>/api/v1/sub/"; a bare token is appended to it.
    QString subscriptionBase;
    // Origins ("https://host[:port]") as the setting lists them, in its order.
    QStringList allowedOrigins;

    // From a host (with optional port) and a comma-separated origin list.
    static AccessLinkSettings make(const QString &subscriptionHost, const QString &allowedOriginsSetting);
    // From <qorv/settings.h>, built on first use.
    static const AccessLinkSettings &builtIn();
};

// Each item trimmed, only "https://" items, duplicates dropped, order kept.
QStringList parseAllowedOrigins(const QString &setting);

// Canonical access link in the text, or none. Never throws. Allowed origins are not consulted.
std::optional<QString> extractSubscription(const QString &text);

// The link's profile URL, always with fmt=singbox. Throws SubscriptionError(invalidLink).
QUrl subscriptionUri(const QString &accessLink, const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// scheme://host[:port]path of the profile URL: lowercase scheme, punycode host, port only when
// not the default, the normalised percent-encoded path. It keys stored data: do not change it.
// Throws SubscriptionError(invalidLink).
QString subscriptionIdentity(const QString &accessLink,
                             const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// Returns when the URL may be contacted; else throws SubscriptionError(invalidLink).
void validateProfileSource(const QUrl &url,
                           const QStringList &allowedOrigins = AccessLinkSettings::builtIn().allowedOrigins);

// scheme://host[:port] with a non-default port only; IPv6 hosts in brackets.
QString urlOrigin(const QUrl &url);

// The access token of an https link: after the first "sub" segment, or its only segment.
std::optional<QString> linkToken(const std::optional<QUrl> &url);
// Non-empty path segments, each percent-decoded (an encoded "/" stays inside its segment).
QStringList pathSegments(const QUrl &url);

// The whole text is at least 16 characters of [A-Za-z0-9_-].
bool isAccessToken(QStringView text);
// The white space of link scanning and tag matching.
bool isWhiteSpace(char32_t c);
// Trims white space (and U+0085) at both ends.
QString trimWhiteSpace(const QString &text);

}  // namespace qorv
