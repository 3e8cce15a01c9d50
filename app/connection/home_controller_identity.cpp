// Access-link changes of the home controller: import, replace, forget and revocation, one at a
// time through the identity queue.
#include "app/connection/home_controller.h"

namespace qorv {

// filled in by the sessions work
Task<> HomeController::_mutateIdentity(std::function<Task<>()> action, bool) {
    auto step = action();
    co_await step;
}

// filled in by the sessions work
Task<> HomeController::_import(QString) { co_return; }

// filled in by the sessions work
Task<> HomeController::_paste() { co_return; }

// filled in by the sessions work
Task<> HomeController::_enterManually() { co_return; }

// filled in by the sessions work
Task<> HomeController::_scan() { co_return; }

// filled in by the sessions work
Task<> HomeController::_forgetSubscription() { co_return; }

// filled in by the sessions work
Task<> HomeController::_handleRevoked(QString) { co_return; }

}  // namespace qorv
