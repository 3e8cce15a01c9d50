/*
 * Paints check box indicators and scroll bars in the palette of the UiContext found above the
 * widget. Each override looks that context up first and hands the call to the base style when
 * there is none or the element is another one. pixelMetric gives the sizes that layouts reserve,
 * subControlRect divides a scroll bar into its parts, and drawComplexControl paints the thumb at
 * the place subControlRect gives. No palette is stored, so a repaint is enough to show new
 * colours.
 */
#include "app/ui/theme_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "app/ui/ui_context.h"

namespace qorv {

namespace {

constexpr int kBarExtent = 10;
// Used both as the reported metric and as the lower limit in subControlRect; the two must agree.
constexpr int kThumbMin = 24;
constexpr int kIndicator = 18;

// Null for a null widget and for one outside any UI context; callers take that as the sign to keep
// the platform's look.
const Palette *paletteFor(const QWidget *widget) {
    const UiContext *ui = widget ? UiContext::find(widget) : nullptr;
    return ui ? &ui->palette() : nullptr;
}

}  // namespace

ThemeStyle::ThemeStyle(QStyle *base) : QProxyStyle(base) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const {
    const Palette *pal = paletteFor(widget);
    if (element != PE_IndicatorCheckBox || !pal) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A 2 px outline in the muted text colour; checked: filled with the accent and a check mark.
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    // For an 18 px indicator the box is 16 px wide and the outline's path 14 px. The 2 px pen is
    // centred on that path, so the stroke ends exactly at the edge of the box.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor edge = on ? pal->accent : pal->muted;
    painter->setOpacity(enabled ? 1.0 : 0.5);
    painter->setPen(QPen(edge, 2));
    painter->setBrush(on ? QBrush(pal->accent) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    if (on) {
        QPainterPath mark;
        // The points are fractions of the box, so the check mark scales with the indicator.
        mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
        mark.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
        painter->setPen(QPen(pal->surface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Clears the accent brush set above. Otherwise drawPath would fill the open mark as a
        // shape, and the focus ring below would be filled too and cover the box.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(mark);
    }
    if (option->state & State_HasFocus) {
        // Undoes the half opacity of a disabled box, so the ring is drawn in full strength. It
        // lies outside the option's rectangle, its stroke reaching 2 px beyond.
        painter->setOpacity(1.0);
        painter->setPen(QPen(pal->accent, 2));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(-1, -1, 1, 1), 5, 5);
    }
    painter->restore();
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                 const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar || !paletteFor(widget))
        return QProxyStyle::subControlRect(control, option, sub, widget);
    // No step buttons: the thumb runs the whole length.
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect r = bar->rect;
    const int length = horizontal ? r.width() : r.height();
    const int range = bar->maximum - bar->minimum;
    int thumb = length;
    // The thumb takes the visible share of the content: with length 200, range 300 and page step
    // 100 it is 100 / 400 of 200, or 50 px. Without a range it fills the bar, which also avoids
    // dividing by zero when the page step is 0. The lower limit is capped at length because
    // std::clamp needs its low bound not above the high one.
    if (range > 0) {
        const double share = double(bar->pageStep) / double(range + bar->pageStep);
        thumb = std::clamp(int(length * share), std::min(kThumbMin, length), length);
    }
    // The thumb can travel length - thumb pixels. In the example above that is 150, so position
    // 150 of 0 to 300 puts it at 75; the page areas are then 0 to 75 and 125 to 200.
    const int pos = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                            bar->upsideDown);
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                          : QRect(r.left(), r.top() + from, r.width(), size);
    };
    switch (sub) {
    case SC_ScrollBarSlider: return span(pos, thumb);
    case SC_ScrollBarGroove: return r;
    case SC_ScrollBarSubPage: return span(0, pos);
    case SC_ScrollBarAddPage: return span(pos + thumb, length - pos - thumb);
    // The step buttons get an empty rectangle, so they take no room and no clicks.
    default: return {};
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const {
    const Palette *pal = paletteFor(widget);
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar || !pal) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track stays see-through; the thumb is a rounded bar in the muted colour.
    if (bar->maximum <= bar->minimum) return;
    // The mouse-over state covers the whole bar, so the active part is checked as well: the thumb
    // brightens only when it is itself the active part.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // A 10 px wide bar leaves a thumb 6 px wide, and the radius of 3 makes its ends half circles.
    thumb.adjust(2, 2, -2, -2);
    const double radius = std::min(thumb.width(), thumb.height()) / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(pal->muted, active ? 0.75 : 0.45));
    painter->drawRoundedRect(thumb, radius, radius);
    painter->restore();
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    // The metric is compared first, so the walk up the parent widgets is made only for metrics
    // handled here.
    if (metric == PM_ScrollBarExtent && paletteFor(widget)) return kBarExtent;
    if (metric == PM_ScrollBarSliderMin && paletteFor(widget)) return kThumbMin;
    if ((metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) && paletteFor(widget)) return kIndicator;
    if (metric == PM_CheckBoxLabelSpacing && paletteFor(widget)) return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void installThemeStyle() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Does nothing without a QApplication, as in a process with only a core application, and never
    // wraps a ThemeStyle in another one.
    if (!app || qobject_cast<ThemeStyle *>(QApplication::style())) return;
    // The base is a fresh style of the same name, not the current object, because setStyle deletes
    // the style it replaces. The proxy owns its base, and the application owns the proxy.
    QApplication::setStyle(new ThemeStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace qorv
