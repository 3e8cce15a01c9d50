/*
 * Checks the small text and byte helpers for hashing, random ids, JSON and log redaction against
 * fixed inputs. The cases concentrate on the edges: alphabets, padding, number types, nesting
 * depth and what a log line may reveal.
 */
#include <gtest/gtest.h>

#include <QString>

#include "base/base64url.h"
#include "base/digest.h"
#include "base/json.h"
#include "base/log.h"
#include "base/random.h"

using namespace qorv;

TEST(Digest, Sha256HexIsLowercaseOverUtf8) {
    // The well-known SHA-256 test vector for "abc". Feeding it in two pieces below must give the
    // same digest.
    EXPECT_EQ(sha256Hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(QString::fromUtf8("é")), sha256Hex(std::string_view("\xc3\xa9")));
    Sha256 s;
    s.update("a");
    s.update("bc");
    EXPECT_EQ(s.finalHex(), sha256Hex(std::string_view("abc")));
}

TEST(Random, HexAndBase64Url) {
    const auto hex = secureRandomHex(16);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto id = base64UrlNoPad(secureRandomBytes(8));
    // 8 bytes are 64 bits; at 6 bits a character that takes 11 characters, with the padding sign
    // left off.
    EXPECT_EQ(id.size(), 11u);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(decodeBase64UrlNoPad(base64UrlNoPad("\xff\xfe\x01")), std::string("\xff\xfe\x01"));
    // "+" belongs to the standard base64 alphabet, not the URL one, and padding is refused as
    // well.
    EXPECT_FALSE(decodeBase64UrlNoPad("ab+c").has_value());
    EXPECT_FALSE(decodeBase64UrlNoPad("abc=").has_value());
}

TEST(Json, BoundedParseKeepsOrderAndTypes) {
    const Json j = parseJson(std::string_view(R"({"b":1,"a":1.0,"c":"x"})"));
    EXPECT_EQ(dumpJson(j), R"({"b":1,"a":1.0,"c":"x"})");
    EXPECT_EQ(intMember(j, "b"), 1);
    // 1.0 is kept as a floating-point number, so it does not count as an integer even though its
    // value is whole.
    EXPECT_FALSE(intMember(j, "a").has_value());
    EXPECT_FALSE(intMember(j, "missing").has_value());
    EXPECT_EQ(stringMember(j, "c"), "x");
    // This is 2^64 - 1, beyond the signed 64-bit range; it must be refused and not wrap to -1.
    EXPECT_FALSE(intMember(parseJson(std::string_view("{\"u\":18446744073709551615}")), "u").has_value());
}

TEST(Json, DepthLimitAndMalformedInputFailCleanly) {
    // 256 levels must parse and 100000 must raise an ordinary error, so the limit lies somewhere
    // between.
    std::string deep(256, '[');
    deep += std::string(256, ']');
    EXPECT_NO_THROW(parseJson(deep));
    std::string tooDeep(100000, '[');
    tooDeep += std::string(100000, ']');
    EXPECT_THROW(parseJson(tooDeep), JsonParseError);
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(parseJson("[\"" + std::string(1000, '[') + "\"]"));
    // Covers empty and cut-off input, a trailing comma, text after the value, invalid UTF-8 and a
    // comment.
    for (const char *bad : {"", "{", "[1,]", "{\"a\":1}x", "\"\xff\"", "/*c*/1"})
        EXPECT_THROW(parseJson(std::string_view(bad)), JsonParseError) << bad;
}

TEST(Log, RedactUrlKeepsOnlyTheOrigin) {
    // The host is lowercased and the port kept, while path and query, where a token may sit,
    // shrink to an ellipsis. A bare origin gets no ellipsis.
    EXPECT_EQ(redactUrl("https://Host.example:8443/api/v1/sub/SECRETTOKEN1234567?fmt=singbox"),
              QString::fromUtf8("https://host.example:8443/…"));
    EXPECT_EQ(redactUrl("https://h.example"), "https://h.example");
    EXPECT_EQ(redactUrl("not a url"), "<url>");
}
