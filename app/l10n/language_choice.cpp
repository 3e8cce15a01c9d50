#include "app/l10n/language_choice.h"

#include <stdexcept>
#include <typeinfo>
#include <variant>

#include "app/l10n/lookup.h"
#include "base/log.h"
#if QORV_L10N_APP_PREFERENCES
#include "app/platform/json_file_preferences.h"
#endif

namespace qorv {

namespace {

using namespace Qt::StringLiterals;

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
    // Any choice of this run is newer than what was read: one made meanwhile, and one made
    // before whose write may not have landed yet (or failed, leaving the choice in memory only).
    if (!alive || choices_ != 0) co_return;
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
