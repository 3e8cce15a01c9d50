/*
 * Animates one child widget between shut and open through a single progress value from 0 to 1. A
 * change of target starts a run from the current progress, and each frame passes through apply(),
 * which sets opacity, visibility and position. The reported height is derived from the same
 * progress, so the parent's layout follows the animation through updateGeometry().
 */
#include "app/widgets/traffic_reveal.h"

#include <cmath>

#include <QGraphicsOpacityEffect>

#include "app/widgets/control_motion.h"
#include "app/widgets/traffic_panel_math.h"

namespace qorv {

TrafficReveal::TrafficReveal(QWidget *child, bool visible, QWidget *parent)
    : QWidget(parent), child_(child), motion_(new ControlMotion(this)), opacity_(new QGraphicsOpacityEffect(this)),
      visible_(visible), progress_(visible ? 1.0 : 0.0) {
    child_->setParent(this);
    child_->setGraphicsEffect(opacity_);
    motion_->track(&animation_);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Setting the curve or end points on a stopped animation can also emit valueChanged;
        // without this check that could overwrite progress_ before start() reads it.
        if (animation_.state() == QAbstractAnimation::Running) apply(v.toDouble());
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] { apply(animation_.endValue().toDouble()); });
    connect(motion_, &ControlMotion::motionChanged, this, [this] {
        // Other motion changes leave a run alone; a reduced-motion change restarts it towards the
        // same target.
        if (lastReduceMotion_ != motion_->reduceMotion()) start();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lastReduceMotion_ = motion_->reduceMotion();
    child_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible_);
    child_->setEnabled(visible_);
    apply(progress_);
}

void TrafficReveal::setShown(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Input, focus and accessibility go at once, not when the fade ends.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible_);
    if (!visible_ && child_->isAncestorOf(focusWidget())) focusWidget()->clearFocus();
    child_->setEnabled(visible_);
    if (visible_) child_->show();
    start();
}

void TrafficReveal::start() {
    lastReduceMotion_ = motion_->reduceMotion();
    const double target = visible_ ? 1.0 : 0.0;
    animation_.stop();
    const int ms = static_cast<int>(traffic_panel::revealDuration(progress_, visible_).count());
    const int length = motion_->live() ? motion_->duration(ms) : 0;
    // Without a run, the end state must still be applied, or the child would stay at its old
    // opacity and height.
    if (length == 0 || progress_ == target) {
        apply(target);
        return;
    }
    animation_.setEasingCurve(visible_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // Starting from the current progress lets a reversal midway continue without a jump: hiding at
    // 0.5 asks for 110 ms.
    animation_.setStartValue(progress_);
    animation_.setEndValue(target);
    animation_.setDuration(length);
    animation_.start();
}

int TrafficReveal::childHeight(int width) const {
    return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
}

int TrafficReveal::heightForWidth(int width) const {
    // Rounded up, so a barely open panel keeps at least one pixel: 0.01 of 180 gives 2.
    return static_cast<int>(std::ceil(progress_ * childHeight(width)));
}

QSize TrafficReveal::sizeHint() const {
    const QSize child = child_->sizeHint();
    return {child.width(), heightForWidth(child.width())};
}

void TrafficReveal::apply(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    opacity_->setOpacity(progress_);
    // Fully shut: the child leaves the tree of visible widgets (and of assistive technology).
    child_->setVisible(progress_ > 0);
    updateGeometry();
    // Called directly because the child's shift changes with progress even when our own size does
    // not; null marks a call that is not from Qt.
    resizeEvent(nullptr);
}

void TrafficReveal::resizeEvent(QResizeEvent *event) {
    if (event) QWidget::resizeEvent(event);
    // The box is progress × the child's height (our own height); the child, at its full height,
    // is shifted down and clipped by it.
    const int h = childHeight(width());
    // The shift goes from 8 px when shut to 0 when open; at progress 0.5 it is 4.
    child_->setGeometry(0, static_cast<int>(std::lround((1.0 - progress_) * 8.0)), width(), h);
}

}  // namespace qorv
