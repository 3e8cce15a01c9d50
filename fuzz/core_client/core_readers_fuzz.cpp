// Arbitrary bytes as a channel value (the standard codec), read as a running session, a
// statistics event and a path. A reader either refuses with its type or range error or gives a
// value that keeps the readers' promises.
#include <cstdint>
#include <cstdlib>

#include "app/connection/core_client/core_readers.h"
#include "engine/codec.h"

using namespace qorv;
using namespace qorv::engine;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void requireSessionText(const std::optional<QString> &text) {
    if (text) require(!text->isEmpty() && *text == text->trimmed());
}

void requireTime(const std::optional<WallTime> &t) {
    if (t) require(msSinceEpoch(*t) >= 1 && msSinceEpoch(*t) <= kMaxStoredInstantMs);
}

template <typename F>
void guarded(F read) {
    try {
        read();
    } catch (const CoreTypeError &) {
    } catch (const CoreRangeError &) {
    }
}

void readAll(const EncodableMap &map) {
    guarded([&] {
        const RunningSessionSnapshot s = RunningSessionSnapshot::fromMap(map);
        requireSessionText(s.sessionId);
        requireSessionText(s.configSha256);
        requireSessionText(s.profileSha256);
        requireTime(s.connectedAt);
    });
    guarded([&] {
        const CoreStats s = CoreStats::fromMap(map);
        requireSessionText(s.sessionId);
        requireSessionText(s.configSha256);
        requireSessionText(s.profileSha256);
        requireTime(s.startedAt);
        if (const auto path = s.selectedPath()) require(s.selected && path->tag == *s.selected);
    });
    guarded([&] {
        const CorePath p = CorePath::fromMap(map);
        const EncodableValue *delay = map.find(std::string("delay"));
        const bool numeric = delay && (delay->is<std::int32_t>() || delay->is<std::int64_t>() || delay->is<double>());
        if (!numeric) require(p.checkedAt == 0);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    EncodableValue value;
    try {
        value = StandardMessageCodec::decodeMessage(ByteView(data, size));
    } catch (const CodecError &) {
        return 0;
    }
    if (const auto *map = value.getIf<EncodableMap>()) {
        readAll(*map);
    } else if (const auto *list = value.getIf<EncodableList>()) {
        // A list of maps reaches the path reader too.
        for (const EncodableValue &item : *list)
            if (const auto *m = item.getIf<EncodableMap>()) readAll(*m);
    }
    return 0;
}
