#include "app/widgets/tv_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"

namespace qorv {

namespace {

constexpr double kRingGrow = 6;
constexpr double kGlowWidth = 5;
constexpr double kGlowAlpha = 0.22;
constexpr double kGlowSigma = 8;
constexpr double kLineWidth = 2.5;
// Room around a frame for the ring and its glow (grow + half the glow stroke + 3 sigma).
constexpr int kRingPad = 34;
// The frame keeps room around what it holds, so the ring (6 px out, 2.5 px wide) is not cut
// off by the parent's edge or the next control.
constexpr int kFrameMargin = 9;
constexpr double kFocusedScale = 1.03;
constexpr int kZoomMs = 160;
constexpr int kScrollMs = 160;

int gameButtonAKey = 0;

const char *const kAutofocusProperty = "tvAutofocus";

bool isTextField(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

bool isArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

QScrollArea *enclosingScrollArea(const QWidget *w) {
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) return area;
    }
    return nullptr;
}

// Keeps `w` visible at the end of its scroll view.
void revealInScroll(QWidget *w) {
    if (QScrollArea *area = enclosingScrollArea(w); area && area->widget() && area->widget()->isAncestorOf(w))
        area->ensureWidgetVisible(w, 0, 16);
}

void focusStop(QWidget *w) {
    w->setFocus(Qt::OtherFocusReason);
    revealInScroll(w);
}

// The scope a control belongs to: its side panel, else its route, else its window.
QWidget *scopeOf(QWidget *w) {
    if (TvPanelFrame *panel = TvPanelFrame::enclosing(w)) return panel;
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(p)) return route;
    }
    return w->window();
}

// The first stop before or after `from` in view order, round the end of `scope`; `from` need not
// be a stop (a control that disabled itself keeps the focus).
QWidget *stopBeside(const QWidget *scope, const QWidget *from, bool forward) {
    const QList<QWidget *> order = tvViewOrder(scope);
    const int at = int(order.indexOf(const_cast<QWidget *>(from)));
    const int n = int(order.size());
    if (at < 0) {
        const QList<QWidget *> stops = tvFocusStops(scope);
        if (stops.isEmpty()) return nullptr;
        return forward ? stops.first() : stops.last();
    }
    for (int i = 1; i < n; ++i) {
        QWidget *w = order[((forward ? at + i : at - i) % n + n) % n];
        if (isTvFocusStop(scope, w)) return w;
    }
    return nullptr;
}

// Remembers the control that last had the focus inside each route, for when the route above it
// closes and the navigator hands the focus to the route itself.
const char *const kLastFocusProperty = "tvLastFocus";

void rememberFocus(QWidget *now) {
    for (QWidget *p = now ? now->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(p)) {
            route->setProperty(kLastFocusProperty, QVariant::fromValue(QPointer<QWidget>(now)));
            return;
        }
    }
}

QWidget *rememberedFocus(const QWidget *route) {
    const auto last = route->property(kLastFocusProperty).value<QPointer<QWidget>>();
    QWidget *w = last.data();
    if (!w || !route->isAncestorOf(w) || !w->isEnabled() || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
        return nullptr;
    return w;
}

// A three-pass box blur approximating a Gaussian of `sigma`, in place on a premultiplied image.
void blurImage(QImage &image, double sigma) {
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int i = 0; i < count; ++i) {
            auto px = [&](int j) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(i))[j]
                                  : reinterpret_cast<QRgb *>(image.scanLine(j))[i];
            };
            for (int j = 0; j < length; ++j) line[j] = px(j);
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](int j, int sign) {
                if (j < 0 || j >= length) return;
                const QRgb c = line[j];
                sum[0] += sign * qAlpha(c);
                sum[1] += sign * qRed(c);
                sum[2] += sign * qGreen(c);
                sum[3] += sign * qBlue(c);
            };
            for (int j = -radius; j < radius; ++j) add(j, 1);
            const int n = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                add(j + radius, 1);
                px(j) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                add(j - radius, -1);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// ---- what assistive technology reads of a frame that is a focus stop

// The control a frame wraps, for its role and name: the child itself when it is a control, else
// its one control inside; none for a box of texts and pictures.
QWidget *wrappedControl(const TvFocusFrame *frame) {
    QWidget *child = frame->child();
    if (!child) return nullptr;
    auto isControl = [](QWidget *w) {
        if (qobject_cast<QAbstractButton *>(w) || isTextField(w)) return true;
        // A painted control that names itself as one (the connection switch).
        const QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        const QAccessible::Role role = i ? i->role() : QAccessible::NoRole;
        return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::EditableText;
    };
    if (isControl(child)) return child;
    QWidget *found = nullptr;
    for (QWidget *w : child->findChildren<QWidget *>()) {
        if (!isControl(w)) continue;
        if (found) return nullptr;
        found = w;
    }
    return found;
}

class TvFrameAccessible final : public QAccessibleWidget {
public:
    explicit TvFrameAccessible(TvFocusFrame *frame) : QAccessibleWidget(frame, QAccessible::Grouping) {}

    QAccessible::Role role() const override {
        if (QAccessibleInterface *inner = wrapped()) return inner->role();
        return frame()->props().onActivate ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty() || (t != QAccessible::Name && t != QAccessible::Description)) return own;
        if (QAccessibleInterface *inner = wrapped()) return inner->text(t);
        if (t != QAccessible::Name || !frame()->child()) return own;
        // A box of texts (a code and its caption): named by what it shows.
        if (!frame()->child()->accessibleName().isEmpty()) return frame()->child()->accessibleName();
        QStringList parts;
        for (QWidget *w : frame()->child()->findChildren<QWidget *>()) {
            if (w->isVisibleTo(frame()) && !w->accessibleName().isEmpty()) parts << w->accessibleName();
        }
        return parts.join(QLatin1Char(' '));
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (frame()->props().onActivate && !names.contains(pressAction())) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && frame()->props().onActivate) {
            frame()->props().onActivate();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    TvFocusFrame *frame() const { return static_cast<TvFocusFrame *>(widget()); }
    QAccessibleInterface *wrapped() const {
        QWidget *w = wrappedControl(frame());
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
};

QAccessibleInterface *tvFrameAccessible(const QString &, QObject *object) {
    // Only the frames that are stops themselves: a following frame is not what the focus names.
    auto *frame = qobject_cast<TvFocusFrame *>(object);
    if (!frame || frame->props().followFocusedDescendant) return nullptr;
    return new TvFrameAccessible(frame);
}

// ---- the key router

// Set while a view clears a focus it hands on itself (clearFocusQuietly).
bool quietFocusChange = false;

class TvKeyRouter : public QObject {
public:
    static void install() {
        static TvKeyRouter *router = nullptr;
        if (router || !qApp) return;
        router = new TvKeyRouter;
        router->setParent(qApp);
        QAccessible::installFactory(tvFrameAccessible);
        qApp->installEventFilter(router);
        connect(qApp, &QApplication::focusChanged, router, &TvKeyRouter::keepFocusInScope);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        QWidget *focused = QApplication::focusWidget();
        if (!focused || watched != focused) return false;  // once, at the focused widget
        const UiContext *ui = UiContext::find(focused);
        if (!ui || !ui->tv()) return false;
        auto &key = static_cast<QKeyEvent &>(*event);
        if (route(focused, key)) {
            key.accept();
            return true;
        }
        return false;
    }

private:
    // A remote has no pointer to win back a lost focus: nothing under an open route takes it,
    // and a control that lost it while disabled (the frames keep it on such a control) hands it
    // to its neighbour in the same scope.
    void keepFocusInScope(QWidget *old, QWidget *now) {
        if (now && now->isVisible()) rememberFocus(now);
        if (moving_ || quietFocusChange) return;
        const UiContext *ui = now ? UiContext::find(now) : nullptr;
        if (!ui && old) ui = UiContext::find(old);
        if (!ui || !ui->tv()) return;
        moving_ = true;
        // A route that takes the focus itself (the navigator does, when the route above it
        // closes) gives it to the control that had it last.
        if (auto *route = qobject_cast<Route *>(now)) {
            if (QWidget *back = rememberedFocus(route)) {
                focusStop(back);
                moving_ = false;
                return;
            }
        }
        // The window's activation hands the focus to the view that hosts the app (a box around
        // the control that had it): the control keeps it.
        if (old && now && now->isAncestorOf(old) && !qobject_cast<TvPanelPage *>(now) &&
            !qobject_cast<TvFocusFrame *>(now) && !qobject_cast<Route *>(now) && old->isEnabled() &&
            old->isVisible() && (old->focusPolicy() & Qt::TabFocus)) {
            // On the next turn: the control may be on its way out (then nothing is restored).
            QPointer<QWidget> back(old), box(now);
            QTimer::singleShot(0, this, [back, box] {
                if (back && box && QApplication::focusWidget() == box && back->isEnabled() && back->isVisible())
                    back->setFocus(Qt::OtherFocusReason);
            });
            moving_ = false;
            return;
        }
        if (now) {
            Navigator *nav = Navigator::of(now);
            Route *top = nav ? nav->current() : nullptr;
            if (top && now != top && !top->isAncestorOf(now)) {
                const bool fromInside = old && (old == top || top->isAncestorOf(old));
                QWidget *scope = fromInside ? scopeOf(old) : top;
                if (QWidget *to = tvStopAfter(scope, fromInside ? old : nullptr)) focusStop(to);
                else top->setFocus(Qt::OtherFocusReason);
                moving_ = false;
                return;
            }
        }
        if (old && !old->isEnabled() && old->isVisible()) {
            // Only within the page or route that is on top: a route that opens or closes moves
            // the focus itself.
            Navigator *nav = Navigator::of(old);
            Route *top = nav ? nav->current() : nullptr;
            const bool onTop = top ? (old == top || top->isAncestorOf(old)) : true;
            QWidget *scope = scopeOf(old);
            if (onTop) {
                if (QWidget *to = tvStopAfter(scope, old); to && to != now) focusStop(to);
                else if (!to && !now) scope->setFocus(Qt::OtherFocusReason);
            }
        }
        moving_ = false;
    }

    bool moving_ = false;

    static bool ownsArrows(const QWidget *w) {
        return !qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const TvFocusFrame *>(w) &&
               !qobject_cast<const TvPanelPage *>(w) && !isTextField(w);
    }

    static bool route(QWidget *focused, QKeyEvent &key) {
        // 1. The frames' own handlers, innermost first.
        for (TvFocusFrame *f = TvFocusFrame::enclosing(focused); f;
             f = TvFocusFrame::enclosing(f->parentWidget())) {
            if (f->props().onKey && f->props().onKey(key) == KeyResult::handled) return true;
        }
        // 2. A frame that is itself the focus stop activates.
        if (auto *frame = qobject_cast<TvFocusFrame *>(focused);
            frame && isTvActivateKey(key.key()) && frame->props().onActivate) {
            if (!key.isAutoRepeat()) frame->props().onActivate();
            return true;
        }
        // 3. The select keys activate the focused control, also one that ignores them itself
        //    (Qt buttons take only Space); a held key activates once.
        if (isTvActivateKey(key.key()) && key.key() != Qt::Key_Space) {
            if (auto *button = qobject_cast<QAbstractButton *>(focused)) {
                if (button->isEnabled() && !key.isAutoRepeat()) button->click();
                return true;
            }
        }
        TvPanelFrame *panel = TvPanelFrame::enclosing(focused);
        // 4. Back inside a side panel goes back one page or closes it.
        if (panel && (key.key() == Qt::Key_Escape || key.key() == Qt::Key_Back)) {
            for (QWidget *w = panel; w; w = w->parentWidget()) {
                if (auto *r = qobject_cast<Route *>(w)) {
                    r->handleBack();
                    return true;
                }
            }
            return false;
        }
        if (!isArrow(key.key())) return false;
        // 5. A control with arrow keys of its own (a scrolling text, a slider) uses them first;
        //    buttons are not asked (Qt's buttons move along the focus chain instead).
        if (ownsArrows(focused)) {
            QKeyEvent probe(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
            probe.ignore();
            static_cast<QObject *>(focused)->event(&probe);  // the widget alone, not its parents
            if (probe.isAccepted()) return true;
        }
        // 6. A page read from the top pages through its content first.
        if (TvPanelPage *page = TvPanelPage::enclosing(focused)) {
            if (page->scrollWithRemote(key) == KeyResult::handled) return true;
        }
        // A dialog's scope is its route: nothing under it is a stop.
        QWidget *scope = scopeOf(focused);
        const QList<QWidget *> stops = tvFocusStops(scope);
        // 7. Text fields keep Left/Right for the caret; Up/Down leave them.
        if (isTextField(focused)) {
            if (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right) return false;
            const int at = int(stops.indexOf(focused));
            const int n = int(stops.size());
            int to = at + (key.key() == Qt::Key_Down ? 1 : -1);
            // A panel is a closed loop, a field at its top included.
            if (panel && n > 0) to = (to + n) % n;
            if (at >= 0 && to >= 0 && to < n && stops[to] != focused) focusStop(stops[to]);
            return true;
        }
        // 8. Panels move in view order, closed loop; elsewhere the nearest stop on screen.
        if (panel) {
            if (stops.isEmpty()) return true;
            const bool rtl = focused->layoutDirection() == Qt::RightToLeft;
            // From a control that disabled itself: its place in view order, and forward whatever
            // the arrow (it is on its way out; the stop after it takes its place).
            const bool forward = !focused->isEnabled() || key.key() == Qt::Key_Down ||
                                 key.key() == (rtl ? Qt::Key_Left : Qt::Key_Right);
            if (QWidget *to = stopBeside(panel, focused, forward)) focusStop(to);
            return true;
        }
        if (QWidget *next = tvNeighbour(stops, focused, key.key())) focusStop(next);
        return true;
    }
};

}  // namespace

void installTvKeyRouter() { TvKeyRouter::install(); }

void clearFocusQuietly(QWidget *focused) {
    if (!focused) return;
    const bool was = std::exchange(quietFocusChange, true);
    focused->clearFocus();
    quietFocusChange = was;
}

bool isTvActivateKey(int key) {
    return key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Select || key == Qt::Key_Space ||
           (gameButtonAKey != 0 && key == gameButtonAKey);
}

void setTvGameButtonAKey(int key) { gameButtonAKey = key; }

// ---- focus stops and directions

namespace {

void appendLayoutWidgets(const QLayout *layout, const QWidget *owner, QList<QWidget *> &out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            if (w->parentWidget() == owner && !out.contains(w)) out.append(w);
        } else if (const QLayout *inner = item->layout()) {
            appendLayoutWidgets(inner, owner, out);
        }
    }
}

// Every widget below `w` in the order the view shows them: the children in their layout's
// order (depth first), then the children outside any layout in the order they were made.
void appendInViewOrder(const QWidget *w, QList<QWidget *> &out) {
    QList<QWidget *> children;
    if (const QLayout *layout = w->layout()) appendLayoutWidgets(layout, w, children);
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (c && !c->isWindow() && !children.contains(c)) children.append(c);
    }
    for (QWidget *c : children) {
        out.append(c);
        appendInViewOrder(c, out);
    }
}

}  // namespace

QList<QWidget *> tvViewOrder(const QWidget *scope) {
    QList<QWidget *> out;
    if (scope) appendInViewOrder(scope, out);
    return out;
}

bool isTvFocusStop(const QWidget *scope, const QWidget *w) {
    if (!scope || !w || w == scope || !scope->isAncestorOf(w)) return false;
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(scope->window())) return false;
    // A box that scrolls controls, or a route that holds them, is never a stop of its own.
    if ((qobject_cast<const QAbstractScrollArea *>(w) && !isTextField(w)) || qobject_cast<const Route *>(w))
        return false;
    // Inside a frame that is itself the stop, nothing else is.
    for (QWidget *p = w->parentWidget(); p && p != scope; p = p->parentWidget()) {
        if (auto *f = qobject_cast<TvFocusFrame *>(p); f && !f->props().followFocusedDescendant) return false;
    }
    return true;
}

QList<QWidget *> tvFocusStops(const QWidget *scope) {
    QList<QWidget *> out;
    for (QWidget *w : tvViewOrder(scope)) {
        if (isTvFocusStop(scope, w)) out.append(w);
    }
    return out;
}

QWidget *tvStopAfter(const QWidget *scope, const QWidget *from) {
    const QList<QWidget *> order = tvViewOrder(scope);
    const int at = int(order.indexOf(const_cast<QWidget *>(from)));
    const int n = int(order.size());
    if (at < 0) {
        for (QWidget *w : order) {
            if (isTvFocusStop(scope, w)) return w;
        }
        return nullptr;
    }
    // The next stop in view order, around the end of the scope.
    for (int i = 1; i < n; ++i) {
        QWidget *w = order[(at + i) % n];
        if (isTvFocusStop(scope, w)) return w;
    }
    return nullptr;
}

QWidget *tvNeighbour(const QList<QWidget *> &stops, const QWidget *from, int key) {
    if (!from) return nullptr;
    const QRect f = globalRect(from);
    QWidget *best = nullptr;
    bool bestInBand = false;
    double bestDistance = std::numeric_limits<double>::max();
    for (QWidget *w : stops) {
        if (w == from) continue;
        const QRect c = globalRect(w);
        bool beyond = false, inBand = false;
        double gap = 0;
        switch (key) {
        case Qt::Key_Right:
            beyond = c.left() >= f.right() - 1 || c.center().x() > f.right();
            inBand = c.top() <= f.bottom() && c.bottom() >= f.top();
            gap = c.left() - f.right();
            break;
        case Qt::Key_Left:
            beyond = c.right() <= f.left() + 1 || c.center().x() < f.left();
            inBand = c.top() <= f.bottom() && c.bottom() >= f.top();
            gap = f.left() - c.right();
            break;
        case Qt::Key_Down:
            beyond = c.top() >= f.bottom() - 1 || c.center().y() > f.bottom();
            inBand = c.left() <= f.right() && c.right() >= f.left();
            gap = c.top() - f.bottom();
            break;
        case Qt::Key_Up:
            beyond = c.bottom() <= f.top() + 1 || c.center().y() < f.top();
            inBand = c.left() <= f.right() && c.right() >= f.left();
            gap = f.top() - c.bottom();
            break;
        default:
            return nullptr;
        }
        if (!beyond) continue;
        // Stops in the band of the focused one come first, nearest edge; the others by centres.
        const QPointF d = QPointF(c.center() - f.center());
        const double distance = inBand ? std::max(0.0, gap) : std::hypot(d.x(), d.y());
        if ((inBand && !bestInBand) || (inBand == bestInBand && distance < bestDistance)) {
            best = w;
            bestInBand = inBand;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- the frame

class TvFocusFrame::Effect : public QGraphicsEffect {
public:
    explicit Effect(TvFocusFrame *frame) : QGraphicsEffect(frame), frame_(frame) {}

    QRectF boundingRectFor(const QRectF &rect) const override {
        return rect.adjusted(-kRingPad, -kRingPad, kRingPad, kRingPad);
    }

protected:
    void draw(QPainter *painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const double scale = frame_->scale_;
        if (std::abs(scale - 1.0) > 1e-4) {
            // Scaled about the centre; input stays where the widget is.
            painter->save();
            const QPointF centre = QRectF(QPointF(offset), QSizeF(source.deviceIndependentSize())).center();
            painter->translate(centre);
            painter->scale(scale, scale);
            painter->translate(-centre);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawPixmap(offset, source);
            painter->restore();
        } else {
            painter->drawPixmap(offset, source);
        }
        if (auto ring = frame_->ringRect()) paintRing(*painter, QRectF(*ring));
    }

private:
    void paintRing(QPainter &p, const QRectF &box) {
        const QColor color = UiContext::of(frame_).palette().accent;
        const QRectF r = box.adjusted(-kRingGrow, -kRingGrow, kRingGrow, kRingGrow);
        const double radius = std::min(frame_->props_.ringRadius + kRingGrow, std::min(r.width(), r.height()) / 2);
        // The glow: a soft stroke, rendered once per size and colour.
        const QSize size = r.size().toSize() + QSize(2 * kRingPad, 2 * kRingPad);
        if (glow_.size() != size || glowColor_ != color || glowRadius_ != radius) {
            glow_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
            glow_.fill(Qt::transparent);
            QPainter g(&glow_);
            g.setRenderHint(QPainter::Antialiasing);
            QColor c = color;
            c.setAlphaF(kGlowAlpha);
            g.setPen(QPen(c, kGlowWidth));
            g.setBrush(Qt::NoBrush);
            g.drawRoundedRect(QRectF(kRingPad, kRingPad, r.width(), r.height()), radius, radius);
            g.end();
            blurImage(glow_, kGlowSigma);
            glowColor_ = color;
            glowRadius_ = radius;
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(r.topLeft() - QPointF(kRingPad, kRingPad), glow_);
        p.setPen(QPen(color, kLineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
        p.restore();
    }

    TvFocusFrame *frame_;
    QImage glow_;
    QColor glowColor_;
    double glowRadius_ = -1;
};

TvFocusFrame::TvFocusFrame(QWidget *child, Props props, QWidget *parent)
    : QWidget(parent), child_(child), props_(std::move(props)) {
    TvKeyRouter::install();
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    fill->setSpacing(0);
    if (child_) {
        child_->setParent(this);
        fill->addWidget(child_);
    }
    if (!props_.focusNode.isEmpty()) setProperty("tvFocusNode", props_.focusNode);
    if (props_.followFocusedDescendant) {
        setFocusPolicy(Qt::NoFocus);
        focusListener_ = connect(qApp, &QApplication::focusChanged, this, [this] { recomputeLater(); });
    } else {
        // The frame is the stop; what it holds is not.
        setFocusPolicy(Qt::StrongFocus);
        if (child_) {
            child_->setFocusPolicy(Qt::NoFocus);
            for (QWidget *w : child_->findChildren<QWidget *>()) w->setFocusPolicy(Qt::NoFocus);
        }
        if (props_.autofocus) setProperty(kAutofocusProperty, true);
    }
    effect_ = new Effect(this);
    effect_->setEnabled(false);
    setGraphicsEffect(effect_);
    zoom_ = new QVariantAnimation(this);
    zoom_->setEasingCurve(QEasingCurve::OutCubic);
    connect(zoom_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        scale_ = v.toDouble();
        repaintRing();
    });
}

TvFocusFrame::~TvFocusFrame() {
    // QWidget's destructor still moves the focus, after this part of the frame is gone.
    disconnect(focusListener_);
}

TvFocusFrame *TvFocusFrame::enclosing(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *f = qobject_cast<TvFocusFrame *>(const_cast<QWidget *>(w))) return f;
    }
    return nullptr;
}

QWidget *TvFocusFrame::findNode(const QWidget *root, const QString &node) {
    if (!root) return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->property("tvFocusNode").toString() == node) return w;
    }
    return root->findChild<QWidget *>(node);
}

std::optional<QRect> TvFocusFrame::ringRect() const {
    if (props_.followFocusedDescendant) return descendantRect_;
    // The box the frame holds (inside the frame's room for the ring).
    if (focused_) return child_ ? child_->geometry() : rect();
    return std::nullopt;
}

KeyResult TvFocusFrame::handleKey(QKeyEvent &event) {
    if (props_.onKey) {
        if (props_.onKey(event) == KeyResult::handled) return KeyResult::handled;
    }
    if (event.type() != QEvent::KeyPress || !props_.onActivate) return KeyResult::ignored;
    if (!isTvActivateKey(event.key())) return KeyResult::ignored;
    props_.onActivate();
    return KeyResult::handled;
}

void TvFocusFrame::keyPressEvent(QKeyEvent *event) {
    // Reached outside the TV router (no TV context): the same rules.
    if (handleKey(*event) == KeyResult::handled) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TvFocusFrame::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    setFocused(true);
    revealInScroll(this);
}

void TvFocusFrame::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    setFocused(false);
}

void TvFocusFrame::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    animateScale();
    repaintRing();
    recomputeLater();
}

void TvFocusFrame::animateScale() {
    // A frame zooms only when asked to: the toggle and the QR frames stay still.
    const bool zooming = props_.scaleOnFocus;
    const UiContext &ui = UiContext::of(this);
    const double target = (zooming && focused_ && !ui.reduceMotion()) ? kFocusedScale : 1.0;
    zoom_->stop();
    const int ms = motion(ui, kZoomMs);
    if (ms == 0 || std::abs(scale_ - target) < 1e-6) {
        scale_ = target;
        repaintRing();
        return;
    }
    zoom_->setDuration(ms);
    zoom_->setStartValue(scale_);
    zoom_->setEndValue(target);
    zoom_->start();
}

void TvFocusFrame::repaintRing() {
    const bool active = ringRect().has_value() || std::abs(scale_ - 1.0) > 1e-4;
    if (effect_->isEnabled() != active) effect_->setEnabled(active);
    effect_->update();
    update();
}

void TvFocusFrame::recomputeLater() {
    if (!props_.followFocusedDescendant || recomputeQueued_) return;
    recomputeQueued_ = true;
    // After layout, when boxes have their final geometry.
    QTimer::singleShot(0, this, [this] {
        recomputeQueued_ = false;
        recompute();
    });
}

namespace {

// What the ring circles for a focused control: a text field's visible box (the bordered box
// that holds only the editor), else the control itself.
QWidget *ringedBox(QWidget *focused, const QWidget *frame) {
    if (!isTextField(focused)) return focused;
    QWidget *ringed = focused;
    for (QWidget *box = focused->parentWidget(); box && box != frame; box = box->parentWidget()) {
        for (QWidget *w : box->findChildren<QWidget *>()) {
            if (w != focused && !focused->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(box))
                return ringed;
        }
        // A layout box of several rows is not the field's own box.
        if (box->height() > 2 * focused->height() + 24) return ringed;
        ringed = box;
    }
    return ringed;
}

}  // namespace

void TvFocusFrame::recompute() {
    std::optional<QRect> rect;
    QWidget *focused = QApplication::focusWidget();
    const bool mine = focused && isAncestorOf(focused) && enclosing(focused) == this;
    QWidget *ringed = mine ? ringedBox(focused, this) : nullptr;
    if (mine && focused->isVisible()) rect = QRect(ringed->mapTo(this, QPoint(0, 0)), ringed->size());
    watchGeometry(ringed);
    // Another frame inside this one holds the focus: that frame draws the ring.
    if (descendantRect_ == rect) return;
    descendantRect_ = rect;
    repaintRing();
}

void TvFocusFrame::watchGeometry(QWidget *focused) {
    // The ring follows the focused control when it or a box between it and the frame moves or
    // changes size after the focus arrived (a layout that settles late, a row that grows).
    QList<QPointer<QWidget>> chain;
    for (QWidget *w = focused; w && w != this; w = w->parentWidget()) chain.append(w);
    for (const QPointer<QWidget> &w : watched_) {
        if (w && !chain.contains(w)) w->removeEventFilter(this);
    }
    for (const QPointer<QWidget> &w : chain) {
        if (!watched_.contains(w)) w->installEventFilter(this);
    }
    watched_ = chain;
}

bool TvFocusFrame::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: recomputeLater(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TvFocusFrame::focusNextPrevChild(bool next) {
    const UiContext *ui = UiContext::find(this);
    QWidget *focused = QApplication::focusWidget();
    if (!ui || !ui->tv() || !isVisible() || !focused || !isAncestorOf(focused)) return QWidget::focusNextPrevChild(next);
    // A control that disabled itself while it works keeps the focus, and has it again when it
    // is enabled; nothing outside its scope is named on the way.
    if (!focused->isEnabled() && focused->isVisible()) return true;
    if (QWidget *to = stopBeside(scopeOf(focused), focused, next); to && to != focused) {
        focusStop(to);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TvFocusFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (props_.autofocus && !autofocusDone_) {
        autofocusDone_ = true;
        QTimer::singleShot(0, this, [this] {
            if (!props_.followFocusedDescendant) {
                setFocus(Qt::OtherFocusReason);
            } else if (const auto stops = tvFocusStops(this); !stops.isEmpty()) {
                focusStop(stops.first());
            }
        });
    }
    recomputeLater();
}

void TvFocusFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    recomputeLater();
}

void setTvAutofocus(QWidget *control, bool on) {
    if (control) control->setProperty(kAutofocusProperty, on);
}

QWidget *tvFocusable(const QWidget *context, QWidget *view) {
    if (!view) return view;
    const UiContext *ui = UiContext::find(context);
    if (!ui || !ui->tv()) return view;
    // Text fields: Up/Down leave them (the router does it for every text field in TV mode).
    // Where the view is now: it never sits without a UI context above it while it moves in.
    return new TvFocusFrame(view, {.followFocusedDescendant = true, .scaleOnFocus = true, .ringRadius = 16},
                            view->parentWidget());
}

// ---- panels

TvPanelFrame::TvPanelFrame(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-panel-frame"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    frame_ = new TvFocusFrame(child, {.followFocusedDescendant = true, .scaleOnFocus = false, .ringRadius = 16}, this);
    fill->addWidget(frame_);
}

TvPanelFrame *TvPanelFrame::enclosing(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *f = qobject_cast<TvPanelFrame *>(const_cast<QWidget *>(w))) return f;
    }
    return nullptr;
}

TvPanelPage::TvPanelPage(QWidget *page, Props props, QWidget *parent)
    : QWidget(parent), page_(page), props_(std::move(props)) {
    TvKeyRouter::install();
    setObjectName(QStringLiteral("tv-panel-page"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (page_) {
        page_->setParent(this);
        fill->addWidget(page_);
    }
    setProps(props_);
    scroll_ = new QVariantAnimation(this);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (QScrollArea *area = enclosingScrollArea(this)) area->verticalScrollBar()->setValue(int(std::lround(v.toDouble())));
    });
}

void TvPanelPage::setProps(Props props) {
    props_ = std::move(props);
    // The page itself can hold the focus while it is read from the top; it is never a D-pad stop.
    setFocusPolicy(props_.remoteScroll ? Qt::ClickFocus : Qt::NoFocus);
}

TvPanelPage *TvPanelPage::enclosing(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *p = qobject_cast<TvPanelPage *>(const_cast<QWidget *>(w))) return p;
    }
    return nullptr;
}

std::optional<QString> TvPanelPage::controlKey(const QWidget *widget) const {
    for (const QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) return w->objectName();
    }
    return std::nullopt;
}

std::optional<QString> TvPanelPage::focusedControlKey() const {
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) return std::nullopt;
    return controlKey(focused);
}

QWidget *TvPanelPage::firstControl() const {
    const auto stops = tvFocusStops(this);
    return stops.isEmpty() ? nullptr : stops.first();
}

void TvPanelPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    QPointer<TvPanelPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->firstFocus();
    });
}

void TvPanelPage::firstFocus() {
    const auto stops = tvFocusStops(this);
    QWidget *target = nullptr;
    if (props_.openerKey) {
        for (QWidget *w : stops) {
            if (controlKey(w) == props_.openerKey) {
                target = w;
                break;
            }
        }
    }
    if (!target && props_.remoteScroll) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!target) {
        for (QWidget *w : stops) {
            if (w->property(kAutofocusProperty).toBool()) {
                target = w;
                break;
            }
        }
    }
    if (!target) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused)) return;
        if (!stops.isEmpty()) target = stops.first();
    }
    if (target) focusStop(target);
}

double RemoteScroll::limit(std::optional<double> firstBottom, double viewport, double max) {
    if (!firstBottom) return 0;
    return std::clamp(*firstBottom - viewport, 0.0, std::max(0.0, max));
}

double RemoteScroll::step(double value, double viewport, double limit, bool down) {
    const double by = 0.75 * viewport;
    return down ? std::min(value + by, limit) : std::max(value - by, 0.0);
}

KeyResult TvPanelPage::scrollWithRemote(QKeyEvent &event) {
    if (!props_.remoteScroll) return KeyResult::ignored;
    const bool down = event.key() == Qt::Key_Down;
    if (!down && event.key() != Qt::Key_Up) return KeyResult::ignored;
    QWidget *first = firstControl();
    QWidget *focused = QApplication::focusWidget();
    if (!(focused == this || (!down && first && focused == first))) return KeyResult::ignored;
    QScrollArea *area = enclosingScrollArea(this);
    if (!area || !area->widget()) {
        if (down && first) focusStop(first);
        return KeyResult::handled;
    }
    QScrollBar *bar = area->verticalScrollBar();
    const double viewport = area->viewport()->height();
    std::optional<double> firstBottom;
    if (first) firstBottom = first->mapTo(area->widget(), QPoint(0, first->height())).y();
    const double limit = RemoteScroll::limit(firstBottom, viewport, bar->maximum());
    const double value = scroll_->state() == QAbstractAnimation::Running ? scroll_->endValue().toDouble()
                                                                          : double(bar->value());
    if (down && value >= limit - 0.5) {
        if (first) {
            scroll_->stop();
            first->setFocus(Qt::OtherFocusReason);
        }
        return KeyResult::handled;
    }
    setFocus(Qt::OtherFocusReason);
    scrollTo(int(std::lround(RemoteScroll::step(value, viewport, limit, down))));
    return KeyResult::handled;
}

void TvPanelPage::scrollTo(int value) {
    QScrollArea *area = enclosingScrollArea(this);
    if (!area) return;
    QScrollBar *bar = area->verticalScrollBar();
    scroll_->stop();
    const int ms = motion(this, kScrollMs);
    if (ms == 0) {
        bar->setValue(value);
        return;
    }
    scroll_->setDuration(ms);
    scroll_->setStartValue(double(bar->value()));
    scroll_->setEndValue(double(value));
    scroll_->start();
}

}  // namespace qorv
