// What the home screen reads beyond the common getters, and the actions it wires.
#include "app/connection/controller/home_controller.h"

namespace qorv {

const HomeViewKeys &HomeController::currentViewKeys() {
    if (viewKeysEpoch != identityEpoch) {
        // A new link: the views under these keys start fresh.
        viewKeys = HomeViewKeys{++lastViewKey, ++lastViewKey, ++lastViewKey, ++lastViewKey};
        viewKeysEpoch = static_cast<int>(identityEpoch);
    }
    return viewKeys;
}

bool HomeController::isPathFresh() const { return pathTimer && pathTimer->isActive(); }

void HomeController::paste() {
    if (!mounted_) return;
    spawn(_paste(), "paste");
}

void HomeController::enterManually() {
    if (!mounted_) return;
    spawn(_enterManually(), "manual entry");
}

}  // namespace qorv
