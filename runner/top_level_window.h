#pragma once
// The runner's top-level window base: a frameless, topmost window (not a tool window, so it has a
// taskbar button while visible; not a Qt popup, so there is no grab and no auto-close), created
// hidden at a logical origin and size, following the system's app theme, with one child view that
// fills it and takes the focus on activation. Destroying it can end the event loop.
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace qorv::runner {

// The screen containing `point`, else the one nearest to it, else the primary one (screenAt()
// gives none off-screen).
QScreen *nearestScreen(QPoint point);
QScreen *nearestScreen(const QRect &rect);

class TopLevelWindow : public QWidget {
    Q_OBJECT
public:
    TopLevelWindow();
    ~TopLevelWindow() override;

    // Creates the native window (hidden) at origin and size in logical pixels, then runs
    // onCreate(); false when either fails.
    bool createTopLevelWindow(const QString &title, QPoint origin, QSize size);
    void setQuitOnDestroy(bool value) { quitOnDestroy_ = value; }
    // Hides for good, runs onWindowDestroyed() and, with quit-on-destroy, ends the event loop.
    void destroyWindow();
    bool destroyed() const { return destroyed_; }

    QWidget *childView() const { return childView_; }
    // Window DPI / 96.
    double scale() const;
    void *nativeHandle() const;

protected:
    virtual bool onCreate() { return true; }
    virtual void onWindowDestroyed() {}
    void embedChildView(QWidget *view);
    // The system's colourisation changed: re-apply the theme attribute.
    virtual void onColorizationChanged();

    bool event(QEvent *e) override;

private:
    QPointer<QWidget> childView_;
    bool quitOnDestroy_ = false;
    bool destroyed_ = false;
};

}  // namespace qorv::runner
