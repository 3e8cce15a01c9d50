#pragma once
// Keeps a painted control's animations to the time it can be seen. A control is live while it
// and its window are shown and its UI context is in the foreground (the app is resumed and no
// panel covers this part of the screen). Animations a control hands to track() pause when it
// stops being live and resume when it is live again, so a hidden popup costs no frames; a
// transition started while not live jumps to its end.
//
// Durations come from motion(): zero when the platform asks views to disable animations.
#include <vector>

#include <QObject>
#include <QPointer>

class QAbstractAnimation;
class QVariantAnimation;
class QWidget;

namespace qorv {

class UiContext;

class ControlMotion : public QObject {
    Q_OBJECT
public:
    explicit ControlMotion(QWidget *control);

    bool live() const { return live_; }
    bool reduceMotion() const;
    bool foreground() const;
    // `ms`, or 0 when animations are disabled.
    int duration(int ms) const;

    // Paused while not live, resumed when live.
    void track(QAbstractAnimation *animation);
    // Runs a one-shot transition from `from` to `to`: at once (end value, finished emitted) when
    // not live or the duration is 0, else animated.
    void run(QVariantAnimation *animation, const QVariant &from, const QVariant &to, int ms);
    // Starts a repeating animation (paused at once when not live).
    void loop(QAbstractAnimation *animation);

signals:
    void liveChanged(bool live);
    // The disable-animations flag changed.
    void motionChanged();
    void foregroundChanged();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void attach();
    void update();

    QWidget *control_;
    QPointer<UiContext> context_;
    std::vector<QPointer<QAbstractAnimation>> tracked_;
    bool live_ = false;
};

}  // namespace qorv
