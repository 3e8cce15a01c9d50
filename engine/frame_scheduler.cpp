/*
 * Turns frame requests into frames through one zero-interval, single-shot timer, so requests made
 * before it fires share a single frame. A request sets a flag and, in automatic mode with a root
 * view present, starts the timer. runFrame then does the layout, counts the frame and calls the
 * queued callbacks.
 */
#include "frame_scheduler.h"

#include <QCoreApplication>
#include <QLayout>

#include "base/async.h"
#include "engine/view_host.h"

namespace qorv::engine {

FrameScheduler::FrameScheduler(ViewHost *view, Mode mode, QObject *parent)
    : QObject(parent), view_(view), mode_(mode) {
    tick_.setSingleShot(true);
    tick_.setInterval(0);
    connect(&tick_, &QTimer::timeout, this, &FrameScheduler::runFrame);
    if (view) {
        connect(view, &ViewHost::rootViewChanged, this, &FrameScheduler::onRootViewChanged);
        connect(view, &ViewHost::redrawRequested, this, &FrameScheduler::scheduleFrame);
    }
}

FrameScheduler::~FrameScheduler() = default;

bool FrameScheduler::ready() const { return view_ && view_->rootView(); }

void FrameScheduler::postFrame(std::function<void()> callback) {
    if (callback) callbacks_.push_back(std::move(callback));
    scheduleFrame();
}

void FrameScheduler::scheduleFrame() {
    requested_ = true;
    // Without a root view the request is only remembered; onRootViewChanged asks again once one is
    // installed.
    if (mode_ == Mode::Automatic && ready() && !tick_.isActive()) tick_.start();
}

void FrameScheduler::onRootViewChanged(QWidget *root) {
    if (root) scheduleFrame();
}

bool FrameScheduler::pumpFrame() {
    if (!ready()) return false;
    // Cancels a tick already waiting, which would otherwise run a second frame for the same
    // request.
    tick_.stop();
    runFrame();
    return true;
}

void FrameScheduler::runFrame() {
    if (!ready()) return;
    // Cleared before the layout and the callbacks, so a request made by either stays pending for
    // another frame.
    requested_ = false;
    flushLayout();
    ++frames_;
    // Moved out first because a callback may call postFrame, which would grow the vector being
    // iterated.
    auto due = std::move(callbacks_);
    callbacks_.clear();
    for (auto &callback : due) {
        try {
            callback();
        } catch (...) {
            logDetachedFailure("post-frame callback", std::current_exception());
        }
    }
}

void FrameScheduler::flushLayout() {
    // Layout requests of visible widgets are posted events; hidden widgets ignore them, so their
    // layouts are activated directly, parents before children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The events just sent may have deleted the view; the QPointer then reads null.
    if (!view_) return;
    if (auto *layout = view_->layout()) layout->activate();
    const auto children = view_->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (auto *layout = w->layout()) layout->activate();
    }
}

}  // namespace qorv::engine
