// The sealed store's own object reader against the general parser: every piece of a text (escapes,
// UTF-8, the faults the reader must refuse) at every place across the reader's words and blocks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/platform/sealed_file_store_object.h"
#include "base/json.h"

namespace qorv {
namespace {

// What the store must get: the general parser's object when it is a flat object of texts (no
// name repeats in these inputs), none otherwise.
std::optional<Json> generalReading(const std::string &text) {
    try {
        Json parsed = parseJson(text);
        if (!parsed.is_object()) return std::nullopt;
        for (const auto &value : parsed)
            if (!value.is_string()) return std::nullopt;
        return parsed;
    } catch (const JsonParseError &) {
        return std::nullopt;
    }
}

std::optional<Json> ownReading(const std::string &text) {
    // Exactly the room the reader may use, so that a sanitizer build sees a write past it.
    auto scratch = std::make_unique<char[]>(text.size());
    return readSealedObject(text, scratch.get(), text.size());
}

TEST(SealedObjectReader, ReadsWhatTheGeneralParserReadsWhereverAPieceFalls) {
    const char *const pieces[] = {
        "\\\"", "\\\\", "\\/", "\\b\\f\\n\\r\\t", "\\u00e9", "\\u20AC", "\\ud83d\\ude00", "\\u0000",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x7f", "\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"",
        // refused by both
        "\xff", "\xc3", "\xc3z", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\t", "\x1f",
        "\\x", "\\u12", "\\u12g4", "\\udc00", "\\ud800", "\\ud800\\u0041", "\\", "\"",
    };
    int accepted = 0;
    for (const char *piece : pieces) {
        for (std::size_t before = 0; before <= 90; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 15, 70, 90}) {
                const std::string value = std::string(before, 'a') + piece + std::string(after, 'z');
                for (const std::string &text : {"{\"n\":\"" + value + "\",\"m\":\"x\"}", "{\"" + value + "\":\"v\"}",
                                                "{\"n\":\"" + value + "\"}"}) {
                    SCOPED_TRACE(text);
                    const auto expected = generalReading(text);
                    ASSERT_EQ(ownReading(text), expected);
                    accepted += expected.has_value();
                }
            }
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST(SealedObjectReader, ReadsBackWhatTheStoreWritesAndRefusesARepeatedName) {
    Json object = Json::object();
    std::string profile;
    for (int i = 0; profile.size() < 300'000; ++i)
        profile += "{\"tag\":\"node-" + std::to_string(i) + "\",\"name\":\"\xc3\xa9\xe2\x82\xac\",\"x\":\"a\\\\b/\"},";
    object["profile"] = profile;
    object["link"] = "https://sub.example/api/v1/sub/AbCd";
    object[""] = "";
    const std::string text = dumpJson(object);
    EXPECT_EQ(ownReading(text), object);
    EXPECT_EQ(ownReading("{\"a\":\"1\",\"a\":\"2\"}"), std::nullopt);
    // Too little room is a refusal, not a write past it.
    char scratch[4];
    EXPECT_EQ(readSealedObject("{\"a\":\"1\"}", scratch, sizeof scratch), std::nullopt);
}

}  // namespace
}  // namespace qorv
