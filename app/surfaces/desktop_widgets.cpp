#include "app/surfaces/desktop_widgets.h"

#include "app/surfaces/desktop_surface.h"

namespace qorv {

void quitDesktop() { DesktopWindowBridge::requestQuit(); }

}  // namespace qorv
