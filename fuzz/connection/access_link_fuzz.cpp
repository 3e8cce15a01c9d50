// Pasted or scanned text: extraction never throws, an extracted link always makes a profile URL
// and an identity, and the profile URL leads back to the same identity.
#include <cstdint>
#include <cstdlib>

#include <QUrl>

#include "app/connection/records/access_link.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    std::optional<QString> link;
    try {
        link = extractSubscription(text);
    } catch (...) {
        std::abort();  // never raises
    }
    if (link) {
        const QUrl profileUrl = subscriptionUri(*link);  // must not throw for an extracted link
        const QString identity = subscriptionIdentity(*link);
        if (!identity.startsWith(QLatin1String("https://"))) std::abort();
        if (!profileUrl.query(QUrl::FullyEncoded).contains(QLatin1String("fmt=singbox"))) std::abort();
        if (subscriptionIdentity(profileUrl.toString(QUrl::FullyEncoded)) != identity) std::abort();
        // The core is handed the identity as the profile's "url"; it must name the same link.
        if (subscriptionIdentity(identity) != identity) std::abort();
    }

    // The raw text straight into the URL functions: only SubscriptionError may leave them.
    try {
        const QUrl profileUrl = subscriptionUri(text);
        if (!linkToken(profileUrl)) std::abort();
        validateProfileSource(profileUrl);
    } catch (const SubscriptionError &e) {
        if (e.problem() != SubscriptionProblem::invalidLink || e.statusCode()) std::abort();
    }
    try {
        validateProfileSource(QUrl(text));
    } catch (const SubscriptionError &) {
    }
    return 0;
}
