// The readers of the core's answers: trimming, defaults, number conversion and its range limits,
// the paths list and the selected path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/connection/core_client/core_readers.h"
#include "engine/encodable_value.h"

namespace qorv {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Checks how maps sent by the core become typed snapshots, statistics and paths, including which
// input is refused. Each test builds a map, runs it through a fromMap reader and compares the
// fields or the kind of error. Absent and null values give defaults, a value of the wrong kind is
// a type error, and a number that cannot be represented is a range error. The two errors are kept
// apart through one helper, which turns a thrown exception into a value that can be compared.
enum class Failure { none, type, range };

template <typename F>
Failure failureOf(F read) {
    try {
        read();
    } catch (const CoreTypeError &) {
        return Failure::type;
    } catch (const CoreRangeError &) {
        return Failure::range;
    }
    return Failure::none;
}

TEST(CoreReaders, SnapshotOfAnEmptyMapIsDisconnectedWithNothingElse) {
    const RunningSessionSnapshot s = RunningSessionSnapshot::fromMap({});
    EXPECT_EQ(s.state, "disconnected");
    EXPECT_FALSE(s.sessionId);
    EXPECT_FALSE(s.configSha256);
    EXPECT_FALSE(s.profileSha256);
    EXPECT_FALSE(s.connectedAt);
    // Null counts as absent.
    EXPECT_EQ(RunningSessionSnapshot::fromMap({{"state", EncodableValue()}}).state, "disconnected");
}

// State and the selected tag keep their spaces, while session ids and digests are trimmed first
// and become none if nothing is left. A tab or a line break counts as blank space too.
TEST(CoreReaders, SessionTextsAreTrimmedAndBlankIsNoneButStateIsKeptAsSent) {
    const RunningSessionSnapshot s = RunningSessionSnapshot::fromMap({{"state", " connected "},
                                                                      {"sessionId", " ab "},
                                                                      {"configSha256", "  \t "},
                                                                      {"profileSha256", ""}});
    EXPECT_EQ(s.state, " connected ");
    EXPECT_EQ(s.sessionId, QString("ab"));
    EXPECT_FALSE(s.configSha256);
    EXPECT_FALSE(s.profileSha256);

    const CoreStats stats = CoreStats::fromMap({{"selected", " a "}, {"sessionId", "\n s1 "}, {"configSha256", " "}});
    EXPECT_EQ(stats.selected, QString(" a "));
    EXPECT_EQ(stats.sessionId, QString("s1"));
    EXPECT_FALSE(stats.configSha256);
}

// The results show the order of the rules. The number is first cut to an int64, which fails for
// -1e300, NaN and infinity. Then anything below one becomes none, so 0.9 gives 0 and thus none,
// and even the smallest int64 passes without an error. Last comes the upper limit, where
// 8,640,000,000,000,000 is accepted and one more is refused.
TEST(CoreReaders, TimesBelowOneAreNoneRealsTruncateAndOutOfRangeFails) {
    struct Case {
        EncodableValue value;
        // Empty both for a time that reads as none and for a failing row; the failure field tells
        // them apart.
        std::optional<std::int64_t> ms;
        Failure failure;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::int32_t(0), std::nullopt, Failure::none},
        {std::int32_t(-5), std::nullopt, Failure::none},
        {0.9, std::nullopt, Failure::none},
        {2.9, 2, Failure::none},
        {std::int32_t(1000), 1000, Failure::none},
        {std::int64_t(1'700'000'000'123), 1'700'000'000'123, Failure::none},
        {std::int64_t(8'640'000'000'000'000), 8'640'000'000'000'000, Failure::none},
        {std::int64_t(8'640'000'000'000'001), std::nullopt, Failure::range},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt, Failure::range},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt, Failure::none},
        {-1e300, std::nullopt, Failure::range},
        {1e300, std::nullopt, Failure::range},
        {nan, std::nullopt, Failure::range},
        {inf, std::nullopt, Failure::range},
        {"5", std::nullopt, Failure::type},
        {true, std::nullopt, Failure::type},
    };
    for (const Case &c : cases) {
        // Names the kind of value by its index in the variant, not the value itself, so rows of
        // the same kind show the same trace.
        SCOPED_TRACE(testing::PrintToString(static_cast<const engine::EncodableVariant &>(c.value).index()));
        std::optional<RunningSessionSnapshot> snapshot;
        std::optional<CoreStats> stats;
        // The same value goes through both readers, which use different keys but must agree on the
        // result and on the failure.
        EXPECT_EQ(failureOf([&] { snapshot = RunningSessionSnapshot::fromMap({{"connectedAtMs", c.value}}); }),
                  c.failure);
        EXPECT_EQ(failureOf([&] { stats = CoreStats::fromMap({{"startedAt", c.value}}); }), c.failure);
        // A failed read leaves both optionals empty, so there is nothing further to compare.
        if (c.failure != Failure::none) continue;
        // Guards the dereferences below, which would be undefined on an empty optional.
        ASSERT_TRUE(snapshot && stats);
        EXPECT_EQ(snapshot->connectedAt.has_value(), c.ms.has_value());
        EXPECT_EQ(stats->startedAt.has_value(), c.ms.has_value());
        if (c.ms) {
            EXPECT_EQ(msSinceEpoch(*snapshot->connectedAt), *c.ms);
            EXPECT_EQ(msSinceEpoch(*stats->startedAt), *c.ms);
        }
    }
}

// Cutting goes towards zero, so -7.9 becomes -7 and not -8 as rounding down would give. The lowest
// total is -2^63, which a double holds exactly and which still fits.
TEST(CoreReaders, CountersTruncateTowardsZeroDefaultToZeroAndRefuseWhatFitsNoInt64) {
    const CoreStats s = CoreStats::fromMap({{"up", 7.9},
                                            {"down", -7.9},
                                            {"upTotal", std::int64_t(1) << 62},
                                            {"downTotal", -9223372036854775808.0},
                                            {"networkEpoch", std::int32_t(0)}});
    EXPECT_EQ(s.up, 7);
    EXPECT_EQ(s.down, -7);
    EXPECT_EQ(s.upTotal, std::int64_t(1) << 62);
    EXPECT_EQ(s.downTotal, std::numeric_limits<std::int64_t>::min());
    // Zero is a real epoch and is kept as present, unlike a time of zero, which reads as none.
    EXPECT_EQ(s.networkEpoch, 0);

    const CoreStats none = CoreStats::fromMap({{"up", EncodableValue()}});
    EXPECT_EQ(none, CoreStats::empty());
    // A missing epoch stays none instead of taking the counters' default of 0, so it can be told
    // from a sent zero.
    EXPECT_FALSE(none.networkEpoch);

    // 2^63 is the first double beyond int64.
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"up", 9223372036854775808.0}}); }), Failure::range);
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"networkEpoch", std::nan("")}}); }), Failure::range);
    // Text that looks like a number is not parsed.
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"down", "12"}}); }), Failure::type);
}

// Kinds are not converted into each other: the number 1 is not a true flag, and an empty map is
// not an empty list.
TEST(CoreReaders, WrongKindsAreTypeErrors) {
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"traffic", "yes"}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"traffic", std::int32_t(1)}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"paths", "a,b"}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"paths", EncodableMap{}}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"selected", std::int32_t(3)}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { RunningSessionSnapshot::fromMap({{"state", std::int32_t(1)}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { RunningSessionSnapshot::fromMap({{"sessionId", EncodableList{}}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CorePath::fromMap({{"tag", std::int32_t(1)}}); }), Failure::type);
    EXPECT_EQ(failureOf([] { CorePath::fromMap({{"delay", "120"}}); }), Failure::type);
    // A bad path item fails the whole event; a non-map item is only skipped.
    EXPECT_EQ(failureOf([] { CoreStats::fromMap({{"paths", EncodableList{EncodableMap{{"type", true}}}}}); }),
              Failure::type);
    // Confirms that the key used in the refused cases above is accepted with the right kind.
    EXPECT_EQ(CoreStats::fromMap({{"traffic", true}}).traffic, true);
}

// Five items give four paths, because the bare 7 is skipped and leaves no gap. The check time is
// read only beside a numeric delay: b has no delay, so its 9 is ignored and reads as 0.
TEST(CoreReaders, PathsSkipNonMapsAndReadCheckedAtOnlyWithANumericDelay) {
    const CoreStats s = CoreStats::fromMap(
        {{"paths", EncodableList{EncodableMap{{"tag", "a"}, {"delay", std::int32_t(120)}, {"checkedAt", std::int32_t(5)}},
                                 std::int32_t(7),
                                 EncodableMap{{"tag", "b"}, {"checkedAt", std::int32_t(9)}},
                                 EncodableMap{{"tag", "c"}, {"type", "vless"}, {"delay", 0.0}, {"checkedAt", 4.5}},
                                 EncodableMap{{"delay", EncodableValue()}, {"checkedAt", std::int32_t(3)}}}}});
    ASSERT_EQ(s.paths.size(), 4u);
    EXPECT_EQ(s.paths[0], (CorePath{"a", "", 120, 5}));
    EXPECT_EQ(s.paths[1], (CorePath{"b", "", 0, 0}));
    // A delay of 0.0 is still numeric, so the check time 4.5 is read and cut to 4.
    EXPECT_EQ(s.paths[2], (CorePath{"c", "vless", 0, 4}));
    // A null delay counts as absent, so the 3 is ignored, yet the item still yields a path with
    // empty texts.
    EXPECT_EQ(s.paths[3], (CorePath{"", "", 0, 0}));

    // Typed number lists are lists whose items are not maps.
    EXPECT_TRUE(CoreStats::fromMap({{"paths", std::vector<std::int32_t>{1, 2}}}).paths.empty());
    EXPECT_TRUE(CoreStats::fromMap({{"paths", EncodableValue()}}).paths.empty());
}

TEST(CoreReaders, SelectedPathIsTheFirstWithThatTag) {
    const EncodableList paths{EncodableMap{{"tag", "a"}, {"delay", std::int32_t(1)}},
                              EncodableMap{{"tag", "b"}, {"delay", std::int32_t(2)}},
                              EncodableMap{{"tag", "b"}, {"delay", std::int32_t(3)}}};
    const CoreStats chosen = CoreStats::fromMap({{"selected", "b"}, {"paths", paths}});
    ASSERT_TRUE(chosen.selectedPath());
    // Two paths carry the tag b, with delays 2 and 3; the 2 shows that the earlier one wins.
    EXPECT_EQ(chosen.selectedPath()->delay, 2);

    EXPECT_FALSE(CoreStats::fromMap({{"paths", paths}}).selectedPath());
    // A tag that matches no path gives none, not the first path as a fallback.
    EXPECT_FALSE(CoreStats::fromMap({{"selected", "z"}, {"paths", paths}}).selectedPath());
    // Not trimmed for the comparison either.
    EXPECT_FALSE(CoreStats::fromMap({{"selected", "b "}, {"paths", paths}}).selectedPath());
}

TEST(CoreReaders, EmptyStatsAreAllDefaults) {
    const CoreStats &e = CoreStats::empty();
    EXPECT_FALSE(e.traffic);
    EXPECT_EQ(e.up + e.down + e.upTotal + e.downTotal, 0);
    EXPECT_TRUE(e.paths.empty());
    // Tests whether each optional is present, not its value, so an epoch of 0 would fail here as
    // well.
    EXPECT_FALSE(e.networkEpoch || e.selected || e.startedAt || e.sessionId || e.configSha256 || e.profileSha256);
    EXPECT_EQ(CoreStats::fromMap({}), e);
}

}  // namespace
}  // namespace qorv
