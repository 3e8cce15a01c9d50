#pragma once
// The user's theme mode (system, light or dark), stored under the preference "theme_mode".
// Loading never fails: an unreadable store gives the system mode and no store handle, and the
// choices made then live only in memory. Writes run one after another, so the last choice is the
// one stored; a failed write is logged and the in-memory choice still applies.
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "app/platform/preferences.h"
#include "base/async.h"

namespace qorv {

enum class ThemeMode { system, light, dark };

// "system", "light", "dark".
QString themeModeName(ThemeMode mode);
// Exact names only (case-sensitive); anything else is none.
std::optional<ThemeMode> themeModeFromName(const QString &name);

class ThemeChoice : public QObject {
    Q_OBJECT
public:
    static constexpr char kKey[] = "theme_mode";
    // Opens the preferences store; may throw.
    using StoreOpener = std::function<Task<std::shared_ptr<Preferences>>()>;

    // Reads "theme_mode" from the store the opener gives (never fails).
    static Task<std::shared_ptr<ThemeChoice>> load(StoreOpener open);

    ThemeChoice(ThemeMode mode, std::shared_ptr<Preferences> store, QObject *parent = nullptr);

    ThemeMode mode() const { return mode_; }
    bool stored() const { return static_cast<bool>(store_); }

    // Sets the mode (listeners only when it differs) and, with a store, writes it without waiting.
    void choose(ThemeMode mode);

    // Settles once every write started so far has ended (tests, shutdown).
    Task<> flush();

signals:
    void changed(qorv::ThemeMode mode);

private:
    ThemeMode mode_;
    std::shared_ptr<Preferences> store_;
    SerialChain writes_;
};

}  // namespace qorv
