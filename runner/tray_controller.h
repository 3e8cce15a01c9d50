#pragma once
// The tray's behaviour: icon and tooltip per phase, the 400 ms blink while connecting, the menu's
// commands, the left-click toggle, and re-adding the icon after the taskbar restarts. It talks to
// the icon through TrayHost and to the popup through PopupControl, on an injected clock.
#include <chrono>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "runner/tray_host.h"
#include "runner/tray_state.h"

namespace qorv::runner {

inline constexpr std::chrono::milliseconds kBlinkInterval{400};

class PopupControl {
public:
    virtual ~PopupControl() = default;
    virtual bool popupVisible() const = 0;
    virtual void showNearTray() = 0;
    virtual void hidePopup() = 0;
    // Runner-to-app call on the desktop channel, fire-and-forget.
    virtual void invokeDesktopMethod(const char *method) = 0;
};

class TrayController {
public:
    struct Options {
        // The taskbar is dark (white glyphs); where it cannot be read it counts as light.
        std::function<bool()> darkTaskbar;
        // Within this span after a hide on deactivation, a left click counts as a click on a
        // visible popup: pressing the icon itself took the focus and hid it.
        std::chrono::milliseconds doubleClickInterval{500};
    };

    TrayController(TrayHost &host, PopupControl &popup, Clock &clock, Options options);
    ~TrayController();
    TrayController(const TrayController &) = delete;
    TrayController &operator=(const TrayController &) = delete;

    // Icon and tooltip first, then the icon is added.
    void start();
    // Stops the blink and removes the icon if it was added.
    void stop();

    const TrayState &state() const { return state_; }
    void setState(TrayState state);  // then updateTrayIcon
    void updateTrayIcon();
    void onTaskbarCreated();

    void onLeftClick();
    void onMenuOpen(bool open) { menuOpen_ = open; }
    void onMenuChosen(TrayMenuItem item);
    void noteDeactivationHide();

    bool trayAdded() const { return trayAdded_; }
    bool menuOpen() const { return menuOpen_; }
    bool blinkOn() const { return blinkOn_; }
    bool blinkTimerActive() const;

private:
    void onBlink();

    TrayHost &host_;
    PopupControl &popup_;
    Clock &clock_;
    Options options_;
    std::unique_ptr<Timer> blink_;
    TrayState state_;
    bool trayAdded_ = false;
    bool menuOpen_ = false;
    bool blinkOn_ = false;
    std::optional<std::int64_t> lastDeactivationHideMs_;
};

}  // namespace qorv::runner
