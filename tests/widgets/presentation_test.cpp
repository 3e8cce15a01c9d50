// Formatting of quantities and failures, in the catalogue's locale, with unbreakable units.
#include "app/widgets/presentation.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "app/connection/core_client/core_error.h"
#include "app/connection/records/subscription_error.h"
#include "app/l10n/lookup.h"
#include "tests/connection/qstring_printer.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;

// Checks the exact text produced for byte counts, speeds, delays, elapsed times and failures, in
// English first and then in five other catalogues. Expected strings are typed with ordinary spaces
// and sent through nb(), so they are compared in their no-break form. The fixture tests share the
// English catalogue in `en`, while the locale test looks up its own catalogue for each row.
constexpr char16_t kNbsp = 0x00A0;

// A comparison through unbroken() alone would not reveal a space that unbroken() itself left
// ordinary, which is why the locale test also searches for u' ' directly.
QString nb(const char16_t *text) { return unbroken(QString::fromUtf16(text)); }

struct Fixture : ::testing::Test {
    std::unique_ptr<L10n> en = lookupL10n(QStringLiteral("en"));
};

TEST_F(Fixture, BytesChangeUnitAtPowersOf1024AndShowAtMostOneDecimal) {
    struct Case {
        std::int64_t bytes;
        const char16_t *expected;
    };
    // The unit is picked from the byte count before rounding: 1'048'575 / 1024 is 1023.999, so it
    // reads 1,024 KB and not 1 MB. The decimal depends on the size: 10'188 / 1024 = 9.949 keeps
    // one (9.9), 12'902 / 1024 = 12.6 drops it (13). GB is the largest unit, so the int64 maximum,
    // about 2^63 / 2^30, reads 2^33 GB.
    const Case cases[] = {
        {0, u"0 B"},
        {512, u"512 B"},
        {1023, u"1,023 B"},
        {1024, u"1 KB"},
        {1536, u"1.5 KB"},
        {2048, u"2 KB"},          // at most one decimal: 2.0 reads 2
        {10'240, u"10 KB"},
        {12'902, u"13 KB"},       // from 10 on no decimals
        {10'188, u"9.9 KB"},
        {10'230, u"10 KB"},       // 9.99 rounds to ten without a decimal
        {1'048'575, u"1,024 KB"},
        {1'048'576, u"1 MB"},
        {1'073'741'823, u"1,024 MB"},
        {1'073'741'824, u"1 GB"},
        {5'905'580'032, u"5.5 GB"},
        {-5, u"-5 B"},            // negative counts are shown as they are
        {std::numeric_limits<std::int64_t>::max(), u"8,589,934,592 GB"},
    };
    for (const auto &c : cases) EXPECT_EQ(formatBytes(*en, c.bytes), nb(c.expected)) << c.bytes;
}

TEST_F(Fixture, SpeedsSwitchToMegabytesAbove1048575) {
    EXPECT_EQ(formatSpeed(*en, 0), nb(u"0.0 KB/s"));
    // Speeds keep their one decimal even when it is zero, unlike byte counts. Here 1023.999 rounds
    // up to 1,024.0, but the unit was already settled as KB/s.
    EXPECT_EQ(formatSpeed(*en, 1'048'575), nb(u"1,024.0 KB/s"));
    EXPECT_EQ(formatSpeed(*en, 1'048'576), nb(u"1.0 MB/s"));
    EXPECT_EQ(formatSpeed(*en, 12'897'485), nb(u"12.3 MB/s"));
    EXPECT_EQ(formatSpeed(*en, -2048), nb(u"-2.0 KB/s"));
    EXPECT_EQ(formatSpeed(*en, std::numeric_limits<std::int64_t>::max()), nb(u"8,796,093,022,208.0 MB/s"));
    // The parts the traffic readings put together themselves keep ordinary spaces.
    EXPECT_EQ(formatSpeedNumber(*en, true, 1'572'864), u"1.5");
    // The flag alone decides the unit here, not the amount: 1'572'864 is 1.5 * 1'048'576 and also
    // 1,536 * 1024.
    EXPECT_EQ(formatSpeedNumber(*en, false, 1'572'864), u"1,536.0");
    EXPECT_EQ(formatSpeedUnit(*en, true), u"MB/s");
    EXPECT_EQ(formatSpeedUnit(*en, false), u"KB/s");
    EXPECT_EQ(formatSpeedValue(*en, 0.04), u"0.0");
}

TEST_F(Fixture, DelaysAndElapsedTime) {
    // -1 stands for a probe without an answer, so 0 remains a real delay.
    EXPECT_EQ(formatDelay(*en, -1), nb(u"no response"));
    EXPECT_EQ(formatDelay(*en, 0), nb(u"0 ms"));
    EXPECT_EQ(formatDelay(*en, 1234), nb(u"1,234 ms"));

    EXPECT_EQ(formatElapsed(0s), u"00:00:00");
    EXPECT_EQ(formatElapsed(307s), u"00:05:07");
    EXPECT_EQ(formatElapsed(3661s), u"01:01:01");
    EXPECT_EQ(formatElapsed(3661999ms), u"01:01:01");  // whole seconds only
    // Hours are not carried over into days; the field is padded to two digits and grows when it
    // needs a third.
    EXPECT_EQ(formatElapsed(27h), u"27:00:00");
    EXPECT_EQ(formatElapsed(100h), u"100:00:00");
    EXPECT_EQ(formatElapsed(-5s), u"00:00:00");  // clock skew never shows a negative time
    // Less than a second below zero must not leave a stray minus sign either.
    EXPECT_EQ(formatElapsed(-500ms), u"00:00:00");
}

// The languages with their own grouping, decimal mark, digits or unit spacing: the number
// follows the catalogue's locale and no formatted quantity can break between number and unit.
TEST(PresentationLocales, NumbersFollowTheCatalogueAndUnitsNeverBreak) {
    struct Case {
        const char *language;
        const char16_t *bytes1023;
        const char16_t *bytes1536;
        const char16_t *speed;
        const char16_t *delay;
    };
    // French groups digits with U+202F, itself a no-break space, so the number cannot split
    // either. A nullptr skips the exact comparison for that column only.
    const Case cases[] = {
        {"de", u"1.023 B", u"1,5 KB", u"1.024,0 KB/s", u"1.234 ms"},
        {"fr", u"1\u202F023 o", u"1,5 Ko", u"1\u202F024,0 Ko/s", u"1\u202F234 ms"},
        {"ko", u"1,023 B", u"1.5 KB", u"1,024.0 KB/s", u"1,234ms"},
        {"ar", u"١٬٠٢٣ بايت", u"١٫٥ ك.ب", u"١٬٠٢٤٫٠ ك.ب/ث", u"١٬٢٣٤ ملّي ثانية"},
        {"fa", u"۱٬۰۲۳ بایت", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        const auto texts = lookupL10n(QString::fromLatin1(c.language));
        // The first four entries follow the order of the columns in Case. The last two are only
        // searched for ordinary spaces: the no-response text, and 3'000'000'000 bytes to reach the
        // GB unit.
        const QString all[] = {formatBytes(*texts, 1023), formatBytes(*texts, 1536),
                               formatSpeed(*texts, 1'048'575), formatDelay(*texts, 1234),
                               formatDelay(*texts, -1), formatBytes(*texts, 3'000'000'000)};
        for (const auto &text : all) {
            EXPECT_FALSE(text.contains(u' ')) << text.toStdString();
        }
        EXPECT_EQ(all[0], nb(c.bytes1023));
        if (c.bytes1536) {
            EXPECT_EQ(all[1], nb(c.bytes1536));
        }
        if (c.speed) {
            EXPECT_EQ(all[2], nb(c.speed));
        }
        if (c.delay) {
            EXPECT_EQ(all[3], nb(c.delay));
        }
    }
    // A unit that is written with a space keeps a no-break space there.
    EXPECT_TRUE(formatBytes(*lookupL10n(QStringLiteral("de")), 1023).contains(QChar(kNbsp)));
}

TEST_F(Fixture, ErrorTextNamesTheFailure) {
    // Taking the error by value with its concrete type matters, because make_exception_ptr stores
    // the static type and a base-class parameter would slice it.
    const auto text = [&](auto error) { return errorText(*en, std::make_exception_ptr(error)); };
    EXPECT_EQ(text(SubscriptionError(SubscriptionProblem::invalidLink)), en->manualInvalid());
    EXPECT_EQ(text(SubscriptionError(SubscriptionProblem::notProfile)), en->errorNotProfile());
    EXPECT_EQ(text(SubscriptionError(SubscriptionProblem::revoked)), en->errorRevoked());
    EXPECT_EQ(text(SubscriptionError(SubscriptionProblem::network)), en->errorNetwork());
    EXPECT_EQ(text(SubscriptionError::withStatus(503)), u"The server responded with code 503");
    EXPECT_EQ(text(SubscriptionError(SubscriptionProblem::status)), u"The server responded with code 0");
    EXPECT_EQ(text(CoreError("VPN_DENIED")), en->permissionDenied());
    EXPECT_EQ(text(CoreError("CORE_ERROR")), en->errorCore());
    EXPECT_EQ(text(std::runtime_error("boom")), en->errorCore());
    // A null exception_ptr must not be rethrown, so it needs its own path to the general text.
    EXPECT_EQ(errorText(*en, nullptr), en->errorCore());
}

}  // namespace
}  // namespace qorv
