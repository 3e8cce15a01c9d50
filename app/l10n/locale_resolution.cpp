/*
 * Keeps the table of native language names and picks the app's locale from an ordered list of
 * preferences. Preferred and supported locales both pass through canonicalLanguageCode, so
 * regional, upper-case or deprecated spellings meet on one code. The name look-ups do no such
 * conversion and need a canonical code.
 */
#include "app/l10n/locale_resolution.h"

#include <QHash>

#include "app/l10n/lookup.h"

namespace qorv {

namespace {

using namespace Qt::StringLiterals;

bool isPlainLanguageCode(const QString& code) {
    if (code.size() < 2 || code.size() > 3) return false;
    for (QChar c : code) {
        if (c < u'a' || c > u'z') return false;
    }
    // "und" passes the length and letter tests, so it has to be excluded by itself.
    return code != u"und"_s;
}

}  // namespace

const QList<std::pair<QString, QString>>& languageNames() {
    static const QList<std::pair<QString, QString>> names{
        {u"ar"_s, u"العربية"_s},   {u"de"_s, u"Deutsch"_s},          {u"en"_s, u"English"_s},
        {u"es"_s, u"Español"_s},   {u"fa"_s, u"فارسی"_s},            {u"fr"_s, u"Français"_s},
        {u"he"_s, u"עברית"_s},     {u"hi"_s, u"हिन्दी"_s},             {u"id"_s, u"Bahasa Indonesia"_s},
        {u"it"_s, u"Italiano"_s},  {u"ja"_s, u"日本語"_s},            {u"ko"_s, u"한국어"_s},
        {u"pl"_s, u"Polski"_s},    {u"pt"_s, u"Português"_s},        {u"ru"_s, u"Русский"_s},
        {u"tr"_s, u"Türkçe"_s},    {u"uk"_s, u"Українська"_s},       {u"ur"_s, u"اردو"_s},
        {u"vi"_s, u"Tiếng Việt"_s}, {u"zh"_s, u"中文"_s},
    };
    return names;
}

std::optional<QString> languageName(QStringView code) {
    // Exact comparison: "de" gives "Deutsch", while "DE" and "de-AT" give none.
    for (const auto& [language, name] : languageNames()) {
        if (language == code) return name;
    }
    return std::nullopt;
}

bool isRightToLeftLanguage(QStringView code) {
    return code == u"ar" || code == u"fa" || code == u"he" || code == u"ur";
}

QString resolveAppLocale(const std::optional<QStringList>& preferred, const QStringList& supported) {
    QHash<QString, QString> byCode;
    for (const QString& locale : supported) byCode.insert(canonicalLanguageCode(locale), locale);
    if (preferred) {
        for (const QString& locale : *preferred) {
            const QString code = canonicalLanguageCode(locale);
            // "C.UTF-8" becomes "c", which is too short, so the next preference gets its turn.
            if (!isPlainLanguageCode(code)) continue;
            // Returns the supported spelling: "pt_BR" finds the key "pt" and yields the supported
            // locale stored there.
            if (auto it = byCode.constFind(code); it != byCode.constEnd()) return *it;
        }
    }
    return u"en"_s;
}

}  // namespace qorv
