// Profile sessions of the home controller: promotion of the pending session, the profile cache,
// confirmation, the app-owned refresh and the hand-over of the refresh to the tunnel service.
#include "app/connection/home_controller.h"

namespace qorv {

// filled in by the sessions work
Task<> HomeController::_tryPromotePendingSession() { co_return; }

// filled in by the sessions work
Task<> HomeController::_confirmAppliedSession(AppliedProfileSession) { co_return; }

// filled in by the sessions work
Task<> HomeController::_saveAppliedProfileCache(AppliedProfileSession, std::function<bool()>) { co_return; }

// filled in by the sessions work
SharedFuture<> HomeController::_refreshProfile() { return completedFuture(); }

// filled in by the sessions work
Task<> HomeController::_doRefreshProfile() { co_return; }

// filled in by the sessions work
void HomeController::_armProfileRetry() {}

// filled in by the sessions work
void HomeController::_armProfileRefresh(std::optional<std::chrono::milliseconds>) {}

// filled in by the sessions work
Task<std::optional<QString>> HomeController::_resolveAuthoritativeRunningDigest(QString) {
    co_return std::optional<QString>();
}

// filled in by the sessions work
SharedFuture<bool> HomeController::_ensureNativeRefreshOwner() { return completedFuture(false); }

// filled in by the sessions work
Task<bool> HomeController::_adoptNativeRefreshOwner() { co_return false; }

// filled in by the sessions work
Task<bool> HomeController::_acceptNativeRefresh(std::optional<engine::EncodableMap>, QString,
                                                std::function<bool()>) {
    co_return false;
}

// filled in by the sessions work
Task<> HomeController::_syncRunningSessionFromOwner() { co_return; }

// filled in by the sessions work
void HomeController::_scheduleAttachedProfileRefresh() {}

// filled in by the sessions work
Task<> HomeController::_scheduleAttachedRefresh() { co_return; }

// filled in by the sessions work
void HomeController::_updateRoutingOwner(std::optional<QString>, std::optional<QString>, std::optional<QString>) {}

// filled in by the sessions work
Task<> HomeController::_clearProfileCache() { co_return; }

}  // namespace qorv
