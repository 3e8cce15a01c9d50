/*
 * Checks the binary message codec and the method codec on top of it: exact bytes, round trips,
 * size and nesting limits, and refusal of malformed input with CodecError. enc() and dec() wrap
 * the message codec, while method calls and envelopes are tested through StandardMethodCodec. The
 * global allocation operators are replaced for the whole program, but they add up bytes only while
 * gCountAllocations is set, which one test does around a single decode. Many inputs are written as
 * raw bytes because the encoder would never produce them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "engine/codec.h"

using namespace qorv::engine;

// What this program allocates while a test counts: the decoder must not reserve for items that a
// message cannot hold.
namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<std::size_t> gAllocatedBytes{0};
}  // namespace

// Counts requested bytes while the flag is set and otherwise acts as a plain allocator. A request
// for zero bytes becomes one, since operator new must return a non-null pointer and malloc(0) may
// return null. Relaxed order is enough because the counter guards no other data.
void *operator new(std::size_t n) {
    if (gCountAllocations.load(std::memory_order_relaxed)) gAllocatedBytes.fetch_add(n, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return ::operator new(n); }
// Memory from the replaced operator new comes from malloc, so each replaced form of delete has to
// hand it back with free.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

Bytes enc(const EncodableValue &v) { return StandardMessageCodec::encodeMessage(v); }
EncodableValue dec(const Bytes &b) { return StandardMessageCodec::decodeMessage(b); }

// Wraps the number 7 in `depth` lists: nested(0) is the bare number and nested(2) is [[7]].
EncodableValue nested(int depth) {
    EncodableValue v = EncodableValue(std::int32_t{7});
    for (int i = 0; i < depth; ++i) v = EncodableValue(EncodableList{std::move(v)});
    return v;
}

}  // namespace

TEST(Codec, EveryValueKindRoundTripsWithItsType) {
    EncodableMap map;
    map.set("z", std::int32_t{1});
    map.set(std::int64_t{5}, "five");
    map.set("a", EncodableList{true, EncodableValue()});
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        false,
        std::int32_t{0},
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        std::int64_t{1},  // small, yet stays int64
        std::numeric_limits<std::int64_t>::min(),
        1.0,  // integral, yet stays float64
        -0.0,
        1.115,
        std::numeric_limits<double>::infinity(),
        "",
        "Grüße, 世界 🌍",
        std::string(300, 'x'),
        std::string(70000, 'y'),
        std::vector<std::uint8_t>{0, 255, 7},
        std::vector<std::int32_t>{-1, 2, std::numeric_limits<std::int32_t>::max()},
        std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(), -3},
        std::vector<double>{0.5, -1e300},
        std::vector<float>{1.5f, -2.25f},
        EncodableList{std::int32_t{1}, std::int64_t{1}, 1.0, "1"},
        EncodableValue(map),
        EncodableList{std::vector<std::int32_t>{}, std::vector<double>{}, std::vector<float>{}},
    };
    // The index is compared on its own so that a changed type, such as an int64 1 coming back as
    // int32, is reported as such. The strings of 300 and 70000 characters also take the two longer
    // size forms through the round trip.
    for (const auto &v : values) {
        const EncodableValue back = dec(enc(v));
        EXPECT_EQ(back.index(), v.index());
        EXPECT_EQ(back, v) << "kind " << v.index();
    }
}

TEST(Codec, MapsKeepInsertionOrder) {
    EncodableMap map;
    for (const char *k : {"refresh", "owner", "body", "fetched_at", "hours"}) map.set(k, k);
    const auto back = dec(enc(map));
    std::vector<std::string> keys;
    for (const auto &[k, v] : *back.getIf<EncodableMap>()) keys.push_back(*k.getIf<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"refresh", "owner", "body", "fetched_at", "hours"}));
}

TEST(Codec, WireFormatMatchesTheStandardCodec) {
    struct Case {
        EncodableValue value;
        Bytes bytes;
    };
    // Each value starts with its type byte, and numbers are little-endian. The 1.5 has its type at
    // offset 0, seven padding bytes, then eight data bytes from offset 8. The int32 list has its
    // type and count at offsets 0 and 1, two padding bytes, then the item at offset 4. A single
    // int64 gets no padding: its data follows the type byte directly.
    const std::vector<Case> cases = {
        {EncodableValue(), {0}},
        {std::int32_t{-2}, {3, 0xFE, 0xFF, 0xFF, 0xFF}},
        {std::int64_t{1}, {4, 1, 0, 0, 0, 0, 0, 0, 0}},
        // float64 is aligned to 8 from the start of the buffer.
        {1.5, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"hi", {7, 2, 'h', 'i'}},
        {std::vector<std::int32_t>{1}, {9, 1, 0, 0, 1, 0, 0, 0}},
        {EncodableMap{{"a", true}}, {13, 1, 7, 1, 'a', 1}},
        {EncodableList{std::vector<std::uint8_t>{9}, false}, {12, 2, 8, 1, 9, 2}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(enc(c.value), c.bytes);
        EXPECT_EQ(dec(c.bytes), c.value);
    }
    // Sizes: one byte up to 253, then 254 + uint16, then 255 + uint32.
    EXPECT_EQ(enc(std::string(253, 'a'))[1], 253);
    // 254 and 255 mark the longer forms, so 253 is the largest size that fits in one byte. 254 is
    // written as the marker 254 followed by 254, 0.
    const Bytes b254 = enc(std::string(254, 'a'));
    EXPECT_EQ(Bytes(b254.begin(), b254.begin() + 4), (Bytes{7, 254, 254, 0}));
    const Bytes big = enc(std::string(65536, 'a'));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 6), (Bytes{7, 255, 0, 0, 1, 0}));
    // A non-canonical size form is still read.
    EXPECT_EQ(dec(Bytes{7, 254, 2, 0, 'o', 'k'}), EncodableValue("ok"));
}

TEST(Codec, MethodCallsAndEnvelopes) {
    const MethodCall call{"start", EncodableMap{{"config", "{}"}, {"refresh", true}}};
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)), call);
    // A method call is two values back to back, the name and then the arguments; absent arguments
    // still take one null byte.
    EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"m", {}}), (Bytes{7, 1, 'm', 0}));

    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(std::int32_t{1}), (Bytes{0, 3, 1, 0, 0, 0}));
    auto ok = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope("v"));
    EXPECT_EQ(std::get<EncodableValue>(ok), EncodableValue("v"));

    // An empty message travels as null.
    EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("E"), (Bytes{1, 7, 1, 'E', 0, 0}));
    auto err = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("BUSY", "busy", EncodableMap{{"n", std::int32_t{2}}}));
    const auto &e = std::get<ErrorEnvelope>(err);
    EXPECT_EQ(e.code, "BUSY");
    EXPECT_EQ(e.message, std::optional<std::string>("busy"));
    EXPECT_EQ(e.details, EncodableValue(EncodableMap{{"n", std::int32_t{2}}}));
    EXPECT_EQ(std::get<ErrorEnvelope>(StandardMethodCodec::decodeEnvelope(Bytes{1, 7, 1, 'E', 0, 0})).message,
              std::nullopt);
}

TEST(Codec, NestingIsBoundedAt256BothWays) {
    EXPECT_NO_THROW(dec(enc(nested(256))));
    EXPECT_THROW(enc(nested(257)), CodecError);
    // A hostile message far deeper than that, built by hand: refused, not a stack overflow.
    Bytes deep(100000, 12);
    // Alternating 12 and 1 opens 50,000 lists of one item each, far past the limit of 256.
    for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
    deep.push_back(0);
    EXPECT_THROW(dec(deep), CodecError);
    Bytes deepMaps;
    // Each triple opens a map with one entry and a null key, and the next triple is its value, so
    // the depth reaches 300.
    for (int i = 0; i < 300; ++i) deepMaps.insert(deepMaps.end(), {13, 1, 0});
    EXPECT_THROW(dec(deepMaps), CodecError);
}

TEST(Codec, EveryTruncationOfAValidMessageIsRefused) {
    EncodableMap map{{"up", std::int64_t{1} << 40},
                     {"rate", 0.25},
                     {"paths", EncodableList{EncodableMap{{"tag", "proxy"}, {"bytes", std::vector<std::int64_t>{1, 2}}}}},
                     {"f", std::vector<float>{1.0f}}};
    const Bytes full = enc(map);
    // Starts at 1 because an empty message is valid and decodes to null. The loops for calls and
    // envelopes start at 0, as those need at least one value.
    for (std::size_t n = 1; n < full.size(); ++n) {
        EXPECT_THROW(dec(Bytes(full.begin(), full.begin() + n)), CodecError) << "prefix " << n;
    }
    const Bytes call = StandardMethodCodec::encodeMethodCall({"start", map});
    for (std::size_t n = 0; n < call.size(); ++n) {
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(Bytes(call.begin(), call.begin() + n)), CodecError);
    }
    const Bytes envelope = StandardMethodCodec::encodeErrorEnvelope("CORE_ERROR", "failed", map);
    for (std::size_t n = 0; n < envelope.size(); ++n) {
        EXPECT_THROW(StandardMethodCodec::decodeEnvelope(Bytes(envelope.begin(), envelope.begin() + n)), CodecError);
    }
}

TEST(Codec, HostileAndMalformedInputIsRefused) {
    // Most of these declare more than the bytes that follow. The int64 list claims 0x1FFFFFFF
    // items, but after the six header bytes and two of padding there is room for one. The float32
    // list needs eight bytes from offset 4 and has five. In the alignment case a float64 type sits
    // at offset 2, so its data would start at offset 8 of a three-byte message.
    const std::vector<std::pair<const char *, Bytes>> cases = {
        {"string longer than the message", {7, 100, 'a', 'b'}},
        {"uint32 string length", {7, 255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"list of 4 billion items", {12, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"map count past the bytes", {13, 3, 0, 0, 0, 0}},
        {"int64 list past the bytes", {10, 255, 0xFF, 0xFF, 0xFF, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"float32 list count past the bytes", {14, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"alignment past the end", {12, 1, 6}},
        {"truncated uint16 size", {7, 254, 1}},
        {"legacy large int", {5, 1, '1'}},
        {"unknown type", {15}},
        {"unknown type 255", {255}},
        {"invalid UTF-8", {7, 2, 0xC3, 0x28}},
        {"overlong UTF-8", {7, 2, 0xC0, 0xAF}},
        {"UTF-16 surrogate", {7, 3, 0xED, 0xA0, 0x80}},
        {"trailing bytes", {0, 0}},
    };
    for (const auto &[what, bytes] : cases) EXPECT_THROW(dec(bytes), CodecError) << what;

    const std::vector<std::pair<const char *, Bytes>> calls = {
        {"name not a string", {3, 1, 0, 0, 0, 0}},
        {"no arguments", {7, 1, 'm'}},
        {"trailing bytes", {7, 1, 'm', 0, 0}},
    };
    for (const auto &[what, bytes] : calls) EXPECT_THROW(StandardMethodCodec::decodeMethodCall(bytes), CodecError) << what;

    const std::vector<std::pair<const char *, Bytes>> envelopes = {
        {"empty", {}},
        {"unknown kind", {2, 0}},
        {"code not a string", {1, 0, 0, 0}},
        {"message not a string", {1, 7, 1, 'E', 1, 0}},
        {"stack trace after details", {1, 7, 1, 'E', 0, 0, 0}},
        {"success with trailing bytes", {0, 0, 0}},
    };
    for (const auto &[what, bytes] : envelopes) EXPECT_THROW(StandardMethodCodec::decodeEnvelope(bytes), CodecError) << what;
}

TEST(Codec, EncoderRefusesWhatTheDecoderWould) {
    EXPECT_THROW(enc(std::string("\xFF")), CodecError);
    EXPECT_THROW(StandardMethodCodec::encodeMethodCall({"bad\xC3", {}}), CodecError);
    EXPECT_THROW(StandardMethodCodec::encodeErrorEnvelope("E", "\xED\xA0\x80"), CodecError);
}

TEST(Codec, DeclaredCountsReserveNoMoreThanTheMessageCanHold) {
    // 256 nested lists, each declaring as many items as the bytes after its header, over 64 KiB
    // of nulls: only the innermost list is whole.
    constexpr std::size_t kLevels = StandardMessageCodec::kMaxNesting, kHeader = 6, kNulls = 64 * 1024;
    Bytes message;
    for (std::size_t level = 0; level < kLevels; ++level) {
        // The count equals the bytes left after this header: 255 * 6 + 65536 = 67066 for the
        // outermost list and 65536 for the innermost. Each count therefore passes a check against
        // the remaining bytes, and only the total reserved over all levels shows the difference.
        // The four-byte size form is used at every level to keep the header at six bytes.
        const auto n = static_cast<std::uint32_t>((kLevels - level - 1) * kHeader + kNulls);
        message.insert(message.end(), {12, 255, std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                       std::uint8_t(n >> 24)});
    }
    message.resize(message.size() + kNulls, 0);

    gAllocatedBytes = 0;
    gCountAllocations = true;
    // The innermost list uses up all the nulls, so the list around it runs out of bytes and the
    // decode fails. The limit below allows 4 * 67072 items' worth of memory, about 268,000; a
    // reservation at each level would come to some 17 million.
    EXPECT_THROW(dec(message), CodecError);
    gCountAllocations = false;
    // The items that exist (the nulls, grown into place) plus one message's worth reserved; a
    // reservation per level would be 256 times that.
    EXPECT_LT(gAllocatedBytes.load(), 4 * message.size() * sizeof(EncodableValue));
}

TEST(Codec, ArgumentsMayTakeIllFormedUtf8AsReplacementCharacters) {
    // Each maximal ill-formed subpart is one U+FFFD; well-formed text around it is kept.
    const std::string fffd = "\xEF\xBF\xBD";
    // A subpart lasts as long as the bytes could still begin a valid character. F0 9F 98 could, so
    // the three become one replacement; A0 cannot follow ED, so each of those bytes is replaced
    // separately.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\xC3(b", "a" + fffd + "(b"},
        {"\xC0\xAF", fffd + fffd},                       // overlong lead bytes are never valid
        {"\xED\xA0\x80", fffd + fffd + fffd},          // a surrogate: ED then two stray bytes
        {"\xE2\x82", fffd},                             // truncated at the end
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xF0\x9F\x98x", fffd + "x"},                 // three of four bytes
        {"\xFF\xE2\x82\xAC", fffd + "\xE2\x82\xAC"},   // then a whole euro sign
    };
    for (const auto &[input, expected] : cases) {
        // The encoder refuses ill-formed text, so a valid call is built and its argument swapped.
        // Removing the length and "@" leaves the string's type byte in place, and the inputs are
        // short enough for a one-byte length.
        Bytes call = StandardMethodCodec::encodeMethodCall({"m", std::string("@")});
        call.pop_back();
        call.pop_back();  // the string's length and "@"
        call.push_back(static_cast<std::uint8_t>(input.size()));
        call.insert(call.end(), input.begin(), input.end());
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(call), CodecError);
        // The callback receives the decoded method name and chooses how the arguments are read.
        // Without a callback, as just above, ill-formed text is refused.
        const MethodCall decoded = StandardMethodCodec::decodeMethodCall(call, [](const std::string &method) {
            return method == "m" ? InvalidUtf8::Replace : InvalidUtf8::Refuse;
        });
        EXPECT_EQ(decoded.arguments, EncodableValue(expected)) << expected;
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(call, [](const std::string &) { return InvalidUtf8::Refuse; }),
                     CodecError);
    }
    // The method name itself stays strict.
    Bytes badName{7, 2, 0xC3, 0x28, 0};
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(badName, [](const std::string &) { return InvalidUtf8::Replace; }),
                 CodecError);
}

TEST(Codec, EmptyMessageIsNull) { EXPECT_TRUE(dec({}).isNull()); }
