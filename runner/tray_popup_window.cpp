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
#if !defined(Q_OS_WIN)
#include "base/desktop_color_scheme.h"
#endif
#include "runner/qt_tray_host.h"
#include "runner/x11_work_area.h"

namespace qorv::runner {
namespace {

// Runner-to-app calls expect nothing back; an app without a handler is no fault.
Task<> sendAndForget(Task<engine::EncodableValue> call) {
    try {
        co_await call;
    } catch (...) {
    }
}

PhysRect physicalScreen(const QScreen *screen) {
    return toPhysical(screen->geometry(), screen->geometry().topLeft(), screen->devicePixelRatio());
}

// Qt's available geometry, narrowed on X11 to the work area the window manager publishes or the
// panels reserve (without a window manager Qt gives the whole screen, panels included).
PhysRect physicalAvailable(const QScreen *screen) {
    const PhysRect qt = toPhysical(screen->availableGeometry(), screen->geometry().topLeft(), screen->devicePixelRatio());
    const std::optional<PhysRect> x11 = x11WorkArea(physicalScreen(screen));
    if (!x11) return qt;
    const PhysRect r{std::max(qt.left, x11->left), std::max(qt.top, x11->top), std::min(qt.right, x11->right),
                     std::min(qt.bottom, x11->bottom)};
    return r.right > r.left && r.bottom > r.top ? r : qt;
}

}  // namespace

TrayPopupWindow::TrayPopupWindow(Options options) : options_(std::move(options)) {
    trayHost_ = options_.tray ? std::move(options_.tray) : std::make_unique<QtTrayHost>();
    TrayController::Options trayOptions;
    trayOptions.darkTaskbar = [this] { return taskbarIsDark(); };
    trayOptions.doubleClickInterval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    tray_ = std::make_unique<TrayController>(*trayHost_, *this, *options_.clock, std::move(trayOptions));
#if !defined(Q_OS_WIN)
    if (sessionBusPresent()) {
        auto *scheme = new DesktopColorScheme(QDBusConnection::sessionBus(), kPortalAnswerLimit, this);
        connect(scheme, &DesktopColorScheme::changed, this, [this] { tray_->updateTrayIcon(); });
        colorScheme_ = scheme;
    }
#endif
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
    serveDesktopChannel(*channel_, *this);
    ShowInbox *inbox = options_.inbox;
    links_ = std::make_unique<LinkChannel>(engine_->messenger(), [inbox] {
        if (inbox) inbox->linkDelivered();
    });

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
    // Hand-overs that were answered while we loaded are waiting for this.
    if (inbox) inbox->setReceiver(this, [this](const QStringList &arguments) { onShowRequested(arguments); });
    return true;
}

void TrayPopupWindow::onWindowDestroyed() {
    if (options_.inbox) options_.inbox->close();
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
    in.panel = panelSide(physicalScreen(target), in.workArea);
    in.requestedHeight = requestedHeight;
    in.currentHeight = static_cast<int>(std::lround(height() * s));
    in.minimumHeight = static_cast<int>(std::ceil(minimumHeight() * s));
    Placement p = runner::placeNearTray(in);

    positioning_ = true;
    for (int pass = 0; pass < 2; ++pass) {
        const QRect logical = toLogical({p.x, p.y, p.x + p.width, p.y + p.height}, origin, s);
        placedAt_ = logical.topLeft();
        setGeometry(QRect(logical.topLeft(), QSize(kPopupWidth, std::max(1, logical.height()))));
        // A constraint of the window's own (its view's minimum) may have changed the height:
        // place once more for the height it took.
        const int taken = static_cast<int>(std::lround(height() * s));
        if (pass > 0 || std::abs(taken - p.height) <= 1) break;
        in.requestedHeight = taken;
        in.minimumHeight = taken;
        p = runner::placeNearTray(in);
    }
    positioning_ = false;
    if (isVisible()) raise();
}

bool TrayPopupWindow::taskbarIsDark() const {
#if !defined(Q_OS_WIN)
    if (const auto *scheme = qobject_cast<const DesktopColorScheme *>(colorScheme_))
        if (const std::optional<bool> dark = scheme->prefersDark()) return *dark;
#endif
    return native::taskbarIsDark();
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
