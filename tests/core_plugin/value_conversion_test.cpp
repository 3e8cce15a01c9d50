/*
 * Checks the conversion between the application's channel values and JSON in both directions, by
 * comparing the written JSON text or the rebuilt value. Values that JSON cannot hold are checked
 * by the message of the exception. JSON survives the trip to channel values and back unchanged,
 * but the opposite trip is not exact: a 32-bit integer comes back as a 64-bit one.
 */
#include <gtest/gtest.h>

#include "core_plugin/value_conversion.h"

using qorv::engine::EncodableList;
using qorv::engine::EncodableMap;
using qorv::engine::EncodableValue;
using qorv::plugin::JsonValue;
using qorv::plugin::toEncodableValue;
using qorv::plugin::toJsonValue;
using qorv::plugin::writeJson;

namespace {

// Returns the text "ok" when nothing is thrown, so a value accepted against expectation shows up
// as a plain mismatch.
std::string failure(const EncodableValue &v) {
    try {
        toJsonValue(v);
        return "ok";
    } catch (const std::exception &e) {
        return e.what();
    }
}

}  // namespace

TEST(ValueConversion, ChannelValuesToJson) {
    // 1 shifted by 40 is 1099511627776, beyond 32 bits, so a narrowing on the way would show in
    // the text.
    const EncodableValue args(EncodableMap{
        {"config", "{}"},
        {"n32", std::int32_t(5)},
        {"n64", std::int64_t(1) << 40},
        {"r", 0.5},
        {"flag", true},
        {"none", EncodableValue()},
        {"list", EncodableList{std::int32_t(1), "a", EncodableMap{}}},
    });
    const JsonValue j = toJsonValue(args);
    EXPECT_EQ(writeJson(j),
              R"({"config":"{}","flag":true,"list":[1,"a",{}],"n32":5,"n64":1099511627776,"none":null,"r":0.5})");
    ASSERT_TRUE(j["n32"].isInt());  // widened
    EXPECT_TRUE(toJsonValue(EncodableValue()).isNull());
    EXPECT_EQ(toJsonValue(EncodableValue(std::int32_t(5))), JsonValue(5));
}

TEST(ValueConversion, RefusesWhatJsonCannotHold) {
    EXPECT_EQ(failure(EncodableValue(EncodableMap{{std::int32_t(1), "x"}})), "non-string key");
    // The null key sits in a map inside a list, so the key check has to reach nested values.
    EXPECT_EQ(failure(EncodableValue(EncodableList{EncodableMap{{EncodableValue(), "x"}}})), "non-string key");
    EXPECT_EQ(failure(EncodableValue(std::vector<std::uint8_t>{1, 2})), "unsupported arguments");
    EXPECT_EQ(failure(EncodableValue(std::vector<std::int32_t>{1})), "unsupported arguments");
    EXPECT_EQ(failure(EncodableValue(std::vector<std::int64_t>{1})), "unsupported arguments");
    EXPECT_EQ(failure(EncodableValue(std::vector<double>{1})), "unsupported arguments");
    EXPECT_EQ(failure(EncodableValue(std::vector<float>{1})), "unsupported arguments");
    // Even an empty byte list is refused: the type decides, not the content.
    EXPECT_EQ(failure(EncodableValue(EncodableMap{{"a", EncodableList{std::vector<std::uint8_t>{}}}})),
              "unsupported arguments");
}

TEST(ValueConversion, JsonToChannelValues) {
    const JsonValue j = qorv::plugin::parseJson(R"({"z":1,"a":[true,null,1.5,"t"],"m":{}})");
    const EncodableValue v = toEncodableValue(j);
    const auto *map = v.getIf<EncodableMap>();
    ASSERT_NE(map, nullptr);
    // Key order, and small integers as 64-bit integers.
    std::vector<std::string> keys;
    for (const auto &[k, _] : *map) keys.push_back(*k.getIf<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_EQ(*map->find(std::string("z")), EncodableValue(std::int64_t(1)));
    EXPECT_EQ(*map->find(std::string("a")), EncodableValue(EncodableList{true, EncodableValue(), 1.5, "t"}));
    EXPECT_EQ(*map->find(std::string("m")), EncodableValue(EncodableMap{}));
    EXPECT_TRUE(toEncodableValue(JsonValue()).isNull());
    // And back again unchanged.
    EXPECT_EQ(toJsonValue(v), j);
}
