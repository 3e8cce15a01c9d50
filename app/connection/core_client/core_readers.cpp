/*
 * Turns the loosely typed maps of the native side into the app's plain structs, and builds the one
 * map that goes back. Two families of readers do the work. The strict ones, used for stats, paths
 * and the running session, take an absent or null key as none but throw on a wrong type, so one
 * bad field fails the whole snapshot. The exact ones, used for the refresh state, never complain:
 * whatever is not of the expected type becomes none. Everything here works on the map passed in
 * and keeps no state between calls.
 */
#include "app/connection/core_client/core_readers.h"

#include "engine/encodable_value.h"

#include <cmath>
#include <limits>

namespace qorv {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// Being noreturn lets the readers below end on this call without a return value after it.
[[noreturn]] void typeError(const char *key, const char *expected) {
    throw CoreTypeError(std::string("core value \"") + key + "\" is not " + expected);
}

[[noreturn]] void rangeError(const char *key) {
    throw CoreRangeError(std::string("core value \"") + key + "\" is out of range");
}

// Absent and null are both none.
const EncodableValue *present(const EncodableMap &map, const char *key) {
    const EncodableValue *v = map.find(std::string(key));
    return v && !v->isNull() ? v : nullptr;
}

// Lists the same three types that optionalInteger accepts; the two have to stay in step.
bool isNumber(const EncodableValue &v) {
    return v.is<std::int32_t>() || v.is<std::int64_t>() || v.is<double>();
}

std::optional<QString> optionalText(const EncodableMap &map, const char *key) {
    const EncodableValue *v = present(map, key);
    if (!v) return std::nullopt;
    const auto *s = v->getIf<std::string>();
    if (!s) typeError(key, "a text");
    return QString::fromStdString(*s);
}

// Blank counts as none, so callers need no separate test for an empty id: " ab " gives "ab", while
// "   " gives nullopt. A value that is not a text still throws.
std::optional<QString> sessionText(const EncodableMap &map, const char *key) {
    auto text = optionalText(map, key);
    if (!text) return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Takes either integer width, or a real cut toward zero: 12.9 gives 12 and -0.5 gives 0.
std::optional<std::int64_t> optionalInteger(const EncodableMap &map, const char *key) {
    const EncodableValue *v = present(map, key);
    if (!v) return std::nullopt;
    if (const auto *i = v->getIf<std::int32_t>()) return *i;
    if (const auto *i = v->getIf<std::int64_t>()) return *i;
    if (const auto *d = v->getIf<double>()) {
        // NaN has to be caught here: it compares false with both bounds below and would reach the
        // cast.
        if (!std::isfinite(*d)) rangeError(key);
        const double t = std::trunc(*d);
        // [-2^63, 2^63): both bounds are exact doubles, so the conversion below is defined.
        constexpr double kLimit = 9223372036854775808.0;
        if (t < -kLimit || t >= kLimit) rangeError(key);
        return static_cast<std::int64_t>(t);
    }
    typeError(key, "a number");
}

// None reads as 0, so a caller cannot tell a missing counter from a real zero; a wrong type still
// throws.
std::int64_t counter(const EncodableMap &map, const char *key) { return optionalInteger(map, key).value_or(0); }

// Bounded like every stored instant, so the value also fits QDateTime and any later arithmetic.
std::optional<WallTime> optionalTime(const EncodableMap &map, const char *key) {
    const auto ms = optionalInteger(map, key);
    // Zero and negative values mean no time rather than an error. A real such as 0.9 is already
    // cut to 0 and so gives none too.
    if (!ms || *ms < 1) return std::nullopt;
    if (*ms > kMaxStoredInstantMs) rangeError(key);
    return wallTimeFromMs(*ms);
}

bool optionalBool(const EncodableMap &map, const char *key) {
    const EncodableValue *v = present(map, key);
    if (!v) return false;
    const auto *b = v->getIf<bool>();
    if (!b) typeError(key, "a boolean");
    return *b;
}

}  // namespace

CorePath CorePath::fromMap(const EncodableMap &map) {
    CorePath path;
    path.tag = optionalText(map, "tag").value_or(QString());
    path.type = optionalText(map, "type").value_or(QString());
    path.delay = counter(map, "delay");
    // A path counts as checked only together with a delay reading.
    const EncodableValue *delay = present(map, "delay");
    // A delay of another type has already thrown in counter above, so what this sorts out is an
    // absent or null delay, which leaves checkedAt at its default even when the map carries one.
    if (delay && isNumber(*delay)) path.checkedAt = counter(map, "checkedAt");
    return path;
}

CoreStats CoreStats::fromMap(const EncodableMap &map) {
    CoreStats stats;
    stats.networkEpoch = optionalInteger(map, "networkEpoch");
    stats.traffic = optionalBool(map, "traffic");
    stats.up = counter(map, "up");
    stats.down = counter(map, "down");
    stats.upTotal = counter(map, "upTotal");
    stats.downTotal = counter(map, "downTotal");
    stats.selected = optionalText(map, "selected");
    // Without the key, or with null, the path list stays empty.
    if (const EncodableValue *paths = present(map, "paths")) {
        if (const auto *list = paths->getIf<EncodableList>()) {
            for (const EncodableValue &item : *list) {
                // Items that are not maps are skipped, but a map with a field of the wrong type
                // throws out of the whole read.
                if (const auto *m = item.getIf<EncodableMap>()) stats.paths.push_back(CorePath::fromMap(*m));
            }
        } else if (!paths->is<std::vector<std::uint8_t>>() && !paths->is<std::vector<std::int32_t>>() &&
                   !paths->is<std::vector<std::int64_t>>() && !paths->is<std::vector<double>>() &&
                   !paths->is<std::vector<float>>()) {
            // Typed number lists are lists too, of items that are not maps.
            typeError("paths", "a list");
        }
    }
    stats.startedAt = optionalTime(map, "startedAt");
    stats.sessionId = sessionText(map, "sessionId");
    stats.configSha256 = sessionText(map, "configSha256");
    stats.profileSha256 = sessionText(map, "profileSha256");
    return stats;
}

// One shared instance, built on first use and alive until the program ends, so the reference may
// be kept.
const CoreStats &CoreStats::empty() {
    static const CoreStats value;
    return value;
}

// Gives a copy of the first path whose tag matches, so with duplicate tags the earlier one wins.
// None also when the selected tag is not in the list.
std::optional<CorePath> CoreStats::selectedPath() const {
    if (!selected) return std::nullopt;
    for (const CorePath &path : paths)
        if (path.tag == *selected) return path;
    return std::nullopt;
}

RunningSessionSnapshot RunningSessionSnapshot::fromMap(const EncodableMap &map) {
    RunningSessionSnapshot snapshot;
    // Without a state in the map, the struct's default stays.
    if (auto state = optionalText(map, "state")) snapshot.state = *state;
    snapshot.sessionId = sessionText(map, "sessionId");
    snapshot.configSha256 = sessionText(map, "configSha256");
    snapshot.profileSha256 = sessionText(map, "profileSha256");
    snapshot.connectedAt = optionalTime(map, "connectedAtMs");
    return snapshot;
}

namespace {

// Absent, null and wrongly typed all come out as none, which keeps them apart from a real false.
std::optional<bool> exactBool(const engine::EncodableMap &map, const char *key) {
    const engine::EncodableValue *value = map.find(std::string(key));
    const bool *b = value ? value->getIf<bool>() : nullptr;
    return b ? std::optional<bool>(*b) : std::nullopt;
}

// The text is passed on as sent: unlike sessionText it is not trimmed, and an empty text stays a
// value.
std::optional<QString> exactText(const engine::EncodableMap &map, const char *key) {
    const engine::EncodableValue *value = map.find(std::string(key));
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// The codec carries small integers as int32 and large ones as int64; reals are not integers.
std::optional<std::int64_t> exactInteger(const engine::EncodableMap &map, const char *key) {
    const engine::EncodableValue *value = map.find(std::string(key));
    if (!value) return std::nullopt;
    if (const auto *i = value->getIf<std::int32_t>()) return *i;
    if (const auto *i = value->getIf<std::int64_t>()) return *i;
    return std::nullopt;
}

}  // namespace

engine::EncodableMap NativeRefreshMetadata::toMap() const {
    engine::EncodableList origins;
    for (const QString &origin : allowedOrigins) origins.emplace_back(origin.toStdString());
    engine::EncodableMap map;
    map.set("url", url.toStdString());
    map.set("installId", installId.toStdString());
    map.set("userAgent", userAgent.toStdString());
    // The key is always written, with null standing for no preference, rather than left out.
    map.set("preferredCountry",
            preferredCountry ? engine::EncodableValue(preferredCountry->toStdString()) : engine::EncodableValue());
    map.set("rawProfile", rawProfile.toStdString());
    map.set("fetchedAtMs", fetchedAtMs);
    map.set("intervalHours", intervalHours);
    map.set("allowedOrigins", std::move(origins));
    return map;
}

// Each field is read on its own, so one with an unexpected type is simply unset while the rest
// still arrive. Callers have to test each optional before relying on it.
NativeRefreshState NativeRefreshState::fromMap(const engine::EncodableMap &map) {
    NativeRefreshState s;
    s.accepted = exactBool(map, "accepted");
    s.nativeOwned = exactBool(map, "nativeOwned");
    s.savedOnly = exactBool(map, "savedOnly");
    s.revoked = exactBool(map, "revoked");
    s.owner = exactText(map, "owner");
    s.url = exactText(map, "url");
    s.rawProfile = exactText(map, "rawProfile");
    s.configSha256 = exactText(map, "configSha256");
    s.profileSha256 = exactText(map, "profileSha256");
    s.sessionId = exactText(map, "sessionId");
    s.preferredCountry = exactText(map, "preferredCountry");
    s.fetchedAtMs = exactInteger(map, "fetchedAtMs");
    s.intervalHours = exactInteger(map, "intervalHours");
    return s;
}

}  // namespace qorv
