// Linux and macOS: the desktop portal's colour scheme where a session bus is there (the same
// reader the runner's tray follows); no animation setting is read, the defaults apply.
#include "app/ui/system_theme.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/desktop_color_scheme.h"

namespace qorv {
namespace {

// One reader for the process, made at first use (the first frame's theme is read then, so the
// first answer is waited for, briefly); none without an application or a bus.
DesktopColorScheme *portal() {
    static QPointer<DesktopColorScheme> scheme;
    static bool made = false;
    if (!made && QCoreApplication::instance()) {
        made = true;
        if (sessionBusPresent())
            scheme = new DesktopColorScheme(QDBusConnection::sessionBus(), kPortalAnswerLimit,
                                            QCoreApplication::instance(), kPortalStartWait);
    }
    return scheme;
}

}  // namespace

std::optional<bool> systemAppsUseLightTheme() {
    const DesktopColorScheme *scheme = portal();
    if (!scheme) return std::nullopt;
    const std::optional<bool> dark = scheme->prefersDark();
    if (!dark) return std::nullopt;
    return !*dark;
}

std::optional<bool> systemAnimationsEnabled() { return std::nullopt; }

void followSystemTheme(QObject *context, std::function<void()> onChange) {
    if (DesktopColorScheme *scheme = portal())
        QObject::connect(scheme, &DesktopColorScheme::changed, context, std::move(onChange));
}

}  // namespace qorv
