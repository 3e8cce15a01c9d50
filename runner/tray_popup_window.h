#pragma once
// The runner's one window: hosts the engine's view, registers the plug-in, serves the desktop
// channel, owns the tray icon, places itself next to the tray and hides instead of closing. It is
// first shown after the engine's first frame, so it never appears blank.
#include <memory>
#include <optional>

#include <QPoint>
#include <QStringList>

#include "base/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar_c.h"
#include "runner/desktop_channel.h"
#include "runner/link_channel.h"
#include "runner/native_events.h"
#include "runner/show_inbox.h"
#include "runner/top_level_window.h"
#include "runner/tray_controller.h"

namespace qorv::runner {

inline constexpr const char *kCorePluginName = "QorvCorePluginCApi";

class TrayPopupWindow final : public TopLevelWindow, public PopupControl, public DesktopHost {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;
        // The core plug-in's registration export; null registers none.
        QorvPluginRegisterFn registerCorePlugin = nullptr;
        std::unique_ptr<TrayHost> tray;  // null: the system tray
        Clock *clock = &Clock::system();
        // The application library's base name in the program's data folder.
        QString appLibrary = QStringLiteral("app");
        // What later starts handed over, received once the app is loaded; null: nothing comes.
        ShowInbox *inbox = nullptr;
    };

    explicit TrayPopupWindow(Options options);
    ~TrayPopupWindow() override;

    // Why onCreate() failed.
    const QString &error() const { return error_; }

    // A later start asked for the popup, with its arguments.
    void onShowRequested(const QStringList &arguments);

    // PopupControl
    bool popupVisible() const override { return isVisible(); }
    void showNearTray() override;
    void hidePopup() override;
    void invokeDesktopMethod(const char *method) override;

    // DesktopHost
    double scale() const override { return TopLevelWindow::scale(); }
    PhysRect workArea() const override;
    std::optional<PhysRect> trayIconRect() const override;
    void placeNearTray(int requestedHeight) override;
    const TrayState &trayState() const override { return tray_->state(); }
    void applyTrayState(TrayState state) override;
    void quitSoon() override;

    TrayController &tray() { return *tray_; }
    engine::Engine *engine() const { return engine_.get(); }

protected:
    bool onCreate() override;
    void onWindowDestroyed() override;
    void onColorizationChanged() override;
    bool event(QEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void hideIfInactive();
    void onScreenChanged();
    // White glyphs: the desktop prefers dark (the portal, where there is one), else the platform's
    // own reading.
    bool taskbarIsDark() const;

    Options options_;
    std::unique_ptr<TrayHost> trayHost_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::MethodChannel> channel_;
    std::unique_ptr<LinkChannel> links_;
    std::unique_ptr<NativeEventHook> nativeEvents_;
    QObject *colorScheme_ = nullptr;  // the desktop portal's preference (Linux), a child
    std::optional<bool> appDark_;     // the app's "dark" once it sent one
    std::optional<QPoint> placedAt_;  // where the runner last put the window
    bool positioning_ = false;
    int shows_ = 0;
    QString error_;
};

}  // namespace qorv::runner
