#pragma once
// Frames without painting: a frame flushes pending layout and then runs the post-frame callbacks
// that were queued before it. Frames tick on a zero timer, so they run while the window is hidden
// (a hidden widget never paints; Qt still paints a visible one on its own). No frame runs before the
// application has installed its root view; installing it asks for the first one.
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace qorv::engine {

class ViewHost;

class FrameScheduler : public QObject {
    Q_OBJECT
public:
    // Manual: frames run only from pumpFrame() (tests).
    enum class Mode { Automatic, Manual };

    explicit FrameScheduler(ViewHost *view, Mode mode = Mode::Automatic, QObject *parent = nullptr);
    ~FrameScheduler() override;

    // Runs `callback` once, after the layout pass of the next frame, and asks for that frame.
    // Callbacks queued while a frame runs its callbacks wait for the following frame. A callback's
    // exception is logged.
    void postFrame(std::function<void()> callback);
    void scheduleFrame();

    // Runs a frame now. False (and nothing runs) before the root view is installed.
    bool pumpFrame();

    bool ready() const;  // a root view is installed
    bool framePending() const { return requested_; }
    int pendingCallbacks() const { return static_cast<int>(callbacks_.size()); }
    int frameCount() const { return frames_; }

private:
    void onRootViewChanged(QWidget *root);
    void runFrame();
    void flushLayout();

    QPointer<ViewHost> view_;
    Mode mode_;
    QTimer tick_;
    std::vector<std::function<void()>> callbacks_;
    bool requested_ = false;
    int frames_ = 0;
};

}  // namespace qorv::engine
