/*
 * Draws the filled, outlined, text, icon and segment buttons with one widget. setProps stores the
 * look and asks for a new layout and repaint; labelFont, defaultHeight and radius then combine
 * props, theme and the surrounding control sizes, and sizeHint and paintEvent share them so that
 * measuring and drawing agree. The event handlers only keep the hover and keyboard focus flags,
 * which paintEvent reads. Painting goes from background and overlay to focus border to icon and
 * label, so later steps lie on top.
 */
#include "app/widgets/buttons.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/ui_context.h"

namespace qorv {

PaintedButton::PaintedButton(Kind kind, QWidget *parent) : QAbstractButton(parent), kind_(kind) {
    setCursor(Qt::PointingHandCursor);
    // Keyboard focus only: a click does not take the focus, so no focus border stays behind it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

PaintedButton::PaintedButton(Kind kind, Props props, QWidget *parent) : PaintedButton(kind, parent) {
    setProps(props);
}

void PaintedButton::setProps(const Props &props) {
    // A new button has a null text, so the first call gets through even with default props, and
    // the name and the segment's checkable state are set. After that, equal props cost no layout
    // or repaint.
    if (props == props_ && !text().isNull()) return;
    props_ = props;
    // QAbstractButton's text is the accessible name; the label itself is painted as plain text.
    setText(props_.label);
    setAccessibleName(props_.label);
    if (kind_ == Kind::icon) setToolTip(props_.label.toHtmlEscaped());
    // The checked state mirrors selected, but paintEvent reads props_.selected: a click alone does
    // not change the look, the owner has to pass new props.
    if (kind_ == Kind::segment) {
        setCheckable(true);
        setChecked(props_.selected);
    }
    // Label, icon size and minimum width feed sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont PaintedButton::labelFont() const {
    const UiContext &ui = UiContext::of(this);
    // A surrounding override (the TV side panel) sets the label size of text, filled and
    // outlined buttons.
    const ControlSizes &sizes = ui.controlSizes();
    // The props' size is the fallback; a control size above 0 replaces it. Icon and segment
    // buttons have no such override.
    double size = props_.pixelSize;
    if (kind_ == Kind::text && sizes.textButtonLabel > 0) size = sizes.textButtonLabel;
    if ((kind_ == Kind::filled || kind_ == Kind::outlined) && sizes.buttonLabel > 0) size = sizes.buttonLabel;
    return ui.font(size, props_.weight);
}

int PaintedButton::defaultHeight() const {
    const ControlSizes &sizes = UiContext::of(this).controlSizes();
    int least = 0;
    if (kind_ == Kind::text) least = sizes.textButtonMinHeight;
    if (kind_ == Kind::filled || kind_ == Kind::outlined) least = sizes.buttonMinHeight;
    // An explicit height is still raised to the surrounding minimum: height 32 with a minimum of
    // 48 gives 48. For icon and segment buttons least stays 0, so their height is taken as given.
    if (props_.height > 0) return std::max(props_.height, least);
    const Theme &t = UiContext::of(this).theme();
    switch (kind_) {
    case Kind::text: return std::max(t.textButton.minHeight, least);
    case Kind::icon: return t.iconButton.minHeight;
    case Kind::segment: return 30;
    case Kind::filled:
    case Kind::outlined: return std::max(40, least);
    }
    return 40;
}

int PaintedButton::radius() const {
    // Only a negative radius means "use the default"; 0 is a real value and gives square corners.
    if (props_.radius >= 0) return props_.radius;
    const Theme &t = UiContext::of(this).theme();
    switch (kind_) {
    case Kind::filled: return t.filledButton.radius;
    case Kind::outlined: return t.outlinedButton.radius;
    case Kind::text: return t.textButton.radius;
    // Half the height turns a square icon button into a circle, for example 20 at a height of 40.
    case Kind::icon: return defaultHeight() / 2;
    case Kind::segment: return 6;
    }
    return 7;
}

QSize PaintedButton::sizeHint() const {
    const Theme &t = UiContext::of(this).theme();
    const int h = defaultHeight();
    if (kind_ == Kind::icon) {
        // The width falls back from the explicit minimum to the explicit height, which makes the
        // button square, and then to the theme.
        const int w = props_.minWidth > 0 ? props_.minWidth : (props_.height > 0 ? props_.height : t.iconButton.minWidth);
        return QSize(w, h);
    }
    const QFontMetricsF fm(labelFont());
    // The 32 is more than the padding paintEvent uses (12 a side, 4 for segments), so a button at
    // its hinted size shows the whole label. A label 60.2 wide with an 18 pixel icon gives 60.2 +
    // 32 + 26 = 118.2, rounded up to 119.
    double w = fm.horizontalAdvance(props_.label) + 32;
    if (props_.glyph != Glyph::none) w += props_.iconSize + 8;
    int minW = props_.minWidth;
    // The theme's minimum applies only when the props give none, while the surrounding control
    // sizes below can raise either one.
    if (minW == 0 && kind_ == Kind::text) minW = t.textButton.minWidth;
    const ControlSizes &sizes = UiContext::of(this).controlSizes();
    if (kind_ == Kind::text) minW = std::max(minW, sizes.textButtonMinWidth);
    if (kind_ == Kind::filled || kind_ == Kind::outlined) minW = std::max(minW, sizes.buttonMinWidth);
    return QSize(std::max(minW, int(std::ceil(w))), h);
}

// A labelled button may be squeezed below its text width, because paintEvent shortens the label
// with an ellipsis; an icon button has nothing to shorten and keeps its full hint.
QSize PaintedButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    if (kind_ == Kind::icon) return hint;
    return QSize(std::max(props_.minWidth, 0), hint.height());
}

void PaintedButton::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// OtherFocusReason is counted too, so focus set from code without a stated reason also shows the
// border.
void PaintedButton::focusInEvent(QFocusEvent *event) {
    // The focus border marks keyboard focus only, not a click.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent *event) {
    keyboardFocus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void PaintedButton::paintEvent(QPaintEvent *) {
    const UiContext &ui = UiContext::of(this);
    const Theme &theme = ui.theme();
    const Palette &pal = theme.palette;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 pixel border on the edge pixels, so none of it falls
    // outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius above half the box is cut to a pill shape: a height of 40 leaves a box of 39 and at
    // most 19.5.
    const double r = std::min<double>(radius(), box.height() / 2);
    const bool enabled = isEnabled();

    QColor fg;
    switch (kind_) {
    case Kind::filled:
        p.setPen(Qt::NoPen);
        // Disabled: the raised fill with muted text, so that it reads as off in either theme.
        p.setBrush(enabled ? toneColor(pal, props_.background.value_or(Tone::brand)) : pal.raised);
        p.drawRoundedRect(box, r, r);
        // Without an explicit foreground the label colour follows the background: onDanger on
        // danger, onBrand on everything else, including no background at all. The same colour
        // tints the hover and pressed overlay.
        fg = toneColor(pal, props_.foreground.value_or(props_.background == Tone::danger ? Tone::onDanger : Tone::onBrand));
        if (enabled && (isDown() || hovered_)) {
            p.setBrush(withAlpha(fg, isDown() ? 0.12 : 0.06));
            p.drawRoundedRect(box, r, r);
        }
        break;
    case Kind::outlined:
        p.setPen(QPen(pal.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, r, r);
        fg = toneColor(pal, props_.foreground.value_or(Tone::text));
        if (isDown() || hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.accent, isDown() ? theme.pressedOverlayAlpha : theme.overlayAlpha));
            p.drawRoundedRect(box, r, r);
        }
        break;
    case Kind::text:
    case Kind::icon:
        fg = toneColor(pal, props_.foreground.value_or(kind_ == Kind::text ? Tone::accent : Tone::text));
        // Fill and outline are independent here: either one draws the box, and the missing one
        // becomes no pen or no brush.
        if (props_.fill || props_.outline) {
            p.setPen(props_.outline ? QPen(pal.border, 1) : Qt::NoPen);
            p.setBrush(props_.fill ? QBrush(fillColor(pal, *props_.fill)) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(box, r, r);
        }
        if (isDown() || hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.accent, isDown() ? theme.pressedOverlayAlpha : theme.overlayAlpha));
            p.drawRoundedRect(box, r, r);
        }
        break;
    case Kind::segment:
        if (props_.selected) {
            p.setPen(QPen(pal.border, 1));
            p.setBrush(pal.surface);
            p.drawRoundedRect(box, r, r);
            fg = pal.text;
        } else {
            fg = pal.muted;
            if (isDown() || hovered_) {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(pal.accent, isDown() ? theme.pressedOverlayAlpha : theme.overlayAlpha));
                p.drawRoundedRect(box, r, r);
            }
        }
        break;
    }
    // Must follow the switch, whose branches pick fg without looking at the enabled state, and
    // come before the icon and label that use it.
    if (!enabled) fg = pal.muted;

    // On a television the remote's focus ring marks the focused control; a second outline
    // inside it would only crowd the label.
    if (hasFocus() && keyboardFocus_ && kind_ != Kind::filled && !ui.tv()) {
        // Insetting by half the pen keeps the stroke inside the widget: a width of 2 moves the
        // line in by 1 and reduces the radius by 1, never below 0.
        const double w = theme.focusBorderWidth;
        p.setPen(QPen(pal.accent, w));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawRoundedRect(inner, std::max(0.0, r - w / 2), std::max(0.0, r - w / 2));
    }

    const Qt::LayoutDirection dir = ui.layoutDirection();
    if (kind_ == Kind::icon) {
        const double s = props_.iconSize;
        const QRectF iconBox(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
        drawGlyph(p, iconBox, props_.glyph, fg, dir);
        // The dot overlaps the icon's top right corner: an 18 pixel icon centred in 40 by 40 ends
        // at x 29 and starts at y 11, so the dot covers x 26 to 31 and y 9 to 14. It stays on the
        // right in both layout directions.
        if (props_.badge) drawGlyph(p, QRectF(iconBox.right() - 3, iconBox.top() - 2, 5, 5), Glyph::dot, pal.accent);
        return;
    }

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const double gap = props_.glyph != Glyph::none ? 8 : 0;
    const double iconW = props_.glyph != Glyph::none ? props_.iconSize : 0;
    const double pad = kind_ == Kind::segment ? 4 : 12;
    // What is left for the label: a width of 100 with an 18 pixel icon leaves 100 - 24 - 18 - 8 =
    // 50. In a very narrow button the floor of 0 keeps the elision width from going negative.
    const double avail = std::max(0.0, width() - 2 * pad - iconW - gap);
    const QString shown = fm.elidedText(props_.label, Qt::ElideRight, avail);
    const double textW = fm.horizontalAdvance(shown);
    const double total = iconW + gap + textW;
    // Icon, gap and shortened label are centred as one group. With 40 pixels of text in that
    // example total is 66 and x is 17.
    double x = (width() - total) / 2.0;
    p.setFont(font);
    p.setPen(fg);
    if (dir == Qt::RightToLeft) {
        // Icon on the start (right) edge.
        const double right = x + total;
        // With those numbers right is 83, so the icon takes 65 to 83 and the right-aligned text
        // ends at 58.
        if (iconW > 0) drawGlyph(p, QRectF(right - iconW, height() / 2.0 - iconW / 2, iconW, iconW), props_.glyph, fg, dir);
        p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shown);
    } else {
        if (iconW > 0) drawGlyph(p, QRectF(x, height() / 2.0 - iconW / 2, iconW, iconW), props_.glyph, fg, dir);
        // Here the icon takes 17 to 35 and the text starts at 43. The extra pixel of width leaves
        // room for rounding, so the last letter is not clipped.
        p.drawText(QRectF(x + iconW + gap, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   shown);
    }
}

}  // namespace qorv
