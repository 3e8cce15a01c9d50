/*
 * Holds the decisions about subscription refresh as functions that keep no state and send nothing.
 * Some derive URLs from a link, some read what the service replied, and some decide when to
 * refresh and whether the tunnel must reconnect. Doubtful input falls to a cautious default: a
 * denial is not believed, an interval becomes the regular one, an unknown running configuration
 * means reconnect, and a saved profile is not taken. nativeSavedProfile combines the most checks
 * and reads the time from the clock it is given.
 */
#include "app/connection/service/refresh_policy.h"

#include <limits>

#include "app/connection/records/tun_config.h"
#include "base/json.h"

namespace qorv {
namespace {

// The final slash matters: a path such as /api/v1/subscribe does not match.
constexpr QLatin1String kProfilePathPrefix("/api/v1/sub/");
// Five minutes, the furthest a saved fetch time may lie ahead of the local clock.
constexpr std::int64_t kSavedProfileClockSkewMs = 300'000;

}  // namespace

QUrl profileActionUri(const QUrl &profileUrl, const QString &part) {
    QUrl action = profileUrl;
    action.setQuery(QString());
    action.setFragment(QString());
    // Taken in encoded form so that an escaped character such as %2F is not turned into a real
    // path separator.
    QString path = profileUrl.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    action.setPath(path + part, QUrl::TolerantMode);
    return action;
}

QUrl appliedUri(const QUrl &profileUrl) { return profileActionUri(profileUrl, QStringLiteral("applied")); }

bool authoritativeProfileDenial(const QUrl &requestUrl, int status, const std::optional<QString> &mediaType,
                                const QString &body, const QStringList &builtInOrigins) {
    if (requestUrl.scheme() != QLatin1String("https") || !builtInOrigins.contains(urlOrigin(requestUrl))) return false;
    if (!requestUrl.path(QUrl::FullyEncoded).startsWith(kProfilePathPrefix)) return false;
    if (status != 404) return false;
    if (!mediaType) return false;
    const QString type = mediaType->section(QLatin1Char(';'), 0, 0).trimmed();
    if (type.compare(QLatin1String("application/json"), Qt::CaseInsensitive) != 0) return false;
    try {
        const Json value = parseJson(body);
        // Exactly one member is required, so an error object with further fields does not count as
        // a revocation.
        if (!value.is_object() || value.size() != 1) return false;
        const auto detail = stringMember(value, "detail");
        return detail && *detail == "Not Found";
    } catch (const JsonParseError &) {
        return false;
    }
}

std::chrono::milliseconds profileUpdateIntervalFromHeader(const std::optional<QString> &value) {
    const QString text = value ? value->trimmed() : QString();
    // Digits only: no sign, no fraction, and "24, 12" (repeated headers joined) is refused.
    bool digits = !text.isEmpty();
    // Compared with ASCII digits, as QChar::isDigit would also accept those of other scripts.
    for (const QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qlonglong hours = digits ? text.toLongLong(&ok) : 0;  // overflow: not ok
    if (ok && hours >= kMinProfileRefreshHours && hours <= kMaxProfileRefreshHours) return std::chrono::hours(hours);
    return kDefaultProfileRefreshInterval;
}

std::chrono::milliseconds profileRetryDelay(int failures) {
    using namespace std::chrono_literals;
    if (failures <= 0) return kDefaultProfileRefreshInterval;
    switch (failures) {
    case 1: return 60s;
    case 2: return 300s;
    case 3: return 900s;
    default: return 3600s;
    }
}

bool profileIsStale(const std::optional<WallTime> &fetchedAt, WallTime now, std::chrono::milliseconds interval) {
    if (!fetchedAt) return true;
    // With a 12 hour interval, a profile fetched at 08:00 is fresh until just before 20:00 and
    // stale at 20:00.
    return !(now < *fetchedAt + interval);
}

ProfileRefreshAction profileRefreshAction(const QString &newConfig, const std::optional<QString> &runningConfigSha256) {
    // Without a digest nothing shows that the tunnel already runs this configuration, so
    // confirming it could be untrue.
    if (!runningConfigSha256 || runningConfigSha256->isEmpty()) return ProfileRefreshAction::reconnect;
    return *runningConfigSha256 == profileSha256(newConfig) ? ProfileRefreshAction::confirm
                                                             : ProfileRefreshAction::reconnect;
}

QString nativeProfileUrl(const QString &accessLink, const AccessLinkSettings &settings) {
    return subscriptionIdentity(accessLink, settings);
}

std::optional<DownloadedProfile> nativeSavedProfile(const std::optional<NativeRefreshState> &reply,
                                                    const QString &accessLink, Clock &clock) {
    if (!reply) return std::nullopt;
    const NativeRefreshState &state = *reply;
    try {
        if (state.savedOnly != true || state.accepted != false || state.nativeOwned != false || state.revoked == true)
            return std::nullopt;

        if (!state.owner || *state.owner != ProfileCacheRecord::ownerOf(accessLink)) return std::nullopt;
        // Identities are compared instead of raw text, so two spellings of a link match when they
        // reduce to the same identity.
        if (!state.url || subscriptionIdentity(*state.url) != subscriptionIdentity(accessLink)) return std::nullopt;

        if (!state.rawProfile || !state.profileSha256) return std::nullopt;
        const QString &rawProfile = *state.rawProfile;
        if (*state.profileSha256 != profileSha256(rawProfile)) return std::nullopt;

        const auto &fetchedAtMs = state.fetchedAtMs;
        if (!fetchedAtMs || *fetchedAtMs <= 0) return std::nullopt;
        const std::int64_t now = clock.nowMs();
        // The first condition keeps the addition in the second from overflowing. With now at
        // 1,000,000 ms, a fetch time up to 1,300,000 is accepted.
        if (now > std::numeric_limits<std::int64_t>::max() - kSavedProfileClockSkewMs ||
            *fetchedAtMs > now + kSavedProfileClockSkewMs)
            return std::nullopt;

        const auto &hours = state.intervalHours;
        if (!hours || *hours < kMinProfileRefreshHours || *hours > kMaxProfileRefreshHours) return std::nullopt;

        // Called only for its exception: a profile that cannot be built ends in the catch below,
        // and the built configuration is dropped.
        buildTunConfig(rawProfile);
        return DownloadedProfile(wallTimeFromMs(*fetchedAtMs), rawProfile, accessLink, std::chrono::hours(*hours));
    } catch (...) {
        // An invalid link, a profile that does not build: the saved profile is not taken.
        return std::nullopt;
    }
}

}  // namespace qorv
