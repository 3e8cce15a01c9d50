/*
 * Turns a locale name into a language code and the code into a newly built catalogue. Look-ups run
 * through canonicalLanguageCode first, then compare the code exactly with a fixed list. The
 * delegate is a thin layer over the same functions. Support is answered from supportedLanguages,
 * but catalogues come from kCatalogues, so a language has to be added to or removed from both.
 */
#include "app/l10n/lookup.h"

#include <string_view>
#include <utility>

#include "app/l10n/l10n_languages.h"

namespace qorv {

namespace {

using namespace Qt::StringLiterals;

// Deprecated language subtags and their preferred values (IANA language subtag registry).
constexpr std::pair<std::u16string_view, std::u16string_view> kDeprecated[] = {
    {u"in", u"id"},   {u"iw", u"he"},   {u"ji", u"yi"},   {u"jw", u"jv"},   {u"mo", u"ro"},
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"jeg", u"oyb"}, {u"kgc", u"tdf"}, {u"kgh", u"kml"},
    {u"koj", u"kwv"}, {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"},
    {u"kxe", u"tvd"}, {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"},
    {u"meg", u"cir"}, {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"},
};

using Factory = std::unique_ptr<L10n> (*)();

// In the order of supportedLanguages; the first equal code wins.
constexpr std::pair<std::u16string_view, Factory> kCatalogues[] = {
    {u"ar", makeL10nAr}, {u"de", makeL10nDe}, {u"en", makeL10nEn}, {u"es", makeL10nEs},
    {u"fa", makeL10nFa}, {u"fr", makeL10nFr}, {u"he", makeL10nHe}, {u"hi", makeL10nHi},
    {u"id", makeL10nId}, {u"it", makeL10nIt}, {u"ja", makeL10nJa}, {u"ko", makeL10nKo},
    {u"pl", makeL10nPl}, {u"pt", makeL10nPt}, {u"ru", makeL10nRu}, {u"tr", makeL10nTr},
    {u"uk", makeL10nUk}, {u"ur", makeL10nUr}, {u"vi", makeL10nVi}, {u"zh", makeL10nZh},
};

// Expects a canonical code. Null means no catalogue exists, which lookupL10n turns into an
// exception.
Factory factoryFor(const QString& code) {
    for (const auto& [language, factory] : kCatalogues) {
        if (QStringView(code) == QStringView(language.data(), qsizetype(language.size()))) return factory;
    }
    return nullptr;
}

}  // namespace

const QStringList& supportedLanguages() {
    static const QStringList languages{u"ar"_s, u"de"_s, u"en"_s, u"es"_s, u"fa"_s, u"fr"_s, u"he"_s,
                                       u"hi"_s, u"id"_s, u"it"_s, u"ja"_s, u"ko"_s, u"pl"_s, u"pt"_s,
                                       u"ru"_s, u"tr"_s, u"uk"_s, u"ur"_s, u"vi"_s, u"zh"_s};
    return languages;
}

// Cuts first, then lower-cases, then replaces a deprecated code. For example " IW_il " is trimmed
// to "IW_il", cut to "IW", lowered to "iw" and returned as "he". Empty input, or a name that
// starts with a separator such as "_US", gives an empty code.
QString canonicalLanguageCode(QStringView locale) {
    QStringView code = locale.trimmed();
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'-' || c == u'_' || c == u'.' || c == u'@') {
            // Narrows the view without copying. The loop must stop here, since i now equals the
            // new size.
            code = code.first(i);
            break;
        }
    }
    QString lower = code.toString().toLower();
    // The table is lower-case, so this has to follow toLower. A replacement is returned without
    // another look-up, so each entry must lead straight to the final code.
    for (const auto& [old, current] : kDeprecated) {
        if (QStringView(lower) == QStringView(old.data(), qsizetype(old.size())))
            return QString(reinterpret_cast<const QChar*>(current.data()), qsizetype(current.size()));
    }
    return lower;
}

// The message quotes the locale as the caller passed it, not its canonical code, and is stored as
// UTF-8.
UnsupportedLocaleError::UnsupportedLocaleError(const QString& locale)
    : std::runtime_error(
          (u"L10n.delegate failed to load unsupported locale \""_s + locale +
           u"\". This is likely an issue with the localizations generation tool. "
           u"Please report it with a small sample that reproduces it and the configuration "
           u"the texts were generated with."_s)
              .toStdString()) {}

std::unique_ptr<L10n> lookupL10n(const QString& locale) {
    // "de_AT" becomes "de" and builds the German catalogue. "ji" becomes "yi", which has no entry,
    // so it throws.
    if (Factory factory = factoryFor(canonicalLanguageCode(locale))) return factory();
    throw UnsupportedLocaleError(locale);
}

bool L10nDelegate::isSupported(const QString& locale) const {
    // A true answer promises that load will not throw UnsupportedLocaleError, which holds only
    // while supportedLanguages and kCatalogues list the same codes.
    return supportedLanguages().contains(canonicalLanguageCode(locale));
}

std::shared_ptr<const L10n> L10nDelegate::load(const QString& locale) const {
    // Nothing is cached: every call builds another catalogue, whose ownership moves from the
    // unique_ptr into the returned shared_ptr.
    return lookupL10n(locale);
}

const L10nDelegate& l10nDelegate() {
    // Built on first call and kept until the program exits, so callers may hold the reference.
    static const L10nDelegate delegate;
    return delegate;
}

}  // namespace qorv
