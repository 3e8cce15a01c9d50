#pragma once
// The desktop's light or dark preference as the XDG desktop portal publishes it
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme"), for the tray
// glyphs on Linux. Asked once without blocking, then followed through the portal's
// SettingChanged signal; where no portal answers in time the preference stays unknown and the
// caller keeps its fallback.
#include <chrono>
#include <optional>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace qorv::runner {

inline constexpr std::chrono::milliseconds kPortalAnswerLimit{500};

// The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else:
// unknown. Variants inside variants (the older Read method's answer) are unwrapped.
std::optional<bool> darkFromColorScheme(const QVariant &value);

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QDBusConnection bus, std::chrono::milliseconds answerLimit = kPortalAnswerLimit,
                                QObject *parent = nullptr);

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
    void read(const QString &method);
    void take(std::optional<bool> dark);

    QDBusConnection bus_;
    std::chrono::milliseconds answerLimit_;
    std::optional<bool> dark_;
    bool settled_ = false;
};

}  // namespace qorv::runner
