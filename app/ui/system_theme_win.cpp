// Windows: the personalisation setting in the user's registry and the accessibility flag for
// animations, both read at once; a change arrives as a palette change, so nothing is followed.
#include "app/ui/system_theme.h"

#include <windows.h>

namespace qorv {

std::optional<bool> systemAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value != 0;
}

std::optional<bool> systemAnimationsEnabled() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return std::nullopt;
    return enabled != FALSE;
}

void followSystemTheme(QObject *, std::function<void()>) {}

}  // namespace qorv
