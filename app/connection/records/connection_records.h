#pragma once
// The plain value types the connection core passes between its parts. Texts are QStrings, so
// copies share the (possibly megabytes long) profile instead of duplicating it.
#include <chrono>
#include <cstdint>
#include <optional>

#include <QString>

#include "app/connection/records/subscription_error.h"

namespace qorv {

// Wall-clock instants as whole milliseconds since the Unix epoch (64-bit, so stored values up to
// ±8.64e15 ms are exact; libstdc++ system_clock counts nanoseconds and would overflow).
using WallTime = std::chrono::sys_time<std::chrono::milliseconds>;

inline WallTime wallTimeFromMs(std::int64_t ms) { return WallTime(std::chrono::milliseconds(ms)); }
inline std::int64_t msSinceEpoch(WallTime t) { return t.time_since_epoch().count(); }

// Declared in this order; idle first.
enum class Phase { idle, connecting, connected, disconnecting };
// In the order a connect attempt passes them.
enum class ConnectStage { nativeState, profileDownload, profilePreparation, nativeStart, tunnelStatus };
enum class ConnectFailureReason {
    exception,
    nativeError,
    profileInvalid,
    profileNetwork,
    profileRejected,
    serviceUnavailable,
    timeout
};
enum class ProfileRoutingMode { vpnDefault, allowedOnly };
enum class ProfileRefreshAction { confirm, reconnect };

// Names exactly as they travel in reports, diagnostics and channel values.
const char *name(Phase value);
const char *name(ConnectStage value);
const char *name(ConnectFailureReason value);
const char *name(ProfileRoutingMode value);
const char *name(ProfileRefreshAction value);

// SHA-256 of the text's UTF-8 bytes as 64 lowercase hex digits: the profile digest, the
// configuration digest and the cache owner value. The plug-in writes its digests the same way.
QString profileSha256(const QString &text);

// What the profile download returns.
struct ProfileResponse {
    QString body;  // as received
    std::chrono::milliseconds refreshInterval;
};

// A profile in hand: downloaded, saved by the core or read from the cache.
class DownloadedProfile {
public:
    DownloadedProfile(WallTime fetchedAt, QString rawProfile, QString subscription,
                      std::chrono::milliseconds refreshInterval);

    // The canonical access link the profile belongs to.
    const QString &subscription() const { return subscription_; }
    const QString &rawProfile() const { return rawProfile_; }
    // Computed from rawProfile; never passed in.
    const QString &profileSha256() const { return profileSha256_; }
    WallTime fetchedAt() const { return fetchedAt_; }
    std::chrono::milliseconds refreshInterval() const { return refreshInterval_; }

    bool operator==(const DownloadedProfile &) const = default;

private:
    QString subscription_;
    QString rawProfile_;
    QString profileSha256_;
    WallTime fetchedAt_;
    std::chrono::milliseconds refreshInterval_;
};

// The profile of a connect attempt from its built configuration until the tunnel reports
// connected. Only the digest of the configuration is kept, not its text.
class PendingProfileSession {
public:
    PendingProfileSession(std::int64_t connectEpoch, DownloadedProfile profile, std::optional<QString> preferredCountry,
                          QString sessionId, const QString &configText);

    std::int64_t connectEpoch() const { return connectEpoch_; }
    const QString &sessionId() const { return sessionId_; }
    const DownloadedProfile &profile() const { return profile_; }
    const std::optional<QString> &preferredCountry() const { return preferredCountry_; }
    const QString &configSha256() const { return configSha256_; }

    // The only mutable parts: recorded as pending, and accepted by the core's "start".
    bool prepared() const { return prepared_; }
    bool started() const { return started_; }
    void setPrepared(bool value) { prepared_ = value; }
    void setStarted(bool value) { started_ = value; }

private:
    std::int64_t connectEpoch_;
    QString sessionId_;
    DownloadedProfile profile_;
    std::optional<QString> preferredCountry_;
    QString configSha256_;
    bool prepared_ = false;
    bool started_ = false;
};

// The profile that runs in the tunnel.
class AppliedProfileSession {
public:
    AppliedProfileSession(QString sessionId, QString subscription, QString rawProfile, QString profileSha256,
                          std::optional<QString> preferredCountry, QString configSha256, WallTime fetchedAt,
                          WallTime appliedAt, std::chrono::milliseconds refreshInterval);

    // "attached" after a refresh for which no session id is known.
    const QString &sessionId() const { return sessionId_; }
    const QString &subscription() const { return subscription_; }
    const QString &rawProfile() const { return rawProfile_; }
    const QString &profileSha256() const { return profileSha256_; }
    const std::optional<QString> &preferredCountry() const { return preferredCountry_; }
    const QString &configSha256() const { return configSha256_; }
    WallTime fetchedAt() const { return fetchedAt_; }
    WallTime appliedAt() const { return appliedAt_; }
    std::chrono::milliseconds refreshInterval() const { return refreshInterval_; }

    // A new session with equal fields; the controller swaps it in once the service confirmed.
    AppliedProfileSession markConfirmed() const { return *this; }

    bool operator==(const AppliedProfileSession &) const = default;

private:
    QString sessionId_;
    QString subscription_;
    QString rawProfile_;
    QString profileSha256_;
    std::optional<QString> preferredCountry_;
    QString configSha256_;
    WallTime fetchedAt_;
    WallTime appliedAt_;
    std::chrono::milliseconds refreshInterval_;
};

// The persisted copy of the last applied profile (secure key "profile_cache_v2").
class ProfileCacheRecord {
public:
    ProfileCacheRecord(QString owner, QString body, WallTime fetchedAt, std::chrono::milliseconds refreshInterval,
                       QString configSha256);

    // profileSha256 of the link's identity. Throws SubscriptionError(invalidLink).
    static QString ownerOf(const QString &accessLink);

    // Compact JSON, members exactly "owner","body","fetched_at","hours","config_sha256";
    // whole hours, truncated.
    QString encode() const;

    // The record when the text is a valid cache record of this link, else none. Never throws.
    static std::optional<ProfileCacheRecord> decode(const QString &text, const QString &accessLink);

    const QString &owner() const { return owner_; }
    const QString &body() const { return body_; }
    WallTime fetchedAt() const { return fetchedAt_; }
    std::chrono::milliseconds refreshInterval() const { return refreshInterval_; }
    const QString &configSha256() const { return configSha256_; }

    bool operator==(const ProfileCacheRecord &) const = default;

private:
    QString owner_;
    QString body_;
    WallTime fetchedAt_;
    std::chrono::milliseconds refreshInterval_;
    QString configSha256_;
};

// The result of the exit lookup.
struct ExitInfo {
    std::optional<QString> ip;
    bool operator==(const ExitInfo &) const = default;
};

// Largest instant a stored record may name, in ms (the range of an ECMAScript date).
inline constexpr std::int64_t kMaxStoredInstantMs = 8'640'000'000'000'000;

// True for exactly 64 characters of [0-9a-f].
bool isLowerHexSha256(const QString &text);

}  // namespace qorv
