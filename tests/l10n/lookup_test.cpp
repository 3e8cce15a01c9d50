// Which catalogue a locale gets, the language-code canonicaliser and the panel labels.
#include <gtest/gtest.h>

#include "app/l10n/lookup.h"
#include "app/l10n/panel_labels.h"

using namespace qorv;
using namespace Qt::StringLiterals;

// Pins how a locale string turns into a catalogue. The string is reduced to a canonical language
// code, and lookupL10n then either returns a new catalogue for it or throws
// UnsupportedLocaleError. The delegate rests on the same canonical codes but answers isSupported
// with a bool, so it can be asked before load. Panel labels are looked up separately, by language
// code, and are checked against the supported list so that a new language cannot be added without
// them.
TEST(Lookup, SupportedLanguagesInTheirFixedOrder) {
    EXPECT_EQ(supportedLanguages(), (QStringList{u"ar"_s, u"de"_s, u"en"_s, u"es"_s, u"fa"_s, u"fr"_s, u"he"_s,
                                                 u"hi"_s, u"id"_s, u"it"_s, u"ja"_s, u"ko"_s, u"pl"_s, u"pt"_s,
                                                 u"ru"_s, u"tr"_s, u"uk"_s, u"ur"_s, u"vi"_s, u"zh"_s}));
    for (const QString& code : supportedLanguages()) {
        auto first = lookupL10n(code);
        auto second = lookupL10n(code);
        EXPECT_EQ(first->localeName(), code);
        // Both catalogues are still held here, so different addresses prove different objects; had
        // the first been released, its address could have been reused.
        EXPECT_NE(first.get(), second.get());  // a new catalogue on every call
    }
}

TEST(Lookup, LocaleNamesMapToTheirLanguage) {
    const std::pair<const char16_t*, const char16_t*> kCases[] = {
        {u"iw", u"he"},        {u"in", u"id"},          {u"pt_BR", u"pt"},   {u"pt-PT", u"pt"},
        {u"zh_Hant_TW", u"zh"}, {u"zh-Hans-CN", u"zh"}, {u"en_US.UTF-8", u"en"}, {u"EN", u"en"},
        {u" de ", u"de"},      {u"sr@latin", nullptr},  {u"uk_UA@euro", u"uk"}, {u"IW-IL", u"he"},
    };
    for (const auto& [locale, language] : kCases) {
        const QString name = QString::fromUtf16(locale);
        // A null language marks a name that must throw: "sr@latin" reduces to "sr", which is not
        // in the supported list.
        if (!language) {
            EXPECT_THROW(lookupL10n(name), UnsupportedLocaleError) << name.toStdString();
            continue;
        }
        EXPECT_EQ(lookupL10n(name)->localeName(), QString::fromUtf16(language)) << name.toStdString();
    }
}

TEST(Lookup, UnsupportedLanguagesFailWithTheDelegateMessage) {
    // QLocale would read these as the C locale, that is English; we must not.
    for (const QString& locale : {u"yi"_s, u"xx"_s, u"jw"_s, u"ji"_s, u"mo"_s, u""_s, u"C"_s, u"POSIX"_s, u"und"_s}) {
        try {
            lookupL10n(locale);
            ADD_FAILURE() << "no error for " << locale.toStdString();
        } catch (const UnsupportedLocaleError& e) {
            // The message quotes the locale as the caller passed it, not its canonical form: "jw"
            // is reported as "jw", although it canonicalises to "jv".
            const QString prefix = u"L10n.delegate failed to load unsupported locale \""_s + locale +
                                   u"\". This is likely an issue with the localizations generation tool."_s;
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(prefix)) << e.what();
        }
    }
}

TEST(Lookup, CanonicalLanguageCodes) {
    // Canonicalising says nothing about support, so codes such as "prs" and "c" come back too.
    // Renaming has to work on the cut, lower-cased code: "IN_ID" gives "in" and then "id". With
    // nothing before the separator, as in "-de", the result is empty.
    const std::pair<const char16_t*, const char16_t*> kCases[] = {
        {u"iw", u"he"},  {u"in", u"id"},   {u"ji", u"yi"},      {u"jw", u"jv"},    {u"mo", u"ro"},
        {u"IN_ID", u"id"}, {u"tnf", u"prs"}, {u"drw", u"prs"},  {u"kzj", u"dtp"},  {u"en_US.UTF-8", u"en"},
        {u"zh-Hant-TW", u"zh"}, {u"sr@latin", u"sr"}, {u"  Fa\t", u"fa"}, {u"", u""}, {u"-de", u""},
        {u"C", u"c"},    {u"POSIX", u"posix"}, {u"he", u"he"},
    };
    for (const auto& [locale, code] : kCases)
        EXPECT_EQ(canonicalLanguageCode(QString::fromUtf16(locale)), QString::fromUtf16(code))
            << QString::fromUtf16(locale).toStdString();
}

TEST(Lookup, DelegateSupportsByCanonicalCode) {
    const L10nDelegate& delegate = l10nDelegate();
    EXPECT_TRUE(delegate.isSupported(u"pt_BR"_s));
    EXPECT_TRUE(delegate.isSupported(u"iw"_s));
    EXPECT_TRUE(delegate.isSupported(u"in"_s));
    EXPECT_FALSE(delegate.isSupported(u"yi"_s));
    EXPECT_FALSE(delegate.isSupported(u"C"_s));
    EXPECT_FALSE(delegate.isSupported(u"xx"_s));
    auto l = delegate.load(u"iw_IL"_s);
    // An assertion that ends the test, since the next line dereferences the catalogue.
    ASSERT_TRUE(l);
    EXPECT_EQ(l->localeName(), u"he"_s);
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(PanelLabels, EveryLanguageHasItsOwnBackAndClose) {
    const PanelLabels english = panelLabels(u"en");
    EXPECT_EQ(english.back, u"Back"_s);
    EXPECT_EQ(english.close, u"Close"_s);
    for (const QString& code : supportedLanguages()) {
        const PanelLabels labels = panelLabels(code);
        EXPECT_FALSE(labels.back.isEmpty());
        EXPECT_FALSE(labels.close.isEmpty());
        EXPECT_NE(labels.back, labels.close);
        if (code != u"en"_s) {
            EXPECT_NE(labels.back, english.back) << code.toStdString();
            EXPECT_NE(labels.close, english.close) << code.toStdString();
        }
    }
    EXPECT_EQ(panelLabels(u"hi").back, u"वापस जाएँ"_s);
    // An unknown code falls back to the English labels here, where lookupL10n would throw.
    EXPECT_EQ(panelLabels(u"xx").close, u"Close"_s);
}
