#pragma once
// Slides the television's traffic panel open and shut: 320 ms ease-out to show, 220 ms ease-in
// to hide, each in proportion to the distance still to go. The child is clipped to progress × its
// height from the top, drawn at opacity = progress and shifted down by (1 − progress) × 8 px.
// From the moment it is told to hide, the child takes no pointer input, no focus and offers
// nothing to assistive technology, also while it is still fading out.
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace qorv {

class ControlMotion;

class TrafficReveal : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`.
    explicit TrafficReveal(QWidget *child, bool visible, QWidget *parent = nullptr);

    void setShown(bool visible);
    bool shown() const { return visible_; }
    double progress() const { return progress_; }
    QWidget *child() const { return child_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void apply(double progress);
    int childHeight(int width) const;

    QWidget *child_;
    ControlMotion *motion_;
    QGraphicsOpacityEffect *opacity_;
    QVariantAnimation animation_;
    bool visible_;
    double progress_;
    std::optional<bool> lastReduceMotion_;
};

}  // namespace qorv
