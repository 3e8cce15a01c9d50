/*
 * Turns the app's state into a tray icon, tooltip and menu, and turns clicks on them into popup
 * actions or calls to the app. State changes, blink ticks and a taskbar restart all go through
 * updateTrayIcon(), which pushes the whole look again from state_ and blinkOn_. The host's
 * callbacks capture this object, so the destructor clears them.
 */
#include "runner/tray_controller.h"

namespace qorv::runner {

TrayController::TrayController(TrayHost &host, PopupControl &popup, Clock &clock, Options options)
    : host_(host), popup_(popup), clock_(clock), options_(std::move(options)), blink_(clock.createTimer()) {
    host_.setEvents({
        [this] { onLeftClick(); },
        [this](bool open) { onMenuOpen(open); },
        [this](TrayMenuItem item) { onMenuChosen(item); },
    });
}

TrayController::~TrayController() {
    blink_->stop();
    host_.setEvents({});
}

void TrayController::start() {
    updateTrayIcon();
    trayAdded_ = host_.add();
}

void TrayController::stop() {
    blink_->stop();
    // trayAdded_ holds the result of the latest add(), so a refused icon is not removed.
    if (trayAdded_) host_.remove();
}

void TrayController::setState(TrayState state) {
    state_ = std::move(state);
    updateTrayIcon();
}

void TrayController::updateTrayIcon() {
    const bool dark = options_.darkTaskbar && options_.darkTaskbar();
    host_.setIcon(trayIconId(state_.phase, blinkOn_, dark));
    host_.setToolTip(trayToolTip(state_.statusText));
    host_.setMenu({state_.statusText, state_.toggleLabel, state_.settingsLabel, state_.quitLabel});
    // One blink pending at most; a hidden, idle or connected tray has no timer at all.
    blink_->stop();
    // Each tick comes back here through onBlink() and arms the next, so blinking ends once
    // trayBlinks() turns false. A setState() in mid-blink restarts the full interval.
    if (trayBlinks(state_)) blink_->start(kBlinkInterval, [this] { onBlink(); });
}

void TrayController::onBlink() {
    blinkOn_ = !blinkOn_;
    updateTrayIcon();
}

bool TrayController::blinkTimerActive() const { return blink_->isActive(); }

void TrayController::onTaskbarCreated() {
    trayAdded_ = host_.add();
    updateTrayIcon();
}

void TrayController::noteDeactivationHide() { lastDeactivationHideMs_ = clock_.monotonicMs(); }

void TrayController::onLeftClick() {
    if (popup_.popupVisible()) {
        popup_.hidePopup();
        return;
    }
    // With a 500 ms interval and a hide at 10000, a click at 10500 is swallowed and one at 10501
    // shows the popup. The reset lets one hide swallow one click at most.
    if (lastDeactivationHideMs_ &&
        clock_.monotonicMs() - *lastDeactivationHideMs_ <= options_.doubleClickInterval.count()) {
        // The press on the icon hid the popup just now; this click meant "hide".
        lastDeactivationHideMs_.reset();
        return;
    }
    popup_.showNearTray();
}

void TrayController::onMenuChosen(TrayMenuItem item) {
    switch (item) {
    case TrayMenuItem::Toggle:
        // The popup comes up first here, but the toggle call is sent either way.
        if (!state_.hasSubscription) popup_.showNearTray();
        popup_.invokeDesktopMethod("toggleConnection");
        break;
    case TrayMenuItem::Settings:
        popup_.showNearTray();
        popup_.invokeDesktopMethod("openSettings");
        break;
    case TrayMenuItem::Quit:
        popup_.invokeDesktopMethod("quitApp");
        break;
    case TrayMenuItem::Status:
        break;
    }
}

}  // namespace qorv::runner
