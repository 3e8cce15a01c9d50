/*
 * Ties a widget's animations to whether it can be seen. Events filtered from the control and
 * signals from its UI context both lead to update(), which works out one live flag and, when that
 * flips, pauses or resumes the tracked animations. run() and loop() read the same flag when they
 * start something.
 */
#include "app/widgets/control_motion.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

#include "app/ui/ui_context.h"

namespace qorv {

ControlMotion::ControlMotion(QWidget *control) : QObject(control), control_(control) {
    control_->installEventFilter(this);
    attach();
}

bool ControlMotion::reduceMotion() const { return context_ ? context_->reduceMotion() : false; }
// With no context the control counts as in the foreground, so visibility alone decides whether it
// is live.
bool ControlMotion::foreground() const { return context_ ? context_->foreground() : true; }
int ControlMotion::duration(int ms) const { return reduceMotion() ? 0 : ms; }

void ControlMotion::attach() {
    UiContext *found = UiContext::find(control_);
    if (found != context_) {
        // Cut the old context's signals first, or a control moved to another context would still
        // react to both.
        if (context_) disconnect(context_, nullptr, this, nullptr);
        context_ = found;
        if (context_) {
            connect(context_, &UiContext::motionChanged, this, &ControlMotion::motionChanged);
            connect(context_, &UiContext::foregroundChanged, this, [this] {
                update();
                emit foregroundChanged();
            });
        }
    }
    update();
}

bool ControlMotion::eventFilter(QObject *watched, QEvent *event) {
    if (watched == control_) {
        switch (event->type()) {
        // An ancestor may have joined a UI context since: look again when shown.
        case QEvent::ParentChange:
        case QEvent::Show: attach(); break;
        case QEvent::Hide: update(); break;
        default: break;
        }
    }
    return false;
}

void ControlMotion::update() {
    // isVisible() is false as soon as the window or any ancestor is hidden.
    const bool now = control_->isVisible() && foreground();
    // attach() comes here on every show, so this check keeps liveChanged() to real changes.
    if (now == live_) return;
    live_ = now;
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (!*it) {
            it = tracked_.erase(it);
            continue;
        }
        QAbstractAnimation *a = *it;
        // Only a running animation is paused and only a paused one resumed, so one that has
        // stopped or finished is not started again.
        if (!live_ && a->state() == QAbstractAnimation::Running) a->pause();
        if (live_ && a->state() == QAbstractAnimation::Paused) a->resume();
        ++it;
    }
    emit liveChanged(live_);
}

void ControlMotion::track(QAbstractAnimation *animation) { tracked_.emplace_back(animation); }

void ControlMotion::run(QVariantAnimation *animation, const QVariant &from, const QVariant &to, int ms) {
    // start() does nothing on a running animation, so stop first to make a transition under way
    // begin again at `from`.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    const int length = live_ ? duration(ms) : 0;
    animation->setDuration(length);
    animation->start();
    if (length == 0) animation->setCurrentTime(animation->totalDuration());
}

void ControlMotion::loop(QAbstractAnimation *animation) {
    // A repeated call does not send a running loop back to its beginning. The animation is not
    // registered here: it must also go through track() for update() to resume it.
    if (animation->state() == QAbstractAnimation::Stopped) animation->start();
    if (!live_ && animation->state() == QAbstractAnimation::Running) animation->pause();
}

}  // namespace qorv
