#pragma once
// The values the core's answers are read into: the running session, one statistics event and one
// outbound path in it. Built once from a channel map, never changed afterwards.
//
// Reading rules, shared by every reader:
// - a member that is absent or null counts as none;
// - session and digest texts are trimmed, blank gives none; "state" and "selected" stay as sent;
// - numbers become integers (reals truncated towards zero); counters default to 0;
// - times ("connectedAtMs", "startedAt") below 1 give none, else that many ms after the epoch.
// A member of the wrong kind raises CoreTypeError; a non-finite real, one beyond int64, or a time
// beyond ±8.64e15 ms raises CoreRangeError (converting such a double would be undefined).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/connection/records/connection_records.h"

namespace qorv {

namespace engine {
class EncodableMap;  // the channel's map; readers take it only inside the core client
}

// A reply or event member of the wrong kind. The message names the member, never its value.
class CoreTypeError : public std::runtime_error {
public:
    explicit CoreTypeError(const std::string &what) : std::runtime_error(what) {}
};

// A number that fits no integer or instant.
class CoreRangeError : public std::runtime_error {
public:
    explicit CoreRangeError(const std::string &what) : std::runtime_error(what) {}
};

// One outbound path of a statistics event.
struct CorePath {
    QString tag;
    QString type;
    std::int64_t delay = 0;      // last measured delay in ms; 0 = none
    std::int64_t checkedAt = 0;  // > 0: checked, even when delay is 0

    // "checkedAt" is read only when "delay" holds a number.
    static CorePath fromMap(const engine::EncodableMap &map);

    bool operator==(const CorePath &) const = default;
};

// One event of the statistics stream.
struct CoreStats {
    std::optional<std::int64_t> networkEpoch;
    bool traffic = false;
    std::int64_t up = 0;  // bytes per second
    std::int64_t down = 0;
    std::int64_t upTotal = 0;  // bytes in the session
    std::int64_t downTotal = 0;
    std::optional<QString> selected;  // tag of the path in use
    std::vector<CorePath> paths;
    std::optional<WallTime> startedAt;
    std::optional<QString> sessionId;
    std::optional<QString> configSha256;
    std::optional<QString> profileSha256;

    // Items of "paths" that are not maps are skipped.
    static CoreStats fromMap(const engine::EncodableMap &map);
    // What the home page holds before the first event and after a reset.
    static const CoreStats &empty();

    // The first path whose tag equals `selected`; none without `selected` or such a path.
    std::optional<CorePath> selectedPath() const;

    bool operator==(const CoreStats &) const = default;
};

// What the core reports about a running tunnel.
struct RunningSessionSnapshot {
    QString state = QStringLiteral("disconnected");
    std::optional<QString> sessionId;
    std::optional<QString> configSha256;
    std::optional<QString> profileSha256;
    std::optional<WallTime> connectedAt;

    static RunningSessionSnapshot fromMap(const engine::EncodableMap &map);

    bool operator==(const RunningSessionSnapshot &) const = default;
};

// What the app hands the tunnel service so that it can refresh the profile itself.
struct NativeRefreshMetadata {
    QString url;  // the profile's identity, as the service fetches it
    QString installId;
    QString userAgent;
    std::optional<QString> preferredCountry;
    QString rawProfile;
    std::int64_t fetchedAtMs = 0;
    std::int64_t intervalHours = 0;
    QStringList allowedOrigins;

    // The channel's map, keys in the order above (preferredCountry null when none).
    engine::EncodableMap toMap() const;
};

// The service's answer about its own profile refresh ("refreshProfileState", "refreshProfileNow",
// "configureProfileRefresh"). Only the exact kind counts: a member of another kind reads as absent
// (a text "true" is not true, a real is not an integer).
struct NativeRefreshState {
    std::optional<bool> accepted;
    std::optional<bool> nativeOwned;
    std::optional<bool> savedOnly;
    std::optional<bool> revoked;
    std::optional<QString> owner;
    std::optional<QString> url;
    std::optional<QString> rawProfile;
    std::optional<QString> configSha256;
    std::optional<QString> profileSha256;
    std::optional<QString> sessionId;
    std::optional<QString> preferredCountry;
    std::optional<std::int64_t> fetchedAtMs;
    std::optional<std::int64_t> intervalHours;

    static NativeRefreshState fromMap(const engine::EncodableMap &map);
};

}  // namespace qorv
