/*
 * Pins down the plug-in's JSON handling: what the reader accepts, which message it fails with, and
 * the exact bytes the writer produces. Tables of input go through parseJson and are compared by
 * failure message, so rewording a message breaks these tests. Writer output is compared as whole
 * strings, for long texts against a separate escaper kept in the test. Objects hold their keys in
 * byte order, so text that is already sorted and compact comes back unchanged after reading and
 * writing, and the threading and round-trip tests depend on that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core_plugin/json_value.h"

using qorv::plugin::JsonValue;
using qorv::plugin::parseJson;
using qorv::plugin::writeJson;

namespace {

// The message of the failure, or "ok".
std::string outcome(const std::string &text) {
    // The parsed value is dropped. Catching std::exception covers runtime_error and out_of_range
    // alike, so a test that cares about the type has to check it separately.
    try {
        parseJson(text);
        return "ok";
    } catch (const std::exception &e) {
        return e.what();
    }
}

// nested(2, "1") gives [[1]]. With an empty inner text the innermost array is empty, which makes
// the document one level shallower.
std::string nested(int depth, const std::string &inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The array counts as a value beside its items: numbers(3) gives [1,1,1], which is 4 values. So
// numbers(199999) lands exactly on the limit of 200,000 and numbers(200000) is one over.
std::string numbers(std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += i ? ",1" : "1";
    return s + "]";
}

struct Case {
    std::string input;
    std::string expected;  // "ok" or the failure message
};

// Uses EXPECT, so one wrong row does not hide the rows after it, and prints the input because the
// line number is the same for each row.
void expectCases(const std::vector<Case> &cases) {
    for (const auto &c : cases) EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
}

}  // namespace

TEST(JsonReader, SizeDepthAndCountLimits) {
    // The deepest value may be the 65th, counting the outermost: 64 brackets around a number pass,
    // as do 65 brackets around nothing. One more level in either form is refused.
    expectCases({
        {" \t\r\n{} \n", "ok"},
        {"", "frame size"},
        {"   ", "empty JSON"},
        {"{} x", "trailing JSON"},
        {nested(64, "1"), "ok"},
        {nested(65, "1"), "JSON complexity"},
        {nested(65, ""), "ok"},
        {nested(66, ""), "JSON complexity"},
        {numbers(199999), "ok"},
        {numbers(200000), "JSON complexity"},
    });
    // Keys do not count, containers do: 100,000 members and the object are 100,001 values.
    std::string keys = "{";
    // If keys counted too, this document would come to 200,001 values and be refused.
    for (int i = 0; i < 100000; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[]";
    EXPECT_EQ(outcome(keys + "}"), "ok");

    // Exactly 4 MiB is read; one byte more is refused before any parsing.
    std::string big = "\"" + std::string(qorv::plugin::kMaxJsonBytes - 2, 'a') + "\"";
    // The two quotes make up for the 2 taken off, so the text is exactly kMaxJsonBytes long. The
    // extra byte in the next check is a space, which is legal after a document, so the refusal can
    // come just from the size.
    EXPECT_EQ(outcome(big), "ok");
    EXPECT_EQ(outcome(big + " "), "frame size");
}

TEST(JsonReader, SyntaxErrors) {
    // Text that starts no other kind of value is tried as a number, which is why [1,] and 'a'
    // report "invalid number". In 01 the number ends after the zero, and the 1 is trailing text.
    // Exponents that overflow or underflow a double are refused, not rounded to infinity or zero.
    // 9223372036854775808 is one above the largest 64-bit integer, and it fails instead of turning
    // into a real.
    expectCases({
        {"[1,]", "invalid number"},
        {"[1 2]", "invalid separator"},
        {"{\"a\" 1}", "missing colon"},
        {"{\"a\"", "truncated JSON"},
        {"[1", "truncated JSON"},
        {"[", "empty JSON"},
        {"{", "truncated JSON"},
        {"{1:2}", "expected string"},
        {"{\"a\":1,}", "expected string"},
        {"{\"a\":1,\"a\":2}", "duplicate key"},
        {"{\"a\":1 \"b\":2}", "invalid separator"},
        {"nullx", "trailing JSON"},
        {"[truex]", "invalid separator"},
        {"tru", "invalid number"},
        {"'a'", "invalid number"},
        {"1.", "invalid number"},
        {".5", "invalid number"},
        {"-", "invalid number"},
        {"01", "trailing JSON"},
        {"+1", "invalid number"},
        {"1e", "invalid exponent"},
        {"1e+", "invalid exponent"},
        {"1E-x", "invalid exponent"},
        {"1e400", "invalid float"},
        {"-1e400", "invalid float"},
        {"1e-400", "invalid float"},
        {"9223372036854775808", "stoll argument out of range"},
        {"-9223372036854775809", "stoll argument out of range"},
    });
    // outcome() hides the exception's type, so the type is pinned here.
    EXPECT_THROW(parseJson("9223372036854775808"), std::out_of_range);
}

TEST(JsonReader, Values) {
    // A decimal point or an exponent makes a number real, so 2.0 and 1E2 are reals while -0 is the
    // integer 0.
    const JsonValue v = parseJson(R"( {"b":[true,false,null],"a":-0,"r":2.0,"t":"x","n":-9223372036854775808,
        "sub":4.9406564584124654e-324,"e":1E2} )");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["b"], JsonValue::array({true, false, nullptr}));
    ASSERT_TRUE(v["a"].isInt());
    EXPECT_EQ(*v["a"].asInt(), 0);
    ASSERT_TRUE(v["r"].isReal());
    EXPECT_EQ(*v["r"].asReal(), 2.0);
    // The magnitude 2^63 fits in 64 bits just with the minus sign, so the sign has to be part of
    // the conversion.
    EXPECT_EQ(*v["n"].asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*v["sub"].asReal(), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(*v["e"].asReal(), 100.0);
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v["t"]["x"].isNull());  // lookup in a non-object
    // Writing loses the difference between real and integer: 2.0 goes out as 2, which would be
    // read back as an integer.
    EXPECT_EQ(writeJson(v["r"]), "2");
    // Members come out in byte order, whatever the input order.
    EXPECT_EQ(writeJson(parseJson(R"({"b":1,"a":2,"\u00e9":3,"B":4})")), "{\"B\":4,\"a\":2,\"b\":1,\"\xc3\xa9\":3}");
}

TEST(JsonReader, TextsAndUnicode) {
    struct TextCase {
        std::string input;
        std::string expected;  // the bytes read, or the failure message after "!"
    };
    // A surrogate pair joins into one code point: d83d gives 0x3D times 0x400, de00 adds 0x200,
    // and with 0x10000 that is U+1F600, or F0 9F 98 80. Raw bytes are checked by the same ranges:
    // F4 8F BF BF is U+10FFFF and passes, F4 90 80 80 would be U+110000 and fails, and ED A0 80 is
    // an encoded surrogate. Lead bytes C0 and C1 are refused at once, while E0 80 80 is decoded
    // and found overlong.
    const std::vector<TextCase> cases = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F"},
        {"\"\xF4\x8F\xBF\xBF\"", "\xF4\x8F\xBF\xBF"},
        {R"("\ud83d")", "!missing surrogate"},
        {R"("\ud83dx")", "!missing surrogate"},
        {R"("\ud83d\n")", "!missing surrogate"},
        {R"("\ud83d\u0041")", "!bad surrogate"},
        {R"("\ude00")", "!invalid Unicode"},
        {R"("\u12G4")", "!invalid escape"},
        {R"("\u12")", "!invalid escape"},
        {R"("\x")", "!bad escape"},
        {"\"a\tb\"", "!control byte"},
        {"\"\x01\"", "!control byte"},
        {"\"abc", "!truncated JSON"},
        {"\"\\", "!truncated JSON"},
        {"\"\\u12", "!truncated JSON"},
        {"\"\xC0\x80\"", "!invalid UTF8"},
        {"\"\xC1\xBF\"", "!invalid UTF8"},
        {"\"\x80\"", "!invalid UTF8"},
        {"\"\xF5\x80\x80\x80\"", "!invalid UTF8"},
        {"\"\xFF\"", "!invalid UTF8"},
        {"\"\xC3\x28\"", "!invalid UTF8"},
        {"\"\xE0\x80\x80\"", "!overlong UTF8"},
        {"\"\xF0\x80\x80\x80\"", "!overlong UTF8"},
        {"\"\xED\xA0\x80\"", "!invalid Unicode"},
        {"\"\xF4\x90\x80\x80\"", "!invalid Unicode"},
        {"\"\xE2\x82", "!truncated JSON"},
        {"\"\xF0\x9F\x98", "!truncated JSON"},
    };
    for (const auto &c : cases) {
        std::string got;
        try {
            // A document that parses to something other than a text yields "not a text", so
            // asText() is not dereferenced for it. The "!" keeps a failure message apart from a
            // text with the same words.
            const JsonValue v = parseJson(c.input);
            got = v.isText() ? *v.asText() : "not a text";
        } catch (const std::exception &e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.expected) << "input: " << c.input;
    }
}

TEST(JsonReader, DuplicateKeysWhereverTheyFall) {
    // Whether the repeat counts depends on its value being complete. In
    // {"b":1,"a":2,"b":3,"c":[1,]} the second b has been read when c fails, so the duplicate is
    // reported. In {"b":1,"a":2,"b":[1,]} the second b's own value is broken, and that error wins.
    expectCases({
        {R"({"a":1,"b":2,"a":3})", "duplicate key"},
        {R"({"b":1,"a":2,"b":3})", "duplicate key"},
        {R"({"a":1,"b":2,"c":3,"b":4})", "duplicate key"},
        {R"({"c":1,"b":2,"a":3,"b":4})", "duplicate key"},
        {R"({"a":1,"a":1})", "duplicate key"},
        {R"({"":1,"":2})", "duplicate key"},
        // The repeated key's value is read first: its own error is the one reported.
        {R"({"a":1,"a":[1,]})", "invalid number"},
        {"{\"a\":1,\"a\":\"\x01\"}", "control byte"},
        {R"({"a":1,"a":{"b":1,"b":2}})", "duplicate key"},
        {R"({"a":1,"b":{"a":1},"c":[{"a":1}]})", "ok"},
        // Keys out of order are checked at the object's end, yet a repeat is still the error
        // reported wherever the text goes wrong after it, and only then.
        {R"({"b":1,"a":2,"b":3,x})", "duplicate key"},
        {R"({"b":1,"a":2,"b":3,"c":[1,]})", "duplicate key"},
        {R"({"b":1,"a":2,"b":3,"c":99999999999999999999})", "duplicate key"},
        {R"({"b":1,"a":2,"b":3)", "duplicate key"},
        {R"({"b":1,"a":2,"b":3} x)", "duplicate key"},
        {R"({"b":1,"a":2,"b":[1,]})", "invalid number"},
        {R"({"b":1,"a":2,"c":3,"d":[1,]})", "invalid number"},
        {R"({"b":1,"a":2,"c":99999999999999999999})", "stoll argument out of range"},
        {R"({"b":1,"a":2,"c":{"y":1,"x":1,"y":2}})", "duplicate key"},
        {R"([{"y":1,"x":1,"y":2},{"a":1,"a":2}])", "duplicate key"},
        {R"({"y":{"b":1,"a":1,"c":[}]},"x":1,"y":2})", "invalid number"},
    });
    // Numbered keys (in runs, as they come) ascending, descending and shuffled: every member read,
    // the same object each time, a repeat found at any place.
    std::vector<int> order(3000);
    for (int i = 0; i < 3000; ++i) order[i] = i;
    // The keys 0 and 1 give {"k0":0,"k1":1}. A length above 1 means that a member already follows
    // the brace, so a comma is needed.
    auto objectOf = [](const std::vector<int> &keys) {
        std::string s = "{";
        for (const int k : keys) s += (s.size() > 1 ? ",\"k" : "\"k") + std::to_string(k) + "\":" + std::to_string(k);
        return s + "}";
    };
    const JsonValue ascending = parseJson(objectOf(order));
    ASSERT_EQ(ascending.asObject()->size(), 3000u);
    // Rising numbers are not rising bytes: "k10" sorts before "k9". The samples sit where the
    // digit count changes, where a wrong order would break the lookup.
    for (const int k : {0, 9, 10, 999, 1000, 2999}) EXPECT_EQ(*ascending["k" + std::to_string(k)].asInt(), k);
    std::vector<int> descending(order.rbegin(), order.rend());
    EXPECT_EQ(parseJson(objectOf(descending)), ascending);
    std::vector<int> shuffled = order;
    // A fixed shuffle, so a failure can be repeated. The partner index lies between 0 and i, and
    // swapping keeps each key exactly once. For i = 2999 it is 1081.
    for (std::size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[(i * 7919) % (i + 1)]);
    EXPECT_EQ(parseJson(objectOf(shuffled)), ascending);
    for (const int repeat : {0, 1, 1500, 2999}) {
        std::vector<int> keys = order;
        keys.push_back(repeat);
        EXPECT_EQ(outcome(objectOf(keys)), "duplicate key") << repeat;
        keys.pop_back();
        // Places the repeat inside the run instead of at its end: 0 goes right behind its
        // original, while 1500 goes to index 751, far ahead of it. The pop_back before this
        // removes the copy at the end, so there is again a single repeat.
        keys.insert(keys.begin() + repeat / 2 + 1, repeat);
        EXPECT_EQ(outcome(objectOf(keys)), "duplicate key") << repeat;
    }
}

// The reader keeps its working stacks between documents. Replies are read on many threads at once
// and on threads that end after one reply (a server thread per connection): every thread must get
// stacks of its own, left clean by a document that failed half way, and a thread that ends must
// leave nothing behind that the next one trips over.
TEST(JsonReader, ReadsOnThreadsAtOnceAndOnThreadsThatEnd) {
    // Written compactly with keys in byte order, so the writer must return the very same text. For
    // t = 2 and i = 5 the number is 2005; rounds stay below 1000, so no two threads share a number
    // and data from another thread's document would show.
    auto document = [](int t, int i) {
        const std::string n = std::to_string(t * 1000 + i);
        return "{\"a\":[" + n + ",{\"k\":\"v" + n + "\",\"l\":[1,2,3]},[[],[" + n + "]]],\"b\":{\"c\":" + n +
               ",\"d\":[\"x\",\"y\"]},\"e\":\"" + std::string(std::size_t(i % 40), 'e') + "\"}";
    };
    auto readOnThread = [&](int t, int rounds, std::vector<std::string> &wrong) {
        for (int i = 0; i < rounds; ++i) {
            const std::string doc = document(t, i);
            // Breaks off inside nested containers, with items and members still open.
            if (outcome(doc.substr(0, doc.size() / 2 + 3) + ",]") == "ok") wrong.push_back("truncated read");
            // Reads the whole document on the thread that has just failed on half of it, so items
            // left over from the failure would appear in the output.
            const std::string back = writeJson(parseJson(doc));
            if (back != doc) wrong.push_back(back);
        }
    };
    std::vector<std::string> wrong;
    // Each thread is joined before the next one starts, so they can share one result vector, and
    // each new thread follows one that has ended.
    for (int t = 0; t < 16; ++t) std::thread(readOnThread, t, 3, std::ref(wrong)).join();
    EXPECT_EQ(wrong, std::vector<std::string>());

    // One result vector per thread avoids a lock. The outer vector has its full size before the
    // threads start, so the references handed to them stay valid.
    std::vector<std::vector<std::string>> wrongPerThread(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(readOnThread, t, 400, std::ref(wrongPerThread[std::size_t(t)]));
    for (auto &thread : threads) thread.join();
    for (const auto &w : wrongPerThread) EXPECT_EQ(w, std::vector<std::string>());
}

TEST(JsonWriter, LongTextsAndOutputs) {
    // The escapes written one byte at a time, to compare with.
    auto quoted = [](const std::string &s) {
        std::string out = "\"";
        for (const char ch : s) {
            // Where char is signed, bytes from 0x80 up are negative and would count as control
            // characters without this cast.
            const auto c = static_cast<unsigned char>(ch);
            char esc[8];
            if (c < 0x20) {
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else {
                out += ch;
            }
        }
        return out + "\"";
    };
    // Around the length where the writer stops reserving room for the worst case, and far past
    // it: only escapes, none, and a mix.
    for (const std::size_t n : {4095u, 4096u, 4097u, 70000u}) {
        std::string mixed(n, 'x');
        // Each third byte is replaced. Since i grows by 3, i % 5 runs through 0, 3, 1, 4, 2, so
        // the five special bytes take turns.
        for (std::size_t i = 0; i < n; i += 3) mixed[i] = "\x01\"\\\x1f\n"[i % 5];
        // The text of control bytes is the worst case, as each byte grows to six: 4096 bytes
        // become 24,576 plus the two quotes.
        for (const std::string &text : {std::string(n, '\x02'), std::string(n, 'y'), mixed}) {
            EXPECT_EQ(writeJson(JsonValue(text)), quoted(text)) << n;
            EXPECT_EQ(writeJson(JsonValue::object({{text, text}})), "{" + quoted(text) + ":" + quoted(text) + "}") << n;
        }
    }
    // Many small pieces, well past a first buffer's worth.
    JsonValue::Array items;
    std::string expected = "[";
    for (int i = 0; i < 5000; ++i) {
        // Alternates integers with small arrays, starting with an array at 0. The expected text is
        // built in the same loop, so the two must be changed together.
        items.push_back(i % 2 ? JsonValue(-i) : JsonValue::array({0.5, "\"", nullptr}));
        expected += (i ? "," : "") + (i % 2 ? std::to_string(-i) : std::string("[0.5,\"\\\"\",null]"));
    }
    EXPECT_EQ(writeJson(JsonValue(std::move(items))), expected + "]");
}

TEST(JsonWriter, NumbersTextsAndOrder) {
    struct WriteCase {
        JsonValue value;
        std::string expected;
    };
    const std::vector<WriteCase> cases = {
        {0.1, "0.10000000000000001"},
        {1.5, "1.5"},
        {100.0, "100"},
        {1e21, "1e+21"},
        {1e-5, "1.0000000000000001e-05"},
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {-2.5, "-2.5"},
        {JsonValue(std::int64_t(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {JsonValue(7), "7"},
        {JsonValue(), "null"},
        {JsonValue(true), "true"},
        {JsonValue("a\tb"), "\"a\\u0009b\""},
        {JsonValue(std::string("\x00\x1f\n", 3)), "\"\\u0000\\u001f\\u000a\""},
        {JsonValue("q\"b\\s/"), "\"q\\\"b\\\\s/\""},
        {JsonValue("\x7F\xC3\xA9\xF0\x9F\x98\x80"), "\"\x7F\xC3\xA9\xF0\x9F\x98\x80\""},
        {JsonValue::object({{"b", 1}, {"a", 2}}), "{\"a\":2,\"b\":1}"},
        {JsonValue::array({JsonValue::object(), JsonValue::array(), ""}), "[{},[],\"\"]"},
    };
    for (const auto &c : cases) EXPECT_EQ(writeJson(c.value), c.expected);

    // The bad number follows a good one inside an array, so the failure comes in the middle of
    // writing. It must throw, since JSON has no notation for these values.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        try {
            writeJson(JsonValue::array({1, bad}));
            ADD_FAILURE() << "non-finite written";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "nonfinite JSON");
        }
    }
}

TEST(JsonWriter, RoundTripsWhatItReads) {
    // This text is already in the writer's own form: sorted keys, no spaces, reals with the digits
    // the writer picks. A real such as 2.0 would not survive, as it is written as 2.
    const std::string text =
        "{\"a\":[1,-2,0.5,1.0000000000000001e+300,4.9406564584124654e-324,\"\\u0001\\\"\xE2\x82\xAC\"],\"b\":{\"c\":null,\"d\":false}}";
    EXPECT_EQ(writeJson(parseJson(text)), text);
}

TEST(JsonValueType, BuiltObjectsKeepByteOrderAndTheirRuleForRepeats) {
    // A list in the source keeps the first of a repeated key; members from elsewhere the last.
    EXPECT_EQ(writeJson(JsonValue::object({{"b", 1}, {"a", 2}, {"b", 3}})), R"({"a":2,"b":1})");
    std::vector<JsonValue::Object::value_type> members;
    // Each value is the number of members before it, so b is first 0 and later 3. The expected
    // "b":3 shows that the later one won.
    for (const char *key : {"b", "\xC3\xA9", "a", "b", "B"}) members.emplace_back(key, JsonValue(int(members.size())));
    const JsonValue fromMembers(JsonValue::Object::fromMembers(std::move(members)));
    EXPECT_EQ(writeJson(fromMembers), "{\"B\":4,\"a\":2,\"b\":3,\"\xC3\xA9\":1}");
    JsonValue v = fromMembers;
    v.set("aa", true);
    v.set("", false);
    EXPECT_EQ(writeJson(v), "{\"\":false,\"B\":4,\"a\":2,\"aa\":true,\"b\":3,\"\xC3\xA9\":1}");
    // "ab" would sort between "aa" and "b", so a search that returned the nearest key instead of
    // an exact match would fail here.
    EXPECT_EQ(v.find("ab"), nullptr);
    EXPECT_EQ(*v["aa"].asBool(), true);
}

TEST(JsonValueType, SetReplacesAndKeepsOrder) {
    JsonValue v;
    // Setting a member on a null value turns it into an object.
    v.set("z", 1);
    v.set("a", "x");
    v.set("z", 2);
    EXPECT_EQ(writeJson(v), "{\"a\":\"x\",\"z\":2}");
    JsonValue copy = v;
    copy.set("a", nullptr);
    EXPECT_EQ(writeJson(v), "{\"a\":\"x\",\"z\":2}");  // deep copy
    // operator[] gives null for an absent key as well, so contains() is needed to show that
    // setting null keeps the member instead of removing it.
    EXPECT_TRUE(copy.contains("a"));
    EXPECT_TRUE(copy["a"].isNull());
}
