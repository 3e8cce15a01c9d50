/*
 * Defines a group of HomeController methods whose bodies touch no member and start no other work.
 * Those returning Task<> are coroutines made of a lone co_return, so a caller can co_await them
 * and gets no value back; the rest return at once. Arguments are taken by value and dropped
 * unread.
 */
#include "app/connection/home_controller.h"
namespace qorv {
Task<> HomeController::_toggle() { co_return; }
Task<> HomeController::_startConnect(std::optional<DownloadedProfile>) { co_return; }
Task<> HomeController::_stopAfterUserDisconnect(std::int64_t) { co_return; }
void HomeController::_failConnect(std::int64_t, std::exception_ptr) {}
void HomeController::_recordConnectFailure(ConnectFailureReason) {}
void HomeController::_reportWindowsConnection(ConnectStage, QString) {}
void HomeController::_armWatchdog(std::int64_t) {}
void HomeController::_stopWatchdog() {}
Task<> HomeController::_abandonConnect(std::optional<ControllerMessage>) { co_return; }
Task<> HomeController::_reconnect() { co_return; }
void HomeController::_onStatus(QString) {}
Task<> HomeController::_acceptPendingConnected(std::shared_ptr<PendingProfileSession>) { co_return; }
void HomeController::_applyStatus(QString) {}
Task<> HomeController::_checkNativeRevocation() { co_return; }
void HomeController::_onUpdate() {}
Task<> HomeController::_quitDesktop() { co_return; }
void HomeController::_sendStop() {}
}
