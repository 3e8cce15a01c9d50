#pragma once
// Which catalogue serves a locale. Language codes are canonicalised by our own table, never by
// QLocale: QLocale turns an unknown code into the C locale, which reads as English.
#include <memory>
#include <stdexcept>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "app/l10n/l10n.h"

namespace qorv {

// The 20 languages, in the order used everywhere (lookup, delegate, supported locales, names).
const QStringList& supportedLanguages();

// The language code of a locale name ("pt_BR", "zh-Hant-TW", " IW ", "en_US.UTF-8@euro"):
// trimmed, lower-cased, cut at the first of "-_.@", deprecated codes replaced by their current
// ones (iw→he, in→id, ji→yi, jw→jv, mo→ro, retired three-letter codes). Nothing is validated.
QString canonicalLanguageCode(QStringView locale);

// Raised for a locale whose language has no catalogue. Not reached in a working build: only
// supported languages are ever asked for.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const QString& locale);
};

// A new catalogue for the locale's language (region, script and variant ignored).
std::unique_ptr<L10n> lookupL10n(const QString& locale);

// How the root view gets the catalogue of the locale in force. Stateless.
class L10nDelegate {
public:
    bool isSupported(const QString& locale) const;
    // Completed at once: the catalogue is built synchronously.
    std::shared_ptr<const L10n> load(const QString& locale) const;
    // A catalogue loaded for a locale is never reloaded.
    bool shouldReload(const L10nDelegate& /*previous*/) const { return false; }
};

const L10nDelegate& l10nDelegate();

}  // namespace qorv
