// Traffic statistics, path recheck, exit probe and the UI clock of the home controller.
#include "app/connection/home_controller.h"

namespace qorv {

// filled in by the sessions work
Task<> HomeController::_observeStats() { co_return; }

// filled in by the sessions work
void HomeController::_stopObservingStats() {}

// filled in by the sessions work
void HomeController::_onStats(CoreStats) {}

// filled in by the sessions work
bool HomeController::_pathSilent(const CoreStats &) const { return false; }

// filled in by the sessions work
void HomeController::_considerPathRecheck(bool) {}

// filled in by the sessions work
void HomeController::_invalidateExit(bool) {}

// filled in by the sessions work
Task<> HomeController::_probeExit(int) { co_return; }

// filled in by the sessions work
void HomeController::_syncUiClock() {}

}  // namespace qorv
