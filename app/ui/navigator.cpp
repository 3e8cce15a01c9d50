#include "app/ui/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "app/ui/ui_context.h"

namespace qorv {

namespace {

// Fades `w` between opacities; at 0 ms it jumps. `done` runs at the end (also at once).
void fade(QWidget *w, double from, double to, int ms, std::function<void()> done) {
    if (ms <= 0) {
        w->setGraphicsEffect(nullptr);
        if (done) done();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(from);
    w->setGraphicsEffect(effect);
    auto *anim = new QVariantAnimation(w);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    QPointer<QWidget> target(w);
    QObject::connect(anim, &QVariantAnimation::finished, w, [target, done = std::move(done)] {
        // A fully opaque widget paints faster without the effect.
        if (target) target->setGraphicsEffect(nullptr);
        if (done) done();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

Route::Route(QWidget *parent) : QWidget(parent) {
    // It holds the focus while none of its controls does, but Tab stops only at controls.
    setFocusPolicy(Qt::ClickFocus);
    // Clicks never fall through a modal route to the page below.
    setAttribute(Qt::WA_NoMousePropagation);
}

Route::~Route() {
    // Destroyed while open: the opener gets none.
    if (done_ && !done_->isCompleted()) {
        auto done = done_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done] { done->complete(RouteResult{}); }, Qt::QueuedConnection);
    }
}

void Route::handleBack() { pop(); }

void Route::pop(RouteResult result) {
    if (navigator_) navigator_->pop(this, std::move(result));
}

void Route::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Navigator::Navigator(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("navigator")); }

Navigator::~Navigator() {
    for (auto &r : routes_) {
        if (r && r->done_) completeLater(r->done_, std::nullopt);
    }
}

Navigator *Navigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(w))) return n;
    }
    return nullptr;
}

void Navigator::setHome(QWidget *home) {
    if (home_) home_->deleteLater();
    home_ = home;
    if (!home) return;
    home->setParent(this);
    home->setGeometry(rect());
    home->lower();
    home->show();
}

void Navigator::completeLater(const std::shared_ptr<Completer<RouteResult>> &done, RouteResult result) {
    auto keep = done;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [keep, r = std::move(result)]() mutable { keep->complete(std::move(r)); },
        Qt::QueuedConnection);
}

SharedFuture<RouteResult> Navigator::push(Route *route, int transitionMs) {
    auto done = std::make_shared<Completer<RouteResult>>();
    // What had the focus on the page below takes it back when the last route closes.
    if (routes_.empty()) {
        // A route that took the focus while it was built leaves the page's last focus child.
        QWidget *focused = QApplication::focusWidget();
        if (home_ && !home_->isAncestorOf(focused)) focused = home_->focusWidget();
        focusBelow_ = (home_ && home_->isAncestorOf(focused)) ? focused : nullptr;
    }
    // The control below that the route's close hands the focus back to.
    if (Route *below = current()) {
        QWidget *focused = QApplication::focusWidget();
        if (!below->isAncestorOf(focused)) focused = below->focusWidget();
        route->opener_ = below->isAncestorOf(focused) ? focused : nullptr;
    }
    // A route that chose its own first control (a dialog's default button) keeps that choice.
    QPointer<QWidget> chosen = route->focusWidget();
    route->done_ = done;
    route->navigator_ = this;
    route->setParent(this);
    route->setGeometry(rect());
    routes_.emplace_back(route);
    route->show();
    route->raise();
    raiseOverlays();
    const UiContext *ui = UiContext::find(this);
    if (chosen && chosen != route && route->isAncestorOf(chosen) && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
    } else if (ui && ui->tv()) {
        // A television's panel page gives its first control the focus after its first frame; the
        // route holding it meanwhile would be announced as a nameless box. Only when nothing in
        // the route took it does the route hold it (the remote's rules then find a control).
        if (QWidget *focused = QApplication::focusWidget(); focused && !route->isAncestorOf(focused))
            focused->clearFocus();
        QPointer<Route> shown(route);
        QTimer::singleShot(0, this, [this, shown] {
            if (shown && current() == shown && !shown->isAncestorOf(QApplication::focusWidget()))
                shown->setFocus(Qt::OtherFocusReason);
        });
    } else {
        route->setFocus(Qt::OtherFocusReason);
    }
    QPointer<Route> guard(route);
    fade(route, 0.0, 1.0, transitionMs, [this, guard] {
        if (guard) updateCovered();
    });
    emit routesChanged();
    return done->future();
}

void Navigator::pop(Route *route, RouteResult result, int transitionMs) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end() || !route) return;
    const bool wasTop = std::next(it) == routes_.end();
    routes_.erase(it);
    auto done = std::exchange(route->done_, {});
    route->navigator_ = nullptr;
    updateCovered();
    auto takes = [](const QWidget *w, const QWidget *in) {
        return w && in->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(in) && (w->focusPolicy() & Qt::TabFocus);
    };
    if (auto *top = current()) {
        // The route below gets the focus back where it was: the control that opened this one.
        QWidget *opener = route->opener_.data();
        if (wasTop && takes(opener, top)) opener->setFocus(Qt::OtherFocusReason);
        else if (wasTop || !top->isAncestorOf(QApplication::focusWidget())) top->setFocus(Qt::OtherFocusReason);
    } else if (home_) {
        QWidget *below = focusBelow_.data();
        focusBelow_ = nullptr;
        if (below && home_->isAncestorOf(below) && below->isEnabled() && below->isVisibleTo(home_))
            below->setFocus(Qt::OtherFocusReason);
        else
            home_->setFocus(Qt::OtherFocusReason);
    }
    if (done) completeLater(done, std::move(result));
    QPointer<Route> guard(route);
    route->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade(route, 1.0, 0.0, transitionMs, [guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
    emit routesChanged();
}

void Navigator::popToFirst() {
    while (!routes_.empty()) {
        Route *top = current();
        if (!top) {
            routes_.pop_back();
            continue;
        }
        pop(top, std::nullopt, 0);
    }
}

bool Navigator::showsOnTop(const QWidget *page) const {
    if (!page) return false;
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (*it == page) return true;
        if (*it && (*it)->opaque()) return false;
    }
    return page == home_;
}

void Navigator::addOverlay(QWidget *overlay) {
    overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), nullptr), overlays_.end());
    overlay->setParent(this);
    overlays_.emplace_back(overlay);
    overlay->show();
    overlay->raise();
}

void Navigator::raiseOverlays() {
    for (auto &o : overlays_)
        if (o) o->raise();
}

void Navigator::updateCovered() {
    // Everything under the topmost opaque route is hidden, the rest shown.
    bool covered = false;
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        Route *r = *it;
        if (!r) continue;
        r->setVisible(!covered);
        if (r->opaque() && !r->graphicsEffect()) covered = true;
    }
    if (home_) home_->setVisible(!covered);
}

bool Navigator::focusNextPrevChild(bool next) {
    QWidget *focused = QApplication::focusWidget();
    // Called while the control is being disabled (its enabled change comes after): it stays.
    if (focused && focused != keptDisabled_ && isAncestorOf(focused) && !focused->isEnabled() &&
        focused->isVisible()) {
        if (keptDisabled_) keptDisabled_->removeEventFilter(this);
        keptDisabled_ = focused;
        focused->installEventFilter(this);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event) {
    if (watched == keptDisabled_ && event->type() == QEvent::EnabledChange && keptDisabled_->isEnabled()) {
        keptDisabled_->removeEventFilter(this);
        keptDisabled_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

void Navigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (home_) home_->setGeometry(rect());
    for (auto &r : routes_)
        if (r) r->setGeometry(rect());
}

}  // namespace qorv
