// The application's JSON object against nlohmann::ordered_json, the type it replaced: the same
// operations on both must leave the same members in the same order and write the same bytes,
// below and above the size where the object starts keeping its index.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json.h"

namespace qorv {
namespace {

using Reference = nlohmann::ordered_json;

// `count` members named k0..k<count-1>, each holding its number.
std::string objectText(int count, const std::string &extra = {}) {
    std::string s = "{";
    for (int i = 0; i < count; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    if (!extra.empty()) s += (count ? "," : "") + extra;
    return s + "}";
}

TEST(JsonObject, ParsesAndWritesLikeOrderedJson) {
    const std::string texts[] = {
        "{}",
        R"({"b":1,"a":2,"c":{"z":1,"y":[1,{"x":2,"w":3}]}})",
        // A later duplicate replaces the value in the first one's place.
        R"({"a":1,"b":2,"a":3})",
        objectText(11, R"("k3":"again")"),
        objectText(12, R"("k0":"again","k11":null)"),
        objectText(40, R"("k39":{"k1":1,"k1":2},"k7":[])"),
        objectText(3000, R"("k2999":"last","k0":"first")"),
        R"({"":1,"\u0000":2,"é":3,"\u00e9":4})",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const Json ours = parseJson(text);
        const Reference reference = Reference::parse(text);
        EXPECT_EQ(dumpJson(ours), reference.dump());
        EXPECT_EQ(ours.size(), reference.size());
    }
}

// One step applied to both; the state is compared after every step.
struct Step {
    const char *name;
    std::function<void(Json &)> ours;
    std::function<void(Reference &)> reference;
};

template <typename F>
Step both(const char *name, F f) {
    return {name, [f](Json &j) { f(j); }, [f](Reference &j) { f(j); }};
}

TEST(JsonObject, EditsLikeOrderedJson) {
    const Step steps[] = {
        both("set new", [](auto &j) { j["new"] = 1; }),
        both("set present keeps place", [](auto &j) { j["k1"] = "one"; }),
        both("emplace present is refused", [](auto &j) { EXPECT_FALSE(j.emplace("k2", 5).second); }),
        both("emplace new", [](auto &j) { EXPECT_TRUE(j.emplace("e", 5).second); }),
        both("erase by key", [](auto &j) { EXPECT_EQ(j.erase("k0"), 1u); }),
        both("erase missing", [](auto &j) { EXPECT_EQ(j.erase("nothing"), 0u); }),
        both("erase by position", [](auto &j) { j.erase(j.find("k5")); }),
        both("re-add erased goes last", [](auto &j) { j["k0"] = 0; }),
        both("update from object", [](auto &j) {
            auto patch = std::decay_t<decltype(j)>::parse(R"({"k3":"patched","added":true})");
            j.update(patch);
        }),
        both("insert range", [](auto &j) {
            const auto from = std::decay_t<decltype(j)>::parse(R"({"k4":"kept?","r1":1,"r2":2})");
            j.insert(from.begin(), from.end());
        }),
        both("nested object", [](auto &j) { j["nested"]["a"]["b"] = 1; }),
        both("copy and change the copy", [](auto &j) {
            auto copy = j;
            copy["k6"] = "copy only";
            copy.erase("k7");
            EXPECT_NE(copy, j);
        }),
        both("initializer list", [](auto &j) { j["init"] = {{"z", 1}, {"a", 2}, {"z", 3}}; }),
    };
    for (const int size : {8, 11, 12, 13, 30, 500}) {  // k0..k7 are present
        SCOPED_TRACE("members " + std::to_string(size));
        Json ours = parseJson(objectText(size));
        Reference reference = Reference::parse(objectText(size));
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            step.ours(ours);
            step.reference(reference);
            ASSERT_EQ(dumpJson(ours), reference.dump());
            // Every member is found where the reference has it, and a missing one is not.
            for (const auto &[key, value] : reference.items()) {
                ASSERT_TRUE(ours.contains(key)) << key;
                EXPECT_EQ(dumpJson(ours.at(key)), value.dump()) << key;
            }
            EXPECT_FALSE(ours.contains("missing"));
            EXPECT_EQ(ours.find("missing"), ours.end());
            EXPECT_THROW(static_cast<void>(ours.at("missing")), nlohmann::json::out_of_range);
        }
    }
}

TEST(JsonObject, EqualityFollowsOrder) {
    EXPECT_EQ(parseJson(objectText(20)), parseJson(objectText(20)));
    EXPECT_NE(parseJson(R"({"a":1,"b":2})"), parseJson(R"({"b":2,"a":1})"));
    Json grown = parseJson(objectText(19));
    grown["k19"] = 19;
    EXPECT_EQ(grown, parseJson(objectText(20)));
}

}  // namespace
}  // namespace qorv
