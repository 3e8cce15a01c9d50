/*
 * The state change here is in dispose(): it clears _mounted before ending _lifetime, so code run
 * by ending the lifetime already finds the controller unmounted. _readSubscription() yields an
 * empty optional; the other bodies just return.
 */
#include "app/connection/home_controller.h"
namespace qorv {
void HomeController::initState() {}
void HomeController::dispose() { _mounted = false; _lifetime.end(); }
Task<std::optional<QString>> HomeController::_readSubscription() { co_return std::optional<QString>(); }
Task<> HomeController::_initialLoad(std::optional<QString>) { co_return; }
Task<> HomeController::_runStartup() { co_return; }
void HomeController::_onDesktopAction(QString) {}
void HomeController::_onLink(QUrl) {}
void HomeController::didChangeAppLifecycleState(AppLifecycleState) {}
Task<> HomeController::_resumeUrlTest(SharedFuture<>, std::int64_t) { co_return; }
Task<> HomeController::_flushWindowsReport() { co_return; }
}
