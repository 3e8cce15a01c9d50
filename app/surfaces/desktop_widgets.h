#pragma once
// Desktop helpers handed to the views.

namespace qorv {

// The settings sheet's quit: the same "quitApp" action the tray menu gives.
void quitDesktop();

}  // namespace qorv
