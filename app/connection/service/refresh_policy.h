#pragma once
// The small rules around the subscription endpoint: its action URLs, the one reply that means an
// access link was revoked, the announced refresh interval, the retry schedule, staleness, whether
// a refreshed profile needs a reconnect, and the judgement of a profile the tunnel service saved.
// Pure functions; the clock is passed in.
#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "base/clock.h"
#include "app/connection/core_client/core_readers.h"

namespace qorv {

inline constexpr std::chrono::hours kDefaultProfileRefreshInterval{12};
inline constexpr int kMinProfileRefreshHours = 1;
inline constexpr int kMaxProfileRefreshHours = 168;

// Same scheme, user info, host and explicit port; the path extended by `part` (after a "/"
// unless the path already ends with one); no query or fragment.
QUrl profileActionUri(const QUrl &profileUrl, const QString &part);
// The confirmation URL ("applied").
QUrl appliedUri(const QUrl &profileUrl);

// True only for the service's own statement that a link is gone: an https URL on one of the
// built-in origins (never a caller's list), a path under "/api/v1/sub/", status 404, media type
// application/json (parameters ignored) and a body that is exactly {"detail":"Not Found"}.
bool authoritativeProfileDenial(const QUrl &requestUrl, int status, const std::optional<QString> &mediaType,
                                const QString &body,
                                const QStringList &builtInOrigins = AccessLinkSettings::builtIn().allowedOrigins);

// Whole hours from 1 to 168 as decimal digits (white space around allowed); anything else,
// including an absent header, is 12 hours. Never fails.
std::chrono::milliseconds profileUpdateIntervalFromHeader(const std::optional<QString> &value);

// After n failed refreshes: 60 s, 300 s, 900 s, then 3,600 s; n <= 0 is the regular 12 hours.
std::chrono::milliseconds profileRetryDelay(int failures);

// Stale without a fetch time, and from fetchedAt + interval on (the limit itself is stale).
bool profileIsStale(const std::optional<WallTime> &fetchedAt, WallTime now, std::chrono::milliseconds interval);

// Confirm when the running configuration's digest equals the new configuration's, else reconnect.
ProfileRefreshAction profileRefreshAction(const QString &newConfig, const std::optional<QString> &runningConfigSha256);

// The "url" of every core call about profile refresh: the link's identity.
// Throws SubscriptionError(invalidLink).
QString nativeProfileUrl(const QString &accessLink, const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// The profile the tunnel service saved, when its "refreshProfileState" reply vouches for it for
// this link (only saved, not accepted, not owned by the service, not revoked, same owner and
// identity, matching digest, a sane fetch time and interval, and a profile that builds). The
// result belongs to `accessLink`. Never throws.
std::optional<DownloadedProfile> nativeSavedProfile(const std::optional<NativeRefreshState> &reply,
                                                    const QString &accessLink, Clock &clock = Clock::system());

}  // namespace qorv
