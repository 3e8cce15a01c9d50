/*
 * Keeps the chosen theme mode in memory and mirrors it to a preferences store when there is one.
 * load reads the stored name and builds the object; choose updates memory and listeners first,
 * then queues the write on writes_, and flush waits on that same queue.
 */
#include "app/ui/theme_choice.h"

#include <variant>

#include "base/log.h"

namespace qorv {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("system");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString &name) {
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        if (name == themeModeName(m)) return m;
    return std::nullopt;
}

Task<std::shared_ptr<ThemeChoice>> ThemeChoice::load(StoreOpener open) {
    std::shared_ptr<Preferences> store;
    ThemeMode mode = ThemeMode::system;
    try {
        // An empty opener and a null store both throw here, so they take the same path as a
        // failing read.
        if (!open) throw std::runtime_error("no preferences store");
        store = co_await open();
        if (!store) throw std::runtime_error("no preferences store");
        std::optional<PreferenceValue> value = co_await store->get(QString::fromLatin1(kKey));
        // A missing value, one that is not a string and an unknown name all leave the system mode,
        // yet the store is kept for later writes.
        if (value) {
            if (const QString *text = std::get_if<QString>(&*value)) mode = themeModeFromName(*text).value_or(ThemeMode::system);
        }
    } catch (...) {
        QORV_WARN() << "theme choice: the preferences store could not be read; following the system";
        // The store may have opened before the read failed; dropping it keeps later choices from
        // being written to it.
        store.reset();
        mode = ThemeMode::system;
    }
    co_return std::make_shared<ThemeChoice>(mode, store);
}

ThemeChoice::ThemeChoice(ThemeMode mode, std::shared_ptr<Preferences> store, QObject *parent)
    : QObject(parent), mode_(mode), store_(std::move(store)) {}

void ThemeChoice::choose(ThemeMode mode) {
    const bool differs = mode != mode_;
    mode_ = mode;
    if (differs) emit changed(mode);
    if (!store_) return;
    // The write holds its own handle and name, so its body touches no member. It is queued even
    // when the mode is unchanged, which repeats a write that failed before.
    auto store = store_;
    const QString name = themeModeName(mode);
    spawn(writes_.run([store, name]() -> Task<> {
              try {
                  co_await store->set(QString::fromLatin1(kKey), PreferenceValue(name));
              } catch (...) {
                  QORV_WARN() << "theme choice: storing theme_mode failed";
              }
          }),
          "theme choice write");
}

Task<> ThemeChoice::flush() {
    // An empty job goes to the end of the chain, so its turn comes after the writes queued before
    // it.
    auto nothing = []() -> Task<> { co_return; };
    co_await writes_.run(nothing);
}

}  // namespace qorv
