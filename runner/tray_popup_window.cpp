#include "runner/tray_popup_window.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include "base/async.h"
#include "base/log.h"
#include "runner/native_window.h"
#include "runner/qt_tray_host.h"

namespace qorv::runner {
namespace {

// Runner-to-app calls expect nothing back; an app without a handler is no fault.
Task<> sendAndForget(Task<engine::EncodableValue> call) {
    try {
        co_await call;
    } catch (...) {
    }
}

PhysRect physicalAvailable(const QScreen *screen) {
    return toPhysical(screen->availableGeometry(), screen->geometry().topLeft(), screen->devicePixelRatio());
}

}  // namespace

TrayPopupWindow::TrayPopupWindow(Options options) : options_(std::move(options)) {
    trayHost_ = options_.tray ? std::move(options_.tray) : std::make_unique<QtTrayHost>();
    TrayController::Options trayOptions;
    trayOptions.darkTaskbar = [] { return native::taskbarIsDark(); };
    trayOptions.doubleClickInterval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    tray_ = std::make_unique<TrayController>(*trayHost_, *this, *options_.clock, std::move(trayOptions));
    setFixedWidth(kPopupWidth);
}

TrayPopupWindow::~TrayPopupWindow() {
    if (!destroyed()) onWindowDestroyed();
}

bool TrayPopupWindow::onCreate() {
    native::requestRoundCorners(nativeHandle());
    engine_ = std::make_unique<engine::Engine>(options_.arguments);
    embedChildView(engine_->view());
    if (options_.registerCorePlugin) engine_->registerPlugin(kCorePluginName, options_.registerCorePlugin);

    channel_ = std::make_unique<engine::MethodChannel>(engine_->messenger(), kDesktopChannel);
    channel_->setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
        handleDesktopCall(*this, call, std::move(result));
    });
    links_ = std::make_unique<LinkChannel>(engine_->messenger());

    nativeEvents_ = NativeEventHook::install({
        [this] { onColorizationChanged(); },
        [this] { tray_->updateTrayIcon(); },
        [this] { tray_->onTaskbarCreated(); },
    });
    if (QWindow *w = windowHandle()) connect(w, &QWindow::screenChanged, this, &TrayPopupWindow::onScreenChanged);

    tray_->start();

    try {
        engine_->runApp(options_.appLibrary);
    } catch (const engine::AppLoadError &e) {
        error_ = QString::fromUtf8(e.what());
        if (!e.path().isEmpty()) error_ += QStringLiteral(": ") + e.path();
        return false;
    }
    if (!engine_->view()->rootView()) {
        error_ = QStringLiteral("the application installed no view");
        return false;
    }
    // Shown with content, never blank: after the next frame, which the redraw makes sure is asked.
    QPointer<TrayPopupWindow> self(this);
    engine_->frames().postFrame([self] {
        if (self && !self->destroyed()) self->showNearTray();
    });
    engine_->view()->forceRedraw();
    return true;
}

void TrayPopupWindow::onWindowDestroyed() {
    tray_->stop();
    nativeEvents_.reset();
    channel_.reset();
    links_.reset();
    engine_.reset();
}

void TrayPopupWindow::onShowRequested(const QStringList &arguments) {
    if (destroyed()) return;
    showNearTray();
    if (links_)
        for (const QString &link : forwardedLinks(arguments)) links_->deliver(link);
}

void TrayPopupWindow::showNearTray() {
    ++shows_;
    placeNearTray(0);
    show();
    raise();
    activateWindow();
    invokeDesktopMethod("placementChanged");
}

void TrayPopupWindow::hidePopup() { hide(); }

void TrayPopupWindow::invokeDesktopMethod(const char *method) {
    if (!channel_) return;
    spawn(sendAndForget(channel_->invokeMethod(method)), "desktop call");
}

PhysRect TrayPopupWindow::workArea() const {
    return physicalAvailable(nearestScreen(geometry()));
}

std::optional<PhysRect> TrayPopupWindow::trayIconRect() const {
    if (!tray_->trayAdded()) return std::nullopt;
    const std::optional<QRect> icon = trayHost_->iconGeometry();
    if (!icon) return std::nullopt;
    const QScreen *s = nearestScreen(*icon);
    return toPhysical(*icon, s->geometry().topLeft(), s->devicePixelRatio());
}

void TrayPopupWindow::placeNearTray(int requestedHeight) {
    std::optional<QRect> icon;
    if (tray_->trayAdded()) icon = trayHost_->iconGeometry();
    // Anchored: the screen of the icon; otherwise the window's own.
    QScreen *target = icon ? nearestScreen(*icon) : nearestScreen(geometry());
    if (!target) return;
    const double s = target->devicePixelRatio();
    const QPoint origin = target->geometry().topLeft();

    PlacementInput in;
    in.scale = s;
    in.workArea = physicalAvailable(target);
    if (icon) in.trayIcon = toPhysical(*icon, origin, s);
    in.requestedHeight = requestedHeight;
    in.currentHeight = static_cast<int>(std::lround(height() * s));
    const Placement p = runner::placeNearTray(in);

    const QRect logical = toLogical({p.x, p.y, p.x + p.width, p.y + p.height}, origin, s);
    positioning_ = true;
    placedAt_ = logical.topLeft();
    setGeometry(QRect(logical.topLeft(), QSize(kPopupWidth, std::max(1, logical.height()))));
    positioning_ = false;
    if (isVisible()) raise();
}

void TrayPopupWindow::applyTrayState(TrayState state) {
    appDark_ = state.dark;
    native::setDarkAttribute(nativeHandle(), state.dark);
    tray_->setState(std::move(state));
}

void TrayPopupWindow::quitSoon() {
    // Queued behind the reply that is already on its way.
    QMetaObject::invokeMethod(this, [this] { destroyWindow(); }, Qt::QueuedConnection);
}

void TrayPopupWindow::onColorizationChanged() {
    // Once the app has chosen, its choice wins over the system's.
    if (appDark_) native::setDarkAttribute(nativeHandle(), *appDark_);
    else TopLevelWindow::onColorizationChanged();
}

bool TrayPopupWindow::event(QEvent *e) {
    if (e->type() == QEvent::WindowDeactivate && isVisible()) {
        // Deactivation arrives before the tray menu says it opened: decide on the next turn,
        // unless the popup was shown again in between.
        const int shown = shows_;
        QTimer::singleShot(0, this, [this, shown] {
            if (shown == shows_) hideIfInactive();
        });
    }
    return TopLevelWindow::event(e);
}

void TrayPopupWindow::hideIfInactive() {
    if (destroyed() || !isVisible() || isActiveWindow() || tray_->menuOpen()) return;
    hide();
    tray_->noteDeactivationHide();
}

void TrayPopupWindow::moveEvent(QMoveEvent *e) {
    TopLevelWindow::moveEvent(e);
    // Move events may come after the move (X11): the runner's own moves are known by position.
    if (positioning_ || (placedAt_ && e->pos() == *placedAt_) || !isVisible()) return;
    invokeDesktopMethod("placementChanged");
}

void TrayPopupWindow::closeEvent(QCloseEvent *e) {
    if (destroyed()) {
        e->accept();
        return;
    }
    e->ignore();
    hide();
}

void TrayPopupWindow::onScreenChanged() {
    if (destroyed()) return;
    placeNearTray(0);
    invokeDesktopMethod("placementChanged");
}

}  // namespace qorv::runner
