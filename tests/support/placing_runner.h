#pragma once
// The runner's side of the desktop channel with its own handler and placement arithmetic, for
// tests of what the app lays out in a popup the runner sizes: "resize" gives the window (and its
// navigator) the height the runner would over the work area, next to the tray icon. While it
// lives it is the default messenger of every desktop bridge, and every panel is framed as on the
// desktop.
#include <optional>
#include <utility>

#include <QWidget>

#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "runner/desktop_channel.h"
#include "runner/placement.h"

namespace qorv::test {

class PlacingDesktopHost final : public runner::DesktopHost {
public:
    double scale() const override { return 1.0; }
    runner::PhysRect workArea() const override { return area; }
    std::optional<runner::PhysRect> trayIconRect() const override { return trayIcon; }
    void placeNearTray(int height) override {
        if (!window) return;
        const runner::Placement p = runner::placeNearTray({.scale = 1.0, .workArea = area, .trayIcon = trayIcon,
                                                           .requestedHeight = height, .currentHeight = window->height()});
        window->resize(runner::kPopupWidth, p.height);
        if (nav) nav->resize(runner::kPopupWidth, p.height);
    }
    const runner::TrayState &trayState() const override { return tray; }
    void applyTrayState(runner::TrayState state) override { tray = std::move(state); }
    void quitSoon() override {}

    // A 1920 × 1080 screen above a 40 px taskbar, the icon in it.
    runner::PhysRect area{0, 0, 1920, 1040};
    runner::PhysRect trayIcon{1500, 1048, 1524, 1072};
    QWidget *window = nullptr;
    QWidget *nav = nullptr;
    runner::TrayState tray;
};

struct PlacingRunner {
    engine::MessageTransport transport;
    PlacingDesktopHost host;
    engine::MethodChannel channel{transport.nativeMessenger(), runner::kDesktopChannel};

    PlacingRunner() {
        runner::serveDesktopChannel(channel, host);
        DesktopWindowBridge::setDefaultMessenger(transport.appMessenger());
        installDesktopPageSurfaces();
    }
    ~PlacingRunner() {
        setPageSurfaceFactory({});
        DesktopWindowBridge::setDefaultMessenger({});
    }
};

}  // namespace qorv::test
