#pragma once
// What the operating system itself says about presentation, where Qt 6.4 does not pass it on.
// None: the platform has no such setting (or it could not be read); the caller falls back.
#include <functional>
#include <optional>

class QObject;

namespace qorv {

// The apps' theme: true for light, false for dark (Windows: AppsUseLightTheme; Linux: the
// desktop portal's colour scheme; its first answer is waited for, up to a quarter second).
std::optional<bool> systemAppsUseLightTheme();
// Whether the system shows animations (Windows: SPI_GETCLIENTAREAANIMATION).
std::optional<bool> systemAnimationsEnabled();

// Where the system tells its theme only asynchronously (Linux: the portal over D-Bus), onChange
// runs, while context lives, whenever the answer above may have changed. Windows tells a change
// as a palette change, so there it does nothing.
void followSystemTheme(QObject *context, std::function<void()> onChange);

}  // namespace qorv
