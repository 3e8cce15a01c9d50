#include "app/screens/busy_bar.h"


#include "app/ui/ui_context.h"

namespace qorv {

BusyBar::BusyBar(QWidget *parent) : QProgressBar(parent) {
    setRange(0, 0);  // indeterminate
    setTextVisible(false);
    setFixedHeight(4);
    setFocusPolicy(Qt::NoFocus);
}

void BusyBar::paintEvent(QPaintEvent *event) {
    // The palette is read when painting, so a theme change (which repaints the tree) reaches it.
    const Palette &p = UiContext::of(this).palette();
    if (palette().color(QPalette::Highlight) != p.brand || palette().color(QPalette::Base) != p.raised) {
        QPalette pal = palette();
        pal.setColor(QPalette::Highlight, p.brand);
        pal.setColor(QPalette::Base, p.raised);
        pal.setColor(QPalette::Window, p.raised);
        setPalette(pal);
    }
    QProgressBar::paintEvent(event);
}

}  // namespace qorv
