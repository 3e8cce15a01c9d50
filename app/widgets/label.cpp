/*
 * Draws a run of plain text and measures it with the same code, so the size a layout reserves and
 * the text painted into it agree. Text and style changes go through setProps(), which stores them
 * and asks for a new layout and a repaint. Size hints, heightForWidth(), firstBaseline() and
 * paintEvent() then work from the stored props and the UiContext found at that moment; no font or
 * layout is kept between calls.
 */
#include "app/widgets/label.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

#include "app/ui/ui_context.h"

namespace qorv {

namespace {

// Undoes the sRGB curve for each channel, then weights the results; black gives 0 and white 1.
double luminanceOf(const QColor &c) {
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// Whichever of the two reads better on the fill (WCAG contrast of relative luminances).
QColor legibleOn(const QColor &fill, const QColor &a, const QColor &b) {
    // The 0.05 terms keep the division defined on black: white on black gives 1.05 / 0.05 = 21. On
    // a tie the first candidate wins.
    const double f = luminanceOf(fill);
    const auto ratio = [f](const QColor &c) {
        const double l = luminanceOf(c);
        return (std::max(f, l) + 0.05) / (std::min(f, l) + 0.05);
    };
    return ratio(a) >= ratio(b) ? a : b;
}

}  // namespace

QColor toneColor(const Palette &p, Tone tone) {
    switch (tone) {
    case Tone::text: return p.text;
    case Tone::muted: return p.muted;
    case Tone::accent: return p.accent;
    case Tone::brand: return p.brand;
    case Tone::onBrand: return p.onBrand;
    case Tone::success: return p.success;
    case Tone::danger: return p.danger;
    case Tone::onDanger: return legibleOn(p.danger, p.onBrand, p.background);
    }
    return p.text;
}

Label::Label(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

Label::Label(Props props, QWidget *parent) : Label(parent) { setProps(props); }

void Label::setProps(const Props &props) {
    if (props == props_) return;
    // Compared before props_ is overwritten; afterwards the two texts would be equal.
    const bool textChanged = props.text != props_.text;
    props_ = props;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Kept in step with hasHeightForWidth(), which also answers with wrap.
    policy.setHeightForWidth(props_.wrap);
    setSizePolicy(policy);
    setAccessibleName(props_.text);
    updateGeometry();
    update();
    if (textChanged) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Label::setText(const QString &text) {
    Props p = props_;
    p.text = text;
    setProps(p);
}

// An empty optional hands the colour back to the tone. Colour does not affect size, so a repaint
// is enough.
void Label::setColor(std::optional<QColor> color) {
    color_ = std::move(color);
    update();
}

QFont Label::currentFont() const {
    QFont f = UiContext::of(this).fontFor(props_.text, props_.pixelSize, props_.weight);
    if (props_.letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, props_.letterSpacing);
    return f;
}

// Measuring and painting share this path. The baseline is written only for wrapped text, so
// firstBaseline() returns 0 for a one-line label.
double Label::layoutText(double width, QPainter *painter, double *baseline) const {
    const QFont font = currentFont();
    const QFontMetricsF fm(font);
    const double lineStep = fm.height() * props_.lineHeight;
    const Qt::LayoutDirection dir = UiContext::of(this).layoutDirection();
    const Qt::Alignment h = QStyle::visualAlignment(dir, props_.alignment & Qt::AlignHorizontal_Mask);

    if (!props_.wrap) {
        const QString shown = fm.elidedText(props_.text, Qt::ElideRight, width);
        if (painter) {
            const double top = (height() - lineStep) / 2.0;
            painter->setFont(font);
            painter->drawText(QRectF(0, top, width, lineStep), int(h | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        }
        return lineStep;
    }

    QTextLayout layout(props_.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(dir);
    option.setAlignment(h);
    layout.setTextOption(option);
    // Every line stands on the baseline that a Latin line of this size and the language's own
    // font would have, so that texts in different scripts side by side (a Hindi label, a number)
    // share it; a taller fallback font widens its own line instead of being cut.
    const QFontMetricsF latin(UiContext::of(this).theme().font(font.pointSizeF() / 0.75, props_.weight));
    // The Latin size is derived from the font in use, points divided by 0.75: 9.75 pt asks for 13.
    const double ascent = std::max(fm.ascent(), latin.ascent());
    const double descent = std::max(fm.descent(), latin.descent());
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width comes first: it decides which text falls on the line, and so the ascent and
        // descent read below.
        line.setLineWidth(width);
        const double above = std::max(ascent, line.ascent());
        const double below = std::max(descent, line.descent());
        const double step = std::max((above + below) * props_.lineHeight, lineStep);
        // Spare height is split evenly above and below. With ascent 12, descent 4 and a line
        // height of 1.25, step is 20 and leading 2, so the baseline lies at y + 14. Subtracting
        // the line's own ascent in its position keeps it there whichever font the line uses.
        const double leading = (step - above - below) / 2.0;
        line.setPosition(QPointF(0, y + leading + above - line.ascent()));
        y += step;
        ++lines;
    }
    layout.endLayout();
    const double total = lines > 0 ? y : lineStep;
    if (painter) {
        double top = 0;
        if (props_.alignment & Qt::AlignVCenter) top = (height() - total) / 2.0;
        else if (props_.alignment & Qt::AlignBottom) top = height() - total;
        // Text taller than the widget starts at 0 instead of above it: 60 px in a height of 40
        // would begin at -10 when centred, and lose its first line's top.
        layout.draw(painter, QPointF(0, std::max(0.0, top)));
    }
    // Measured from the layout's origin, without the vertical offset used for painting.
    if (baseline && layout.lineCount() > 0) *baseline = layout.lineAt(0).y() + layout.lineAt(0).ascent();
    return total;
}

double Label::firstBaseline() const {
    double baseline = 0;
    layoutText(std::max(1, width()), nullptr, &baseline);
    return baseline;
}

// Rounding up and adding 1 leaves room for fractional advances, so text at its own hint is not cut
// or wrapped. Wrapped text asks for at most 301 px and the height it needs at that width: an
// advance of 420 gives 301, one of 80.2 gives 82.
QSize Label::sizeHint() const {
    const QFontMetricsF fm(currentFont());
    const double w = fm.horizontalAdvance(props_.text);
    if (!props_.wrap) return QSize(int(std::ceil(w)) + 1, int(std::ceil(fm.height() * props_.lineHeight)));
    return QSize(int(std::ceil(std::min(w, 300.0))) + 1, heightForWidth(int(std::ceil(std::min(w, 300.0))) + 1));
}

// A one-line label may shrink to nothing because it elides; a wrapped one keeps about four average
// characters.
QSize Label::minimumSizeHint() const {
    const QFontMetricsF fm(currentFont());
    return QSize(props_.wrap ? int(std::ceil(fm.averageCharWidth() * 4)) : 0,
                 int(std::ceil(fm.height() * props_.lineHeight)));
}

int Label::heightForWidth(int width) const { return int(std::ceil(layoutText(std::max(1, width), nullptr))); }

void Label::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The pen is set before layoutText(), which chooses no colour itself.
    p.setPen(color_ ? *color_ : toneColor(UiContext::of(this).palette(), props_.tone));
    layoutText(width(), &p);
}

void Label::changeEvent(QEvent *event) {
    // Both events can change the text's measurements, so the hints held by the parent layout must
    // be asked for again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace qorv
