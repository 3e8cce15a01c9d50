#pragma once
// The user's stored language pick, separately for the desktop and the TV surfaces. Without one
// the system's languages decide (resolveAppLocale).
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "app/l10n/locale_resolution.h"
#include "app/platform/preferences.h"
#include "base/async.h"

namespace qorv {

// A change-notifying optional language choice (none = follow the system), bound to one
// preference key. The value changes only through load and choose.
class DesktopLocale : public QObject {
    Q_OBJECT
public:
    // Opens the preferences store; may fail by throwing.
    using StoreOpener = std::function<Task<std::shared_ptr<Preferences>>()>;

    DesktopLocale(QString key, StoreOpener openStore, QObject* parent = nullptr);

    // The two process-wide choices, created on first use with the value none: the desktop
    // surfaces' ("desktopLocale") and the TV surfaces' ("tvLocale"). Both use the application's
    // preferences, or the store of the opener given to setStoreOpener.
    static DesktopLocale& instance();
    static DesktopLocale& tv();
    static void setStoreOpener(StoreOpener openStore);

    const QString& key() const { return key_; }
    const std::optional<QString>& value() const { return value_; }

    // Reads the stored choice: a value that is exactly one of the languageNames codes, none
    // for anything else, an absent key or any failure. Never writes. A choice made while the
    // read is under way is kept.
    Task<> load();

    // Takes effect at once (listeners are told before anything is stored), then removes the key
    // (none) or stores the canonical code. Stores run one after another, so the last choice is
    // the one stored. A store failure is logged and leaves the new value in force in memory and
    // the stored one as it was. A code that names no supported language is refused with
    // std::invalid_argument, before anything changes.
    Task<> choose(std::optional<QString> locale);

signals:
    void changed();

private:
    void setValue(std::optional<QString> value);

    QString key_;
    StoreOpener openStore_;
    std::optional<QString> value_;
    // Choices made in this run; load keeps its stored value out once there is one.
    quint64 choices_ = 0;
    SerialChain writes_;
    Lifetime lifetime_;
};

}  // namespace qorv
