/*
 * Checks how the runner turns command-line arguments into text and hands them from a second start
 * to the first instance. Raw bytes or UTF-16 units become valid text or an empty string, links of
 * the app's own scheme are picked out, and the arguments travel as one bounded message that is
 * encoded, tested for its end and parsed back. The conversion tests pair fixed tables with random
 * input from a constant seed, so a failure repeats on the next run. An argument that can't be
 * decoded stays as an empty entry, because positions carry meaning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QStandardPaths>

#include "runner/arguments.h"
#include "runner/instance_server.h"
#include "runner/link_channel.h"
#include "runner/single_instance.h"

using namespace qorv::runner;

// One unpaired surrogate empties the whole result, even when valid letters stand beside it. The
// NUL case passes its length, 5, since a plain literal would end at the NUL and never hold the
// units after it.
TEST(NarrowUtf16, Table) {
    struct Case {
        const char *name;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"qorv://x", "qorv://x"},
        {"BMP", u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},
        {"astral pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"stops at NUL", std::u16string(u"ab\0cd", 5), "ab"},
        {"lone high surrogate", std::u16string{u'a', char16_t(0xD83D)}, ""},
        {"lone high before a letter", std::u16string{char16_t(0xD83D), u'a'}, ""},
        {"lone low surrogate", std::u16string{char16_t(0xDE00), u'a'}, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(narrowUtf16(c.in), c.out) << c.name;

    // At most 32,767 units are read; a pair cut at the limit is unpaired.
    EXPECT_EQ(narrowUtf16(std::u16string(40000, u'a')).size(), 32767u);
    // 32,766 letters and the pair's two units make 32,768. The limit of 32,767 keeps the high
    // surrogate and drops the low one, so the entire text comes back empty.
    std::u16string cut(32766, u'a');
    cut += u"\U0001F600";
    EXPECT_EQ(narrowUtf16(cut), "");
}

TEST(NarrowUtf16, RandomUnitsGiveTheirUtf8OrNothing) {
    std::mt19937 rng(9);
    const char16_t pool[] = {u'a', u'\u00e9', u'\u4e2d', char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDBFF),
                             char16_t(0xDC00), u'\0', char16_t(0xFFFF)};
    for (int i = 0; i < 3000; ++i) {
        std::u16string in(rng() % 10, u'a');
        for (char16_t &c : in) c = pool[rng() % 9];
        const std::string out = narrowUtf16(in);
        // Without a NUL, find gives npos and substr takes the whole string.
        const std::u16string upToNul = in.substr(0, in.find(u'\0'));
        // Empty is a right answer for an unpaired surrogate, a leading NUL or no input, so only
        // text that was produced is decoded again and compared.
        if (out.empty()) continue;
        EXPECT_EQ(QString::fromUtf8(out.data(), out.size()).toStdU16String(), upToNul);
    }
}

// The environment belongs to the whole process, so both variables are saved and put back.
// XDG_DATA_HOME has to be unset because it takes precedence over the .local/share folder under
// HOME. The checks are EXPECT, not ASSERT: a failed one still reaches the lines that restore.
TEST(ApplicationIdentity, NamesThePerUserFolderAndTheVersion) {
    const QByteArray home = qgetenv("HOME"), dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", "/tmp/qorv-identity-home");
    qunsetenv("XDG_DATA_HOME");
    setApplicationIdentity();
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
              QStringLiteral("/tmp/qorv-identity-home/.local/share/QORV/QORV Client"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("0.1.58+59"));
    qputenv("HOME", home);
    if (!dataHome.isEmpty()) qputenv("XDG_DATA_HOME", dataHome);
}

// The count of 8 includes the program's name, which is left out, hence 7 entries. With the name
// alone the list is empty.
TEST(ArgumentsUtf8, OneEntryPerArgumentInvalidBytesEmpty) {
    const char *argv[] = {"qorv_client", "qorv://import?token=abc", "\xC3\xA9", "\xff\xfe", "\xC0\xAF", "\xED\xA0\x80",
                          "\xEF\xBB\xBFx", ""};
    const QStringList args = argumentsUtf8(8, argv);
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args[0], QStringLiteral("qorv://import?token=abc"));
    EXPECT_EQ(args[1], QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(args[2], QString()) << "stray bytes";
    EXPECT_EQ(args[3], QString()) << "overlong";
    EXPECT_EQ(args[4], QString()) << "encoded surrogate";
    EXPECT_EQ(args[5], QString(QChar(0xFEFF)) + u'x') << "a leading BOM is kept as text";
    EXPECT_EQ(args[6], QString());
    EXPECT_TRUE(argumentsUtf8(1, argv).isEmpty());
}

TEST(ArgumentsUtf8, RandomBytesGiveValidTextOrEmpty) {
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(rng() % 12, '\0');
        for (char &c : bytes) c = static_cast<char>(rng() % 256);
        const QString s = argumentFromBytes(bytes);
        if (!s.isEmpty()) {
            // Encoding the text again must give the same bytes. A decoder that put a replacement
            // character for a bad byte, or stopped at a NUL inside, would fail here.
            EXPECT_EQ(s.toUtf8(), QByteArray(bytes.data(), bytes.size()));
        }
    }
}

TEST(ShowMessage, RoundTripAndBounds) {
    const std::vector<std::string> args = {"qorv://import?token=abcdefghijklmnop", "", "--flag"};
    const std::string message = encodeShowMessage(args);
    const auto parsed = parseShowMessage(QByteArray(message.data(), message.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (QStringList{"qorv://import?token=abcdefghijklmnop", "", "--flag"}));
    EXPECT_EQ(parseShowMessage("show"), QStringList{});

    EXPECT_FALSE(parseShowMessage("hello"));
    EXPECT_FALSE(parseShowMessage(QByteArray("shown\0x", 7)));
    EXPECT_FALSE(parseShowMessage(QByteArray(kMaxShowMessageBytes + 1, 'a').prepend("show")));
    // Arguments that would not fit are left out whole, from the first that does not fit on, so
    // the positions of those sent keep their meaning.
    const std::string big = encodeShowMessage({std::string(40000, 'a'), std::string(40000, 'b'), "c"});
    EXPECT_LE(big.size(), kMaxShowMessageBytes);
    const auto kept = parseShowMessage(QByteArray(big.data(), big.size()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, QStringList{QString(40000, u'a')});
}

// The layout is "show", then a NUL before each argument, then a NUL and 0xFF. For the link of 36
// bytes and the empty argument that is 4 + 37 + 1 + 2 = 44 bytes. 0xFF never occurs in valid
// UTF-8, so no argument's text can look like the mark.
TEST(ShowMessage, EndsWithItsMarkAndOlderMessagesWithoutOneStillCount) {
    const std::string message = encodeShowMessage({"qorv://import?token=abcdefghijklmnop", ""});
    EXPECT_EQ(message, std::string("show\0qorv://import?token=abcdefghijklmnop\0\0\xFF", 44));
    struct Case {
        const char *name;
        QByteArray bytes;
        bool ended;
        QStringList arguments;
    } cases[] = {
        {"whole", QByteArray(message.data(), message.size()), true, {"qorv://import?token=abcdefghijklmnop", ""}},
        {"cut before the mark", QByteArray(message.data(), message.size() - 1), false, {}},
        {"no arguments", QByteArray("show\0\xFF", 6), true, {}},
        {"an earlier version's, ended by the stream", QByteArray("show\0qorv://a\0", 14), false, {"qorv://a", ""}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(showMessageEnded(c.bytes), c.ended) << c.name;
        // The message cut before its mark is only checked for not having ended; the other one
        // without a mark lists arguments and is parsed too.
        if (!c.ended && c.arguments.isEmpty()) continue;
        const auto parsed = parseShowMessage(c.bytes);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(*parsed, c.arguments) << c.name;
    }
}

TEST(ShowMessage, ALinkTooLongToSendGoesAsALinkThatCarriesNothing) {
    // As a first start with the same link says the link has no access, so does the first
    // instance that gets it from a second start: it must hear of it, not get nothing.
    const std::string longLink = "qorv://import?token=" + std::string(kMaxShowMessageBytes, 'a');
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        QStringList sent;
    } cases[] = {
        {"alone", {longLink}, {"qorv:"}},
        {"any letter case", {"QORV:" + longLink.substr(5)}, {"qorv:"}},
        {"before a short one", {longLink, "qorv://b"}, {"qorv:", "qorv://b"}},
        {"an other argument too long ends the message", {std::string(kMaxShowMessageBytes, 'x'), "qorv://b"}, {}},
    };
    for (const Case &c : cases) {
        const std::string message = encodeShowMessage(c.arguments);
        EXPECT_LE(message.size(), kMaxShowMessageBytes) << c.name;
        const auto parsed = parseShowMessage(QByteArray(message.data(), message.size()));
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(*parsed, c.sent) << c.name;
    }
}

#ifndef _WIN32
// The arguments are writable arrays because the links are overwritten where they lie; string
// literals must not be written to. The comparison takes sizeof bytes, as a C string comparison
// would stop at the first zero and miss what remains behind it.
TEST(HideLinkArguments, WipesTheLinksAndNothingElse) {
    char program[] = "qorv_client";
    char link[] = "qorv://import?url=https%3A%2F%2Fexample.test%2Fsub%2Fsecret-token";
    char upper[] = "QORV:token=secret-token";
    char flag[] = "--flag";
    char other[] = "https://example.test/sub/not-ours";
    char *argv[] = {program, link, flag, upper, other, nullptr};
    hideLinkArguments(5, argv);
    EXPECT_STREQ(argv[0], "qorv_client");
    EXPECT_EQ(std::string(link, sizeof link), std::string(sizeof link, '\0')) << "every byte, not only the first";
    EXPECT_EQ(std::string(upper, sizeof upper), std::string(sizeof upper, '\0'));
    EXPECT_STREQ(argv[2], "--flag");
    EXPECT_STREQ(argv[4], "https://example.test/sub/not-ours") << "only the app's own scheme is handed on as a link";
}
#endif

// The scheme matches in any letter case and the link keeps its spelling and order. "qorvx:" is
// refused since the colon must follow "qorv" directly.
TEST(ForwardedLinks, OnlyTheAppsOwnScheme) {
    EXPECT_EQ(forwardedLinks({"qorv://import?token=x", "--verbose", "QORV:abc", "https://sub.example/x", "qorvx:"}),
              (QStringList{"qorv://import?token=x", "QORV:abc"}));
}
