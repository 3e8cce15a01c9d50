#include "runner/native_window.h"

#include <cstdlib>
#include <cstring>

namespace qorv::runner::native {

// stdio is inherited from whoever started us; there is no window manager attribute to set.
void prepareConsole() {}

const char *prepareDisplay() {
    const auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        if (std::strncmp(platform, "xcb", 3) == 0 && !set("DISPLAY")) return "no X display (DISPLAY is not set)";
        if (std::strncmp(platform, "wayland", 7) == 0 && !set("WAYLAND_DISPLAY"))
            return "no Wayland display (WAYLAND_DISPLAY is not set)";
        return "";  // offscreen, vnc and the like need nothing
    }
    if (set("DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return "";
    }
    if (set("WAYLAND_DISPLAY")) return "";
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}
void initComApartment() {}
void releaseComApartment() {}
bool applySystemTheme(void *) { return false; }
void setDarkAttribute(void *, bool) {}
void requestRoundCorners(void *) {}
bool taskbarIsDark() { return false; }

}  // namespace qorv::runner::native
