#include "runner/top_level_window.h"

#include <limits>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include "runner/native_window.h"
#include "runner/tray_icons.h"

namespace qorv::runner {

QScreen *nearestScreen(QPoint point) {
    if (QScreen *s = QGuiApplication::screenAt(point)) return s;
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qint64 dx = point.x() < g.left() ? g.left() - point.x() : point.x() > g.right() ? point.x() - g.right() : 0;
        const qint64 dy = point.y() < g.top() ? g.top() - point.y() : point.y() > g.bottom() ? point.y() - g.bottom() : 0;
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

QScreen *nearestScreen(const QRect &rect) { return nearestScreen(rect.center()); }

TopLevelWindow::TopLevelWindow() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(appIcon());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TopLevelWindow::~TopLevelWindow() = default;

bool TopLevelWindow::createTopLevelWindow(const QString &title, QPoint origin, QSize size) {
    setWindowTitle(title);
    setGeometry(QRect(origin, size));
    // The native window exists from here, so its screen and DPI are known before anything shows.
    create();
    if (!windowHandle()) return false;
    native::applySystemTheme(nativeHandle());
    return onCreate();
}

void TopLevelWindow::destroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    hide();
    onWindowDestroyed();
    if (quitOnDestroy_) QCoreApplication::quit();
}

double TopLevelWindow::scale() const {
    const QScreen *s = screen();
    return s ? s->devicePixelRatio() : devicePixelRatioF();
}

void *TopLevelWindow::nativeHandle() const {
    return windowHandle() ? reinterpret_cast<void *>(windowHandle()->winId()) : nullptr;
}

void TopLevelWindow::embedChildView(QWidget *view) {
    childView_ = view;
    layout()->addWidget(view);
    // The view's pages give the focus to their controls; the view itself, an unnamed box, takes none.
}

void TopLevelWindow::onColorizationChanged() { native::applySystemTheme(nativeHandle()); }

bool TopLevelWindow::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate && childView_) {
        // Back to the view's control that had the focus; the view itself, an unnamed box, takes
        // none (without a control nothing in the window says it has the focus).
        QWidget *inside = childView_->focusWidget();
        if (inside && inside != childView_ && inside->isVisible() && inside->isEnabled())
            inside->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QWidget::event(e);
}

}  // namespace qorv::runner
