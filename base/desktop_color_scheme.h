#pragma once
// The desktop's light or dark preference as the XDG desktop portal publishes it
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme"), on Linux: for
// the runner's tray glyphs and the app's theme "system". Asked once without blocking, then
// followed through the portal's SettingChanged signal; where no portal answers in time the
// preference stays unknown and the caller keeps its fallback.
#include <chrono>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace qorv {

inline constexpr std::chrono::milliseconds kPortalAnswerLimit{500};
// How long a start may wait for the first answer: a running portal answers in a few ms.
inline constexpr std::chrono::milliseconds kPortalStartWait{250};

// The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else:
// unknown. Variants inside variants (the older Read method's answer) are unwrapped.
std::optional<bool> darkFromColorScheme(const QVariant &value);

// Whether this session has a bus: asking for the session bus without one may start a bus daemon.
bool sessionBusPresent();

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // waitFirst above zero: the first question is answered before the constructor returns (for a
    // caller that paints with it), waiting at most that long; with no answer by then it is asked
    // again without blocking.
    explicit DesktopColorScheme(QDBusConnection bus, std::chrono::milliseconds answerLimit = kPortalAnswerLimit,
                                QObject *parent = nullptr, std::chrono::milliseconds waitFirst = {});

    // None until (or unless) the portal told a preference.
    std::optional<bool> prefersDark() const { return dark_; }
    // The portal has answered the first question or given up on it.
    bool settled() const { return settled_; }

signals:
    // The preference changed (or became known).
    void changed();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusMessage question(const QString &method) const;
    void read(const QString &method);
    static bool isUnknownMethod(const QDBusMessage &reply);
    void settle(const QDBusMessage &reply);
    void take(std::optional<bool> dark);

    QDBusConnection bus_;
    std::chrono::milliseconds answerLimit_;
    std::optional<bool> dark_;
    bool settled_ = false;
};

}  // namespace qorv
