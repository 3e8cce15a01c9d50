#pragma once
// Which language is in force: the user's stored pick (separately for the desktop and the TV
// surfaces) or, without one, the first supported language of the system's list, else English.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "app/platform/preferences.h"
#include "base/async.h"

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
    quint64 choices_ = 0;
    SerialChain writes_;
    Lifetime lifetime_;
};

}  // namespace qorv
