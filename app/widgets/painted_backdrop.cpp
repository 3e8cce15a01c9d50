#include "app/widgets/painted_backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace qorv {

namespace {
// Copies being taken, by any backdrop of the UI thread. Each one renders its owner's ancestors,
// which sends them paint events that change nothing on screen; another backdrop that heard them
// as "the background changed" would take its copy again, and two owners whose rectangles touch
// (the route mark's margin over the traffic panel's edge) would make each other do so forever.
int capturesUnderWay = 0;
}  // namespace

PaintedBackdrop::PaintedBackdrop(QWidget *owner) : QObject(owner), owner_(owner) {
    owner_->setAttribute(Qt::WA_OpaquePaintEvent);
    owner_->installEventFilter(this);
    watchAncestors();
}

void PaintedBackdrop::watchAncestors() {
    for (const QPointer<QWidget> &w : ancestors_)
        if (w) w->removeEventFilter(this);
    ancestors_.clear();
    for (QWidget *w = owner_->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        ancestors_.emplace_back(w);
    }
    stale_ = true;
}

bool PaintedBackdrop::eventFilter(QObject *watched, QEvent *event) {
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::ParentChange: watchAncestors(); break;
        case QEvent::Show:
        case QEvent::PaletteChange:
        case QEvent::Resize: stale_ = true; break;
        case QEvent::Move:
            // Qt moves an opaque widget's pixels instead of repainting it; they hold the copy
            // of the old place.
            stale_ = true;
            owner_->update();
            break;
        default: break;
        }
        return false;
    }
    if (event->type() == QEvent::Paint && capturesUnderWay == 0 && !stale_) {
        // An ancestor repaints around the owner (an opaque child is left out of its region, so its
        // bounding rectangle is what counts): what lies behind the owner may have changed. Its own
        // frames never repaint an ancestor, nor does another control taking its copy. Only where
        // the owner shows counts: an ancestor also repaints under an opaque widget that covers part
        // of the owner, for that widget's sake.
        auto *w = static_cast<QWidget *>(watched);
        const QPoint at = owner_->mapTo(w, QPoint(0, 0));
        const QRect painted = static_cast<QPaintEvent *>(event)->region().boundingRect();
        if (painted.intersects(QRect(at, owner_->size())) && owner_->visibleRegion().translated(at).intersects(painted)) {
            stale_ = true;
            // Qt leaves an opaque widget out of an ancestor's repaint: all of it is painted again
            // over the new copy (in this pass where it is dirty anyway, else in the next).
            owner_->update();
        }
    } else if (event->type() == QEvent::ParentChange) {
        watchAncestors();
    }
    return false;
}

void PaintedBackdrop::capture() {
    const double dpr = owner_->devicePixelRatioF();
    const QSize pixels = (QSizeF(owner_->size()) * dpr).toSize();
    if (image_.size() != pixels || image_.devicePixelRatio() != dpr) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(dpr);
    }
    image_.fill(Qt::transparent);
    ++capturesUnderWay;
    // Each ancestor on its own, outermost first, without children: neither the owner nor its
    // siblings are drawn, and the owner's opaqueness does not cut its area out of theirs.
    for (auto it = ancestors_.rbegin(); it != ancestors_.rend(); ++it) {
        QWidget *w = *it;
        if (!w) continue;
        const QPoint at = owner_->mapTo(w, QPoint(0, 0));
        // The region's top left lands on the image's origin.
        w->render(&image_, QPoint(), QRegion(QRect(at, owner_->size())),
                  w->isWindow() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags());
    }
    --capturesUnderWay;
    placed_ = QRect(owner_->mapTo(owner_->window(), QPoint(0, 0)), owner_->size());
    stale_ = false;
    ++captures_;
}

bool PaintedBackdrop::ancestorsMoved() const {
    // A parent further up may have changed (the owner hears only of its own parent).
    auto it = ancestors_.begin();
    for (QWidget *w = owner_->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget(), ++it)
        if (it == ancestors_.end() || *it != w) return true;
    return it != ancestors_.end();
}

void PaintedBackdrop::paint(QPainter &painter) {
    if (ancestorsMoved()) watchAncestors();
    const QRect placed(owner_->mapTo(owner_->window(), QPoint(0, 0)), owner_->size());
    if (stale_ || placed != placed_ || image_.devicePixelRatio() != owner_->devicePixelRatioF()) capture();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), image_);
    painter.restore();
}

}  // namespace qorv
