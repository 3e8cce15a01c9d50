/*
 * Checks when a FrameScheduler runs its queued callbacks for a ViewHost, and how the host treats
 * its root view. By default frames come from the event loop, so those tests wait for a condition;
 * in Manual mode only pumpFrame() runs one. In both modes a frame needs a root view, and layout is
 * brought up to date before the callbacks run.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "engine/frame_scheduler.h"
#include "engine/view_host.h"
#include "support/run_task.h"

using namespace qorv;
using namespace qorv::engine;

TEST(Frames, NoFrameBeforeTheRootViewThenTheFirstComesByItself) {
    ViewHost view;
    FrameScheduler frames(&view);
    int ran = 0;
    frames.postFrame([&] { ++ran; });
    // Without a root view the pump reports false, keeps the callback queued and does not count a
    // frame.
    EXPECT_FALSE(frames.pumpFrame());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(frames.frameCount(), 0);

    view.setRootView(new QLabel("root"));
    EXPECT_EQ(ran, 0);  // on the next tick, not inside setRootView
    ASSERT_TRUE(test::waitUntil([&] { return ran == 1; }));
    EXPECT_FALSE(view.isVisible());  // hidden all along
}

TEST(Frames, LayoutIsFlushedBeforeCallbacksWhileHidden) {
    ViewHost view;
    FrameScheduler frames(&view, FrameScheduler::Mode::Manual);
    view.resize(340, 200);
    auto *root = new QWidget;
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(10, 10, 10, 10);
    view.setRootView(root);
    // Gets the first frame out of the way, so the width measured below can only come from laying
    // out the label added afterwards.
    frames.pumpFrame();

    auto *label = new QLabel("added later");
    layout->addWidget(label);
    // No widget has a negative width, so -1 means that the callback has not run.
    int width = -1;
    frames.postFrame([&] { width = label->width(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(width, -1);  // manual: only pumped frames run
    EXPECT_TRUE(frames.framePending());
    ASSERT_TRUE(frames.pumpFrame());
    // The layout leaves the view width less both side margins: 340 - 10 - 10 = 320.
    EXPECT_EQ(width, 340 - 20);
}

TEST(Frames, CallbacksQueuedDuringAFrameWaitForTheNextAndFailuresAreContained) {
    ViewHost view;
    FrameScheduler frames(&view, FrameScheduler::Mode::Manual);
    view.setRootView(new QWidget);
    std::vector<std::string> log;
    frames.postFrame([&] {
        log.push_back("a");
        frames.postFrame([&] { log.push_back("c"); });
    });
    // The exception must not reach pumpFrame's caller or stop "b", and the failed callback is not
    // queued again: only "c" is pending afterwards.
    frames.postFrame([] { throw std::runtime_error("x"); });
    frames.postFrame([&] { log.push_back("b"); });
    frames.pumpFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(frames.pendingCallbacks(), 1);
    frames.pumpFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Frames, ForcedRedrawAsksForAFrame) {
    ViewHost view;
    FrameScheduler frames(&view);
    view.setRootView(new QWidget);
    // Waiting for the root view's own frame first means that a second one can only be due to
    // forceRedraw().
    ASSERT_TRUE(test::waitUntil([&] { return frames.frameCount() == 1; }));
    view.forceRedraw();
    ASSERT_TRUE(test::waitUntil([&] { return frames.frameCount() == 2; }));
}

TEST(ViewHost, ReplacingTheRootViewDeletesTheOldOneLater) {
    ViewHost view;
    // A QPointer turns null when its widget is destroyed, which makes the moment of deletion
    // visible.
    QPointer<QWidget> first = new QWidget;
    view.setRootView(first);
    EXPECT_EQ(first->parentWidget(), &view);
    auto *second = new QWidget;
    view.setRootView(second);
    EXPECT_EQ(view.rootView(), second);
    EXPECT_TRUE(first);  // the caller may be inside it
    // Deferred deletions are not carried out by a plain processEvents() call here, so they are
    // dispatched explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // what the running loop does
    EXPECT_TRUE(first.isNull());
}
