/*
 * Gives the connection enums their text names and builds the value records of a profile's life:
 * downloaded, pending, applied and cached. The constructors move their arguments in, and some
 * derive a SHA-256 digest on the way. ProfileCacheRecord also converts to and from JSON. Its owner
 * is a digest of the link's identity, which ties a record to one link, and decode() treats every
 * kind of bad record as no record at all.
 */
#include "app/connection/records/connection_records.h"

#include "app/connection/records/access_link.h"
#include "app/connection/records/tun_config.h"
#include "base/digest.h"
#include "base/json.h"

namespace qorv {

// The switch has no default, so a compiler can warn when an enumerator is added without a name.
// The return after it covers a value outside the enumerators, and the other name() overloads
// follow the same pattern.
const char *name(SubscriptionProblem problem) {
    switch (problem) {
    case SubscriptionProblem::invalidLink: return "invalidLink";
    case SubscriptionProblem::network: return "network";
    case SubscriptionProblem::revoked: return "revoked";
    case SubscriptionProblem::notProfile: return "notProfile";
    case SubscriptionProblem::status: return "status";
    }
    return "invalidLink";
}

const char *name(Phase value) {
    switch (value) {
    case Phase::idle: return "idle";
    case Phase::connecting: return "connecting";
    case Phase::connected: return "connected";
    case Phase::disconnecting: return "disconnecting";
    }
    return "idle";
}

const char *name(ConnectStage value) {
    switch (value) {
    case ConnectStage::nativeState: return "nativeState";
    case ConnectStage::profileDownload: return "profileDownload";
    case ConnectStage::profilePreparation: return "profilePreparation";
    case ConnectStage::nativeStart: return "nativeStart";
    case ConnectStage::tunnelStatus: return "tunnelStatus";
    }
    return "nativeState";
}

const char *name(ConnectFailureReason value) {
    switch (value) {
    case ConnectFailureReason::exception: return "exception";
    case ConnectFailureReason::nativeError: return "nativeError";
    case ConnectFailureReason::profileInvalid: return "profileInvalid";
    case ConnectFailureReason::profileNetwork: return "profileNetwork";
    case ConnectFailureReason::profileRejected: return "profileRejected";
    case ConnectFailureReason::serviceUnavailable: return "serviceUnavailable";
    case ConnectFailureReason::timeout: return "timeout";
    }
    return "exception";
}

const char *name(ProfileRoutingMode value) {
    switch (value) {
    case ProfileRoutingMode::vpnDefault: return "vpnDefault";
    case ProfileRoutingMode::allowedOnly: return "allowedOnly";
    }
    return "vpnDefault";
}

// The fallback for a value outside the enumerators is "reconnect", not the first enumerator as in
// the other overloads.
const char *name(ProfileRefreshAction value) {
    switch (value) {
    case ProfileRefreshAction::confirm: return "confirm";
    case ProfileRefreshAction::reconnect: return "reconnect";
    }
    return "reconnect";
}

QString profileSha256(const QString &text) { return QString::fromLatin1(sha256Hex(text)); }

// Upper-case digits are refused so that a digest has one spelling and equal digests compare equal
// as strings.
bool isLowerHexSha256(const QString &text) {
    if (text.size() != 64) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f'))) return false;
    }
    return true;
}

// The digest is taken from the member, because the rawProfile parameter has already been moved
// from. This relies on rawProfile_ being declared before profileSha256_, as members are
// initialised in declaration order. The qorv:: prefix selects the free function over a class
// member of the same name.
DownloadedProfile::DownloadedProfile(WallTime fetchedAt, QString rawProfile, QString subscription,
                                     std::chrono::milliseconds refreshInterval)
    : subscription_(std::move(subscription)),
      rawProfile_(std::move(rawProfile)),
      profileSha256_(qorv::profileSha256(rawProfile_)),
      fetchedAt_(fetchedAt),
      refreshInterval_(refreshInterval) {}

// The configuration text itself is not kept here, only its digest.
PendingProfileSession::PendingProfileSession(std::int64_t connectEpoch, DownloadedProfile profile,
                                             std::optional<QString> preferredCountry, QString sessionId,
                                             const QString &configText)
    : connectEpoch_(connectEpoch),
      sessionId_(std::move(sessionId)),
      profile_(std::move(profile)),
      preferredCountry_(std::move(preferredCountry)),
      configSha256_(profileSha256(configText)) {}

// Both digests arrive ready-made and are not recomputed from rawProfile, so the caller must pass
// ones that match the texts.
AppliedProfileSession::AppliedProfileSession(QString sessionId, QString subscription, QString rawProfile,
                                             QString profileSha256, std::optional<QString> preferredCountry,
                                             QString configSha256, WallTime fetchedAt, WallTime appliedAt,
                                             std::chrono::milliseconds refreshInterval)
    : sessionId_(std::move(sessionId)),
      subscription_(std::move(subscription)),
      rawProfile_(std::move(rawProfile)),
      profileSha256_(std::move(profileSha256)),
      preferredCountry_(std::move(preferredCountry)),
      configSha256_(std::move(configSha256)),
      fetchedAt_(fetchedAt),
      appliedAt_(appliedAt),
      refreshInterval_(refreshInterval) {}

// Stores the values without checking them; for stored text, decode() applies the range checks
// before it constructs a record.
ProfileCacheRecord::ProfileCacheRecord(QString owner, QString body, WallTime fetchedAt,
                                       std::chrono::milliseconds refreshInterval, QString configSha256)
    : owner_(std::move(owner)),
      body_(std::move(body)),
      fetchedAt_(fetchedAt),
      refreshInterval_(refreshInterval),
      configSha256_(std::move(configSha256)) {}

// Links with the same identity get the same owner, so a short link and its full form share a
// record. An invalid link makes subscriptionIdentity() throw, and the exception passes to the
// caller.
QString ProfileCacheRecord::ownerOf(const QString &accessLink) {
    return profileSha256(subscriptionIdentity(accessLink));
}

// The member names and units must stay in step with decode(). The interval is cut to whole hours,
// so 90 minutes is stored as 1, and anything under an hour becomes 0, which decode() refuses.
QString ProfileCacheRecord::encode() const {
    Json record = Json::object();
    record["owner"] = owner_.toStdString();
    record["body"] = body_.toStdString();
    record["fetched_at"] = msSinceEpoch(fetchedAt_);
    record["hours"] = std::chrono::duration_cast<std::chrono::hours>(refreshInterval_).count();
    record["config_sha256"] = configSha256_.toStdString();
    return QString::fromStdString(dumpJson(record));
}

// The owner is compared first, so a record of another link is dropped before its other fields are
// looked at. Bad JSON, an invalid access link and a body that cannot be built all surface as
// exceptions, and the catch-all turns them into an empty result.
std::optional<ProfileCacheRecord> ProfileCacheRecord::decode(const QString &text, const QString &accessLink) {
    try {
        const Json record = parseJson(text);
        if (!record.is_object()) return std::nullopt;

        const auto owner = stringMember(record, "owner");
        if (!owner || QString::fromStdString(*owner) != ownerOf(accessLink)) return std::nullopt;
        const auto body = stringMember(record, "body");
        if (!body) return std::nullopt;
        // Integers only: 1.5e12 or 1000.0 are not instants here.
        const auto fetchedAt = intMember(record, "fetched_at");
        // The upper bound is tested before wallTimeFromMs() converts the number, and zero or
        // negative instants are refused as well.
        if (!fetchedAt || *fetchedAt < 1 || *fetchedAt > kMaxStoredInstantMs) return std::nullopt;
        const auto hours = intMember(record, "hours");
        // Accepts 1 to 168 hours, that is up to seven days; 0 and 169 both discard the record.
        if (!hours || *hours < 1 || *hours > 168) return std::nullopt;
        const auto configSha = stringMember(record, "config_sha256");
        if (!configSha) return std::nullopt;
        const QString digest = QString::fromStdString(*configSha);
        if (!isLowerHexSha256(digest)) return std::nullopt;

        // Only a body that still builds a tunnel configuration is worth keeping.
        buildTunConfigUtf8(*body);

        // The owner read from the text can be reused, because it was found equal to
        // ownerOf(accessLink) above.
        return ProfileCacheRecord(QString::fromStdString(*owner), QString::fromStdString(*body),
                                  wallTimeFromMs(*fetchedAt), std::chrono::hours(*hours), digest);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qorv
