#pragma once
// A control that animates over a background that seldom changes (the home page's ambient glow)
// keeps a copy of what its ancestors paint behind it and paints itself opaque. Its frames then
// repaint the control alone: Qt no longer repaints every ancestor under it (the glow's gradient,
// the surfaces) 60 times a second.
//
// The copy is taken again when an ancestor repaints the area behind the control (a new glow
// colour, a palette change), when the control's place in the window, its size or the pixel ratio
// changes, and when it is shown again. Siblings are not part of the copy: where the control's
// rectangle reaches over another widget, that part of it must show only the background.
//
//   PaintedBackdrop backdrop_{this};           // in the control
//   void paintEvent(QPaintEvent *) { QPainter p(this); backdrop_.paint(p); ... }
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <vector>

class QPainter;
class QWidget;

namespace qorv {

class PaintedBackdrop final : public QObject {
public:
    explicit PaintedBackdrop(QWidget *owner);

    // Draws the copy over the owner's whole rectangle, taking it first when it is stale.
    void paint(QPainter &painter);
    // The copy was taken again since the last call (tests).
    int captures() const { return captures_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    bool ancestorsMoved() const;
    void capture();

    QWidget *owner_;
    std::vector<QPointer<QWidget>> ancestors_;
    QImage image_;
    QRect placed_;  // the owner's rectangle in its window when the copy was taken
    bool stale_ = true;
    int captures_ = 0;
};

}  // namespace qorv
