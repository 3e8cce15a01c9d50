/*
 * Paints a complete row inside one button, without child widgets for icon or text. The props feed
 * both the button base (text, accessible name, checked state) and the painting, while UiContext
 * supplies fonts, palette, direction and size overrides. sizeHint() and paintEvent() work out the
 * text sizes separately and must stay in agreement, or the texts no longer fit the height asked
 * for.
 */
#include "app/widgets/list_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "app/ui/ui_context.h"

namespace qorv {

ListRow::ListRow(Props props, QWidget *parent) : QAbstractButton(parent) {
    // Keyboard focus only: a click leaves no focus highlight behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setProps(props);
}

void ListRow::setProps(const Props &props) {
    props_ = props;
    setText(props.title);
    setAccessibleName(props.title);
    if (props.radio) {
        // Must precede setChecked(), which has no effect on a button that is not checkable. The
        // painted mark follows props_.selected, not isChecked().
        setCheckable(true);
        setChecked(props.selected);
    }
    updateGeometry();
    update();
}

double ListRow::titleSize() const {
    // A surrounding override (the TV side panel) sets titles and subtitles alike.
    const double size = UiContext::of(this).controlSizes().listRowTitle;
    return size > 0 ? size : props_.titleSize;
}

QSize ListRow::sizeHint() const {
    const UiContext &ui = UiContext::of(this);
    const ControlSizes &sizes = ui.controlSizes();
    const double titlePx = titleSize();
    // The subtitle is 2 px smaller than the title, 13 under 15, unless an override is set, which
    // applies to both.
    const double subtitlePx = sizes.listRowTitle > 0 ? titlePx : titlePx - 2;
    const QFontMetricsF title(ui.fontFor(props_.title, titlePx, 500));
    double h = title.height() + 20;
    if (props_.subtitle) h += QFontMetricsF(ui.font(subtitlePx)).height() + 2;
    // The tallest of three wins: with a title 18 high and a subtitle 16 high the content needs 18
    // + 20 + 16 + 2 = 56, which beats a minimum of 52.
    return QSize(200, std::max<int>(std::max(props_.minHeight, sizes.listRowMinHeight), int(h)));
}

void ListRow::paintEvent(QPaintEvent *) {
    const UiContext &ui = UiContext::of(this);
    const Palette &pal = ui.palette();
    const bool rtl = ui.layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(pal.accent, isDown() ? 0.08 : 0.05));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const double pad = 12;
    const double icon = props_.leading != Glyph::none ? 20 : 0;
    const double trail = (props_.trailing != Glyph::none || props_.radio) ? 20 : 0;
    // Boxes are laid out left to right and flipped here: in a row 300 wide, an icon at 12 to 32
    // moves to 268 to 288.
    auto mirrored = [&](QRectF r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    if (icon > 0) drawGlyph(p, mirrored(QRectF(pad, height() / 2.0 - icon / 2, icon, icon)), props_.leading, pal.muted, ui.layoutDirection());
    const QRectF trailBox = mirrored(QRectF(width() - pad - trail, height() / 2.0 - trail / 2, trail, trail));
    // A radio row draws its mark in place of any trailing glyph. In the 20 px box the ring is 16
    // across and the dot 8.
    if (props_.radio) {
        p.setPen(QPen(props_.selected ? pal.accent : pal.muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(trailBox.adjusted(2, 2, -2, -2));
        if (props_.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.accent);
            p.drawEllipse(trailBox.adjusted(6, 6, -6, -6));
        }
    } else if (trail > 0) {
        drawGlyph(p, trailBox, props_.trailing, pal.muted, ui.layoutDirection());
    }
    const double textX = pad + (icon > 0 ? icon + 12 : 0);
    // With both icons in a 300 px row, text starts at 44 and gets 300 - 44 - 12 - 32 = 212. A row
    // too narrow gives 0, not a negative width.
    const double textW = std::max(0.0, width() - textX - pad - (trail > 0 ? trail + 12 : 0));
    const QFont titleFont = ui.fontFor(props_.title, titleSize(), 500);
    const QFontMetricsF fm(titleFont);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    if (props_.subtitle) {
        const QFont subFont = ui.font(ui.controlSizes().listRowTitle > 0 ? titleSize() : titleSize() - 2);
        const QFontMetricsF sm(subFont);
        const double total = fm.height() + 2 + sm.height();
        // Title, gap and subtitle are centred as one block: 36 px of text in a height of 56 starts
        // at 10.
        const double top = (height() - total) / 2.0;
        p.setFont(titleFont);
        p.setPen(pal.text);
        p.drawText(mirrored(QRectF(textX, top, textW, fm.height())), align | Qt::TextSingleLine,
                   fm.elidedText(props_.title, Qt::ElideRight, textW));
        p.setFont(subFont);
        p.setPen(pal.muted);
        p.drawText(mirrored(QRectF(textX, top + fm.height() + 2, textW, sm.height())), align | Qt::TextSingleLine,
                   sm.elidedText(*props_.subtitle, Qt::ElideRight, textW));
    } else {
        p.setFont(titleFont);
        p.setPen(pal.text);
        p.drawText(mirrored(QRectF(textX, 0, textW, height())), align | Qt::TextSingleLine,
                   fm.elidedText(props_.title, Qt::ElideRight, textW));
    }
}

}  // namespace qorv
