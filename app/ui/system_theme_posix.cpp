// Linux and macOS: nothing read from the system yet; the palette heuristic and the defaults apply.
#include "app/ui/system_theme.h"

namespace qorv {

std::optional<bool> systemAppsUseLightTheme() { return std::nullopt; }
std::optional<bool> systemAnimationsEnabled() { return std::nullopt; }

}  // namespace qorv
