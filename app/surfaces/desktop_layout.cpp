/*
 * Lays out the desktop popup and the desktop pages inside frameless scroll views and keeps the
 * window as tall as their content. A relayout computes the geometry and schedules one measurement
 * for a later turn of the event loop, and that measurement passes the height to the window through
 * DesktopWindowBridge. Neither surface sends a resize before the bridge has answered with a
 * placement, which gives the edge and the reachable height. For the popup, progress_ runs from 0
 * (panel closed) to 1 (open), and every animation step takes the same relayout and measure path.
 * Answers arrive in coroutines, so lifetime tokens and generation counters decide whether a reply
 * still counts.
 */
#include "app/surfaces/desktop_layout.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/surfaces/desktop_widgets.h"
#include "app/ui/ui_context.h"
#include "base/log.h"

namespace qorv {

namespace {

// The height a child asks for at a width, within its own minimum and maximum.
int naturalHeight(const QWidget *w, int width) {
    // A null widget takes no space, so callers can pass an empty slot.
    if (!w) return 0;
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // The minimum is applied first and the maximum last, so the maximum wins when they conflict: a
    // wanted 30 with minimum 40 and maximum 35 gives 35. An invalid size hint of -1 ends at 0 or
    // the minimum.
    return std::clamp(std::max(wanted, w->minimumHeight()), 0, w->maximumHeight());
}

// A frameless, see-through vertical scroll view whose content we size ourselves.
QScrollArea *makeScroll(QWidget *parent, QWidget *content) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFocusPolicy(Qt::NoFocus);  // the keyboard stops at controls, not at what scrolls them
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content keeps the size relayout() gives it; a resizable scroll area would stretch it to
    // the viewport and spoil the measured height.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Has to follow setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
    return scroll;
}

// The bar is for content taller than the window can be. Content that grew within that height waits
// for the window, which the runner resizes a turn later; a bar shown meanwhile would flash on
// every frame of a growing popup. With no placement known yet (`limit` 0) the viewport decides.
void showBarPastTheLimit(QScrollArea *scroll, int contentHeight, double limit) {
    const bool past = limit <= 0 || contentHeight > limit;
    const Qt::ScrollBarPolicy policy = past ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    // Setting it lays the scroll area out again even when it is unchanged: not on every frame.
    if (scroll->verticalScrollBarPolicy() != policy) scroll->setVerticalScrollBarPolicy(policy);
}

}  // namespace

// W is the available width; H, C, P and F are the heights of header, controls, panel and footer; p
// is how far the panel is open. S is the strip the open part adds. With W 360, H 50, C 100, P 200,
// F 30, edge top and p 0.5: g is 8, S is 104, T is 62 and base is 214, so height is 318 and
// fullHeight 422. The panel sits at 174, in a clip from 162 to 266, and the footer at 278.
DesktopLayoutFrame desktopLayoutFrame(double W, double H, double C, double P, double F, DesktopEdge edge, double p) {
    DesktopLayoutFrame f;
    f.inner = std::max(0.0, W - 40);
    p = std::clamp(p, 0.0, 1.0);
    const double g = edge == DesktopEdge::top ? 8 : 12;
    const double S = (P + g) * p;
    // From here on y runs down the canvas: the header with 12 below it, controls and panel strip
    // in either order, 12 more, the footer and a margin of 10.
    const double T = H + 12;
    const double base = T + C + 12 + F + 10;
    f.height = base + S;
    // Independent of p, so the placement can be asked for the fully open popup while the panel is
    // still closed.
    f.fullHeight = base + P + g;
    if (edge == DesktopEdge::top) {
        f.controlsY = T;
        // The panel starts 8 pixels low and rises to its place as p reaches 1.
        f.panelY = T + C + g + (1 - p) * 8;
        f.clip = QRectF(20, T + C, f.inner, S);
    } else {
        // Here the strip lies above the controls and pushes them down as it grows. The panel is
        // anchored to the strip's lower end, so its bottom shows first; at p 1 its top is exactly
        // at T.
        f.panelY = T + S - P - g + (1 - p) * 8;
        f.controlsY = T + S;
        f.clip = QRectF(20, T, f.inner, S);
    }
    f.footerY = T + C + S + 12;
    return f;
}

// ---- DesktopSurface

DesktopSurface::DesktopSurface(Props props, QWidget *controls, QWidget *panel, QWidget *footer, QWidget *header,
                               QWidget *parent)
    : QWidget(parent), props_(props), header_(header), controls_(controls), panel_(panel), footer_(footer) {
    setObjectName(QStringLiteral("desktop-surface"));
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("desktop-layout"));
    scroll_ = makeScroll(this, canvas_);
    controls_->setParent(canvas_);
    clipBox_ = new QWidget(canvas_);
    clipBox_->setObjectName(QStringLiteral("desktop-panel-clip"));
    panelWrap_ = new QWidget(clipBox_);
    panel_->setParent(panelWrap_);
    panel_->move(0, 0);
    footer_->setParent(canvas_);
    // The canvas takes ownership of the header, as it did of the controls and footer. Changing the
    // parent hides a widget, which is why all four are shown again below.
    header_->setParent(canvas_);
    // Hit testing: header, footer, controls, then the panel (only inside its clip).
    header_->raise();
    auto *fade = new QGraphicsOpacityEffect(panelWrap_);
    fade->setOpacity(0);
    panelWrap_->setGraphicsEffect(fade);
    panelWrap_->setEnabled(props_.expanded);
    for (QWidget *w : {header_, controls_, footer_, panel_}) w->show();
    canvas_->installEventFilter(this);
    panelWrap_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    // Runs a window change that was put off during the move. Clearing the last reported height
    // makes the next measurement send a resize even if the height is the same.
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        if (!changePending_) return;
        changePending_ = false;
        lastReportedHeight_.reset();
        change();
    });
    // A new placement could switch the edge under a moving panel, so a change that arrives during
    // the animation is only noted and handled when it finishes.
    changes_ = DesktopWindowBridge::listenChanges([this] {
        if (!props_.active) return;
        if (!animating()) {
            lastReportedHeight_.reset();
            change();
        } else {
            changePending_ = true;
        }
    });
    // The context (reduced motion) is found once the surface is in the tree.
    QTimer::singleShot(0, this, [this] { readMotion(); });
    relayout();
}

DesktopSurface::~DesktopSurface() {
    // A placement reply still on its way is dropped.
    ++requestGeneration_;
    // Ends the subscription, whose callback captures this object.
    changes_.cancel();
    animation_.stop();
}

DesktopWindowBridge &DesktopSurface::bridge() {
    // Created on first use, so a surface that has not yet asked for a placement or a resize has no
    // bridge.
    if (!bridge_) bridge_ = std::make_unique<DesktopWindowBridge>();
    return *bridge_;
}

void DesktopSurface::readMotion() {
    UiContext *ui = UiContext::find(this);
    if (!ui) return;
    static const char *kConnected = "qorv-motion-connected";
    // This method is also the slot for motionChanged, so without the mark every run would add one
    // more connection.
    if (!property(kConnected).toBool()) {
        setProperty(kConnected, true);
        connect(ui, &UiContext::motionChanged, this, &DesktopSurface::readMotion);
    }
    animationsOff_ = ui->reduceMotion();
    // Before the first placement the edge is not known yet, so nothing jumps here; the placement
    // reply then applies the target through animateToTarget().
    if (placed_ && animationsOff_) {
        animation_.stop();
        setProgress(props_.expanded ? 1.0 : 0.0);
    }
}

void DesktopSurface::setProps(Props props) {
    const Props old = props_;
    props_ = props;
    // Follows the target and not the progress: a closing panel stops taking input at once, while
    // it is still fading out.
    panelWrap_->setEnabled(props_.expanded);
    // Other changes of the props need no new placement. A surface that becomes active asks again,
    // because measurements made while it was inactive were not sent.
    if (old.expanded != props_.expanded || (!old.active && props_.active)) {
        lastReportedHeight_.reset();
        change();
    }
}

void DesktopSurface::setProgress(double value) {
    progress_ = std::clamp(value, 0.0, 1.0);
    relayout();
}

void DesktopSurface::resizeEvent(QResizeEvent *) {
    scroll_->setGeometry(rect());
    relayout();
}

bool DesktopSurface::eventFilter(QObject *watched, QEvent *event) {
    // The canvas and the panel wrapper have no layout of their own, so a child whose size hint
    // changed shows up here as a LayoutRequest. The viewport's Resize also covers width lost to a
    // scroll bar. The events are passed on, not consumed.
    if (event->type() == QEvent::LayoutRequest && (watched == canvas_ || watched == panelWrap_)) relayout();
    else if (event->type() == QEvent::Resize && watched == scroll_->viewport()) relayout();
    return QWidget::eventFilter(watched, event);
}

void DesktopSurface::relayout() {
    const int W = std::min(scroll_->viewport()->width(), DesktopContent::kMaxWidth);
    const int inner = std::max(0, W - 40);
    auto *controls = qobject_cast<DesktopConnectionControls *>(controls_);
    const int overflow = controls ? controls->overflowTop() : 0;
    const double H = naturalHeight(header_, W);
    const double C = controls ? controls->columnHeight(inner) : naturalHeight(controls_, inner);
    const double P = naturalHeight(panel_, inner);
    const double F = naturalHeight(footer_, inner);
    frame_ = desktopLayoutFrame(W, H, C, P, F, edge_, progress_);
    const auto y = [](double v) { return int(std::lround(v)); };
    header_->setGeometry(0, 0, W, int(H));
    // The controls may need room above their column. The widget starts that much higher and is
    // that much taller, so the column itself stays at controlsY: with controlsY 62 and an overflow
    // of 6 it spans from 56.
    controls_->setGeometry(20, y(frame_.controlsY) - overflow, inner, int(C) + overflow);
    const QRect clip(y(frame_.clip.x()), y(frame_.clip.y()), inner, y(frame_.clip.height()));
    clipBox_->setGeometry(clip);
    clipBox_->setVisible(progress_ > 0 && clip.height() > 0);
    // Coordinates are relative to the clip box, so its origin is subtracted; a panel at 174 in a
    // clip at 162 is placed at 12. The wrapper keeps the panel's full height and the box cuts off
    // what is not yet revealed.
    panelWrap_->setGeometry(20 - clip.x(), y(frame_.panelY) - clip.y(), inner, int(P));
    panel_->setGeometry(0, 0, inner, int(P));
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panelWrap_->graphicsEffect())) fade->setOpacity(progress_);
    footer_->setGeometry(20, y(frame_.footerY), inner, int(F));
    canvas_->resize(W, int(std::ceil(frame_.height)));
    showBarPastTheLimit(scroll_, canvas_->height(), reachableHeight_);
    scheduleMeasure();
}

void DesktopSurface::scheduleMeasure() {
    // Several relayouts in one turn share one measurement, which reads frame_ when it fires and so
    // reports the latest.
    if (measureScheduled_) return;
    measureScheduled_ = true;
    // After the frame: once the layout of this turn has settled.
    QTimer::singleShot(0, this, [this] {
        measureScheduled_ = false;
        // Not laid out yet (no width): nothing to tell.
        if (scroll_->viewport()->width() > 0) measured(frame_.height, frame_.fullHeight);
    });
}

void DesktopSurface::measured(double height, double fullHeight) {
    const double delta = std::abs(lastFullHeight_ - fullHeight);
    // Stored even while inactive, since change() does nothing as long as this is 0.
    lastFullHeight_ = fullHeight;
    if (!props_.active) return;
    if (!placed_) {
        change();
        return;
    }
    // While the panel moves, a step under a hundredth of a pixel is not worth a resize; at rest
    // any difference goes out, so the window always ends at the exact final height however
    // close to it the last frame before the end happened to land.
    const double tolerance = animating() ? 0.01 : 0.0;
    if (!lastReportedHeight_ || std::abs(*lastReportedHeight_ - height) > tolerance) {
        lastReportedHeight_ = height;
        spawn(bridge().resize(edge_, height), "popup resize");
    }
    // The full height can change while the current one does not: with the panel closed, a panel
    // growing from 200 to 230 leaves height at 214 but moves fullHeight from 422 to 452. The
    // placement depends on the latter, so it is asked again.
    if (delta > 0.1 && !animating()) change();
}

void DesktopSurface::change() {
    // Returning before the generation is raised keeps the pending reply valid. A flip of expanded
    // meanwhile is not lost, because changeBody() ends by animating to whatever the props say
    // then.
    if (lastFullHeight_ == 0 || !props_.active || placementInFlight_) return;
    const std::int64_t generation = ++requestGeneration_;
    if (!animating()) {
        spawn(changeBody(generation), "popup placement");
        return;
    }
    animateToTarget();
}

Task<> DesktopSurface::changeBody(std::int64_t generation) {
    const Lifetime::Token alive = lifetime_.token();
    placementInFlight_ = true;
    std::optional<DesktopPlacement> placement;
    try {
        auto call = bridge().placement(lastFullHeight_);
        placement = co_await call;
    } catch (const std::exception &e) {
        QORV_WARN() << "desktop surface: placement failed:" << e.what();
    }
    // The surface may be gone after the wait, so no member is touched before this check.
    if (!alive) co_return;
    placementInFlight_ = false;
    // After a failed call the edge, limit and progress stay as they were; if nothing was placed
    // yet, the next measurement while active asks again.
    if (!placement || generation != requestGeneration_) co_return;
    edge_ = placement->edge;
    reachableHeight_ = placement->rect.height();
    placed_ = true;
    lastReportedHeight_.reset();
    // Puts the panel on its new side before it starts to move.
    relayout();
    animateToTarget();
}

void DesktopSurface::animateToTarget() {
    const double target = props_.expanded ? 1.0 : 0.0;
    if (animationsOff_) {
        animation_.stop();
        setProgress(target);
        return;
    }
    // Already on the way there; a restart would begin the easing curve again and make the motion
    // stutter.
    if (animating() && animation_.endValue().toDouble() == target) return;
    animation_.stop();
    const double distance = std::abs(target - progress_);
    if (distance == 0) return;
    const bool opening = target > progress_;
    animation_.setStartValue(progress_);
    animation_.setEndValue(target);
    // The time shrinks with the distance left: closing from progress 0.25 takes a quarter of
    // kCloseMs.
    animation_.setDuration(std::max(1, int(std::lround((opening ? kOpenMs : kCloseMs) * distance))));
    animation_.setEasingCurve(opening ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation_.start();
}

// ---- DesktopPageSurface

DesktopPageSurface::DesktopPageSurface(QWidget *parent) : PageSurface(parent) {
    setObjectName(QStringLiteral("desktop-page-surface"));
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("desktop-page"));
    scroll_ = makeScroll(this, canvas_);
    canvas_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    changes_ = DesktopWindowBridge::listenChanges([this] {
        if (active_) refresh();
    });
}

DesktopPageSurface::~DesktopPageSurface() { changes_.cancel(); }

void DesktopPageSurface::setPage(QWidget *page) {
    // Deferred deletion lets a handler of the old page that is still running finish. The new page
    // belongs to the canvas.
    if (page_) page_->deleteLater();
    page_ = page;
    if (page) {
        page->setParent(canvas_);
        page->show();
    }
    relayout();
}

void DesktopPageSurface::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    // Drops the placement in both directions, so a surface shown again asks for a fresh one.
    reset();
    relayout();
}

void DesktopPageSurface::setColor(std::optional<Fill> fill) {
    fill_ = fill;
    update();
}

double DesktopPageSurface::maxHeight() const {
    const double h = placement_ ? placement_->rect.height() : 0;
    // Until a placement with a usable height is known, the default bounds the page.
    return h > 0 ? h : kDefaultMaxHeight;
}

double DesktopPageSurface::pageHeight() const { return canvas_->height(); }

void DesktopPageSurface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), fillColor(UiContext::of(this).palette(), fill_.value_or(Fill::background)));
}

void DesktopPageSurface::resizeEvent(QResizeEvent *) {
    scroll_->setGeometry(rect());
    relayout();
}

bool DesktopPageSurface::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest && watched == canvas_) relayout();
    else if (event->type() == QEvent::Resize && watched == scroll_->viewport()) relayout();
    return PageSurface::eventFilter(watched, event);
}

void DesktopPageSurface::relayout() {
    const int W = std::min(scroll_->viewport()->width(), DesktopContent::kMaxWidth);
    // A page that asks for 900 where the placement allows 700 is laid out at 700, and that is also
    // the height reported to the window.
    const int h = page_ ? int(std::min<double>(naturalHeight(page_, W), maxHeight())) : 0;
    if (page_) page_->setGeometry(0, 0, W, h);
    canvas_->resize(W, h);
    showBarPastTheLimit(scroll_, h, placement_ ? placement_->rect.height() : 0);
    scheduleMeasure();
}

void DesktopPageSurface::scheduleMeasure() {
    if (measureScheduled_) return;
    measureScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        measureScheduled_ = false;
        if (page_ && scroll_->viewport()->width() > 0) measured(pageHeight());
    });
}

void DesktopPageSurface::measured(double height) {
    if (!active_) return;
    // Breaks the loop of resize, relayout and measurement once the height has settled.
    if (lastMeasured_ && std::abs(*lastMeasured_ - height) < 0.1) return;
    lastMeasured_ = height;
    spawn(measuredBody(height), "page placement");
}

// Asks for the placement if there is none, then resizes the window. The height is read from
// lastMeasured_ instead of the argument, because it may have changed during the wait.
Task<> DesktopPageSurface::measuredBody(double) {
    const Lifetime::Token alive = lifetime_.token();
    try {
        if (!placement_) {
            // The call in flight will send the newest height: if 400 started it and 420 is
            // measured meanwhile, the resize after the reply uses 420.
            if (placementInFlight_) co_return;
            placementInFlight_ = true;
            const std::int64_t generation = pageGeneration_;
            auto call = bridge_.placement(*lastMeasured_);
            DesktopPlacement placement = co_await call;
            // Lifetime comes first, since the generation is a member. A reply from before a
            // reset() leaves the in-flight flag alone, as it may by now belong to a newer request.
            if (!alive || generation != pageGeneration_) co_return;
            if (!active_) {
                placementInFlight_ = false;
                lastMeasured_.reset();
                co_return;
            }
            placement_ = placement;
            placementInFlight_ = false;
            // The limit may have changed: lay out (and measure) again.
            relayout();
        }
        if (!lastMeasured_ || !placement_) co_return;
        auto resize = bridge_.resize(placement_->edge, *lastMeasured_);
        co_await resize;
    } catch (const std::exception &e) {
        if (alive) placementInFlight_ = false;
        QORV_WARN() << "page surface: placement failed:" << e.what();
    }
}

void DesktopPageSurface::reset() {
    // Makes any pending placement reply stale. With lastMeasured_ cleared, the next measurement
    // goes out even at an unchanged height, so callers follow this with relayout().
    ++pageGeneration_;
    placementInFlight_ = false;
    lastMeasured_.reset();
    placement_.reset();
}

void DesktopPageSurface::refresh() {
    reset();
    relayout();
}

void installDesktopPageSurfaces() {
    // The surface is owned by the parent it is given.
    setPageSurfaceFactory([](QWidget *parent) -> PageSurface * { return new DesktopPageSurface(parent); });
}

}  // namespace qorv
