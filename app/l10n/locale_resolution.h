#pragma once
// The table of native language names and the resolution of the app locale from the system's
// preferred languages. Pure functions; the stored choice is in language_choice.h.
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qorv {

// Each supported language's own name, in the order of supportedLanguages. Also the test of a
// valid stored choice.
const QList<std::pair<QString, QString>>& languageNames();
// The native name of a language code, compared exactly; none for anything else.
std::optional<QString> languageName(QStringView code);

// ar, fa, he and ur are laid out right to left.
bool isRightToLeftLanguage(QStringView code);

// The locale the app runs in when the user follows the system: the first entry of `preferred`
// whose language code (canonicalLanguageCode, then exactly two or three letters a-z, not "und")
// is the code of a `supported` locale decides, and that supported locale is returned (region and
// script dropped); otherwise "en". A later supported locale with the same code replaces an
// earlier one.
QString resolveAppLocale(const std::optional<QStringList>& preferred, const QStringList& supported);

}  // namespace qorv
