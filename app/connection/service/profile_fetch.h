#pragma once
// The client of the subscription endpoint: download a link's profile, confirm to the service which
// profile the tunnel runs, and prepare the map that hands the refresh over to the tunnel service.
// Requests go only to allowed origins, follow no redirects and carry the user agent and the
// install id.
#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/service/request_context.h"
#include "base/async.h"
#include "app/connection/core_client/core_readers.h"

class QNetworkAccessManager;

namespace qorv {

struct ProfileHttpLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    std::chrono::milliseconds head{std::chrono::seconds(20)};
    // A body that stops flowing would hold every refresh joined on it until restart.
    std::chrono::milliseconds bodyInactivity{std::chrono::seconds(20)};
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

struct ProfileRequestOptions {
    // A caller's client stays open after the call; by default each call has its own.
    QNetworkAccessManager *client = nullptr;
    RequestContext context;
    // The origins a download may contact; default the built-in ones.
    std::optional<QStringList> allowedOrigins;
    // The compiled-in origins: they alone decide a revocation and bound the confirmation.
    QStringList builtInOrigins = AccessLinkSettings::builtIn().allowedOrigins;
    ProfileHttpLimits limits;
};

// GET of the profile URL. Raises SubscriptionError: invalidLink (not allowed, before any
// connection), revoked (the service's own denial), status (any status but 200, redirects
// included), network (connect, time-outs, TLS, a stalled body) or notProfile (a body over the
// cap). Malformed UTF-8 and protocol errors pass unchanged (they are not network failures).
Task<ProfileResponse> fetchProfile(QUrl profileUrl, ProfileRequestOptions options = {});

// POST {"sha256": profileSha256(rawProfile)} to the "applied" URL; only 204 succeeds. Raises
// SubscriptionError invalidLink, revoked, status or network, like fetchProfile.
Task<> confirmProfile(QUrl profileUrl, QString rawProfile, ProfileRequestOptions options = {});

struct RefreshMetadataOptions {
    RequestContext context;
    AccessLinkSettings settings = AccessLinkSettings::builtIn();
};

// The refresh metadata for the core. The tunnel service fetches its "url" with the install id, so
// the link must lie on a built-in origin (SubscriptionError(invalidLink) otherwise).
Task<NativeRefreshMetadata> nativeRefreshMetadata(DownloadedProfile profile, std::optional<QString> preferredCountry,
                                                 RefreshMetadataOptions options = {});

}  // namespace qorv
