#pragma once
// What the operating system itself says about presentation, where Qt 6.4 does not pass it on.
// None: the platform has no such setting (or it could not be read); the caller falls back.
#include <optional>

namespace qorv {

// The apps' theme: true for light, false for dark (Windows: AppsUseLightTheme).
std::optional<bool> systemAppsUseLightTheme();
// Whether the system shows animations (Windows: SPI_GETCLIENTAREAANIMATION).
std::optional<bool> systemAnimationsEnabled();

}  // namespace qorv
