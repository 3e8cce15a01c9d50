#include "app/l10n/language_choice.h"

#include <stdexcept>
#include <typeinfo>
#include <variant>

#include <QHash>

#include "app/l10n/lookup.h"
#include "base/log.h"
#if QORV_L10N_APP_PREFERENCES
#include "app/platform/json_file_preferences.h"
#endif

namespace qorv {

namespace {

using namespace Qt::StringLiterals;

bool isPlainLanguageCode(const QString& code) {
    if (code.size() < 2 || code.size() > 3) return false;
    for (QChar c : code) {
        if (c < u'a' || c > u'z') return false;
    }
    return code != u"und"_s;
}

DesktopLocale::StoreOpener& processStoreOpener() {
    static DesktopLocale::StoreOpener opener;
    return opener;
}

Task<std::shared_ptr<Preferences>> openProcessStore() {
    const auto& opener = processStoreOpener();
    if (opener) co_return co_await opener();
#if QORV_L10N_APP_PREFERENCES
    co_return applicationPreferences();
#else
    throw std::runtime_error("no preferences store");
#endif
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
            if (!isPlainLanguageCode(code)) continue;
            if (auto it = byCode.constFind(code); it != byCode.constEnd()) return *it;
        }
    }
    return u"en"_s;
}

DesktopLocale::DesktopLocale(QString key, StoreOpener openStore, QObject* parent)
    : QObject(parent), key_(std::move(key)), openStore_(std::move(openStore)) {}

DesktopLocale& DesktopLocale::instance() {
    static auto* desktop = new DesktopLocale(u"desktopLocale"_s, openProcessStore);
    return *desktop;
}

DesktopLocale& DesktopLocale::tv() {
    static auto* tvChoice = new DesktopLocale(u"tvLocale"_s, openProcessStore);
    return *tvChoice;
}

void DesktopLocale::setStoreOpener(StoreOpener openStore) { processStoreOpener() = std::move(openStore); }

void DesktopLocale::setValue(std::optional<QString> value) {
    if (value == value_) return;
    value_ = std::move(value);
    emit changed();
}

Task<> DesktopLocale::load() {
    const auto alive = lifetime_.token();
    const quint64 choicesAtStart = choices_;
    const StoreOpener open = openStore_;
    const QString key = key_;
    std::optional<QString> stored;
    try {
        std::shared_ptr<Preferences> store = co_await open();
        if (store) {
            const std::optional<PreferenceValue> value = co_await store->get(key);
            if (value) {
                if (const QString* text = std::get_if<QString>(&*value); text && languageName(*text))
                    stored = *text;
            }
        }
    } catch (...) {
        // Any failure means "follow the system"; nothing to report.
        stored.reset();
    }
    // A choice made meanwhile is newer than what was stored.
    if (!alive || choices_ != choicesAtStart) co_return;
    setValue(std::move(stored));
}

Task<> DesktopLocale::choose(std::optional<QString> locale) {
    std::optional<QString> code;
    if (locale) {
        code = canonicalLanguageCode(*locale);
        if (!languageName(*code)) throw std::invalid_argument("unsupported language");
    }
    ++choices_;
    setValue(code);

    const QString key = key_;
    // Named, not a temporary inside the co_await: GCC 12 may destroy such temporaries twice.
    auto step = [key, open = openStore_, code]() -> Task<> {
        std::shared_ptr<Preferences> store = co_await open();
        if (!store) throw std::runtime_error("no preferences store");
        if (code) co_await store->set(key, PreferenceValue(*code));
        else co_await store->remove(key);
    };
    Task<> write = writes_.run(std::move(step));
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        // The in-memory choice stays in force for this run; the stored one stays as it was.
        QORV_WARN() << "storing the language choice" << key << "failed:" << typeid(e).name();
    } catch (...) {
        QORV_WARN() << "storing the language choice" << key << "failed";
    }
}

}  // namespace qorv
