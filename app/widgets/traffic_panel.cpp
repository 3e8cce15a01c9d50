/*
 * Builds the traffic panel: two readings that count towards each new rate, and a bar chart.
 * SpeedPanel::rebuild() turns the panel's props into props for these three children; it runs again
 * on new props, a language change or a new parent, and does nothing while no UI context is found.
 * A reading animates its number and repaints just the area that changed, while the chart hands its
 * equalizer the last 60 samples, one common ceiling and a generation. TrafficPanelLayout asks the
 * readings for their heights and places the children by them.
 */
#include "app/widgets/traffic_panel.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/ui/ui_context.h"
#include "app/widgets/control_motion.h"
#include "app/widgets/painted_backdrop.h"
#include "app/widgets/presentation.h"
#include "app/widgets/traffic_equalizer.h"
#include "app/widgets/traffic_panel_math.h"

namespace qorv {

namespace {

constexpr int kCountMs = 280;
// Keeps a nearly idle connection from filling the chart: the ceiling is at least 4096 × 1.15 =
// 4710.4, whatever the samples are.
constexpr double kChartFloor = 4096;
constexpr double kUnitFontSize = 12;
constexpr double kHeadGap = 12;

QString dashText() { return QStringLiteral("\u2014"); }

// Presents a reading as static text whose name is the label and whose value is the final number
// with its unit, not the number being counted.
class ReadingAccessible : public QAccessibleWidget {
public:
    explicit ReadingAccessible(TrafficReading *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const auto *r = static_cast<const TrafficReading *>(widget());
        if (t == QAccessible::Name) return r->props().label;
        // Also as the description: the Linux accessibility bus carries no value text for a label,
        // so a screen reader reads the reading there.
        if (t == QAccessible::Value || t == QAccessible::Description) return r->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
};

// Presents the chart as one graphic: both directions with their arrows as the name, and the range
// from 0 to the ceiling as the value.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(SpeedChart *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        const auto *chart = static_cast<const SpeedChart *>(widget());
        const L10n &texts = UiContext::of(chart).l10n();
        if (t == QAccessible::Name) return texts.speedUp() + QStringLiteral(" \u2191 / ") + texts.speedDown() + QStringLiteral(" \u2193");
        // The ceiling is a fraction, so it is rounded to whole units first: with no traffic 4710.4
        // is formatted as 4710.
        if (t == QAccessible::Value)
            return QStringLiteral("0\u2013") + formatSpeed(texts, static_cast<std::int64_t>(std::llround(chart->ceiling())));
        return QAccessibleWidget::text(t);
    }
    // The equalizer is a child widget; reporting no children keeps it from appearing as a separate
    // element inside the graphic.
    int childCount() const override { return 0; }
};

// The casts rely on the class name alone, so the strings must match the qualified names of the
// classes. A null result leaves the object to Qt's other factories.
QAccessibleInterface *panelAccessibleFactory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("qorv::TrafficReading")) return new ReadingAccessible(static_cast<TrafficReading *>(object));
    if (className == QLatin1String("qorv::SpeedChart")) return new ChartAccessible(static_cast<SpeedChart *>(object));
    return nullptr;
}

// Each reading and each chart calls this from its constructor; the function-local static lets the
// factory be registered just once per process.
void installPanelAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// Scales with the shorter side of the box and stays centred: a 16-unit box gives a shaft of 2 ×
// 5.12, a head reaching 4.16 to each side and a pen of 1.6.
void drawArrow(QPainter &painter, const QRectF &box, ReadingIcon icon, const QColor &color) {
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const double half = s * 0.32;
    const double head = s * 0.26;
    // Painter y grows downwards, so -1 puts the tip above the centre; the head's arms then run
    // back from the tip against this direction.
    const double dir = icon == ReadingIcon::up ? -1.0 : 1.0;
    const QPointF tip(c.x(), c.y() + dir * half);
    const QPointF tail(c.x(), c.y() - dir * half);
    QPen pen(color, std::max(1.0, s / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // The save and restore pair keeps the arrow's pen, brush and hints from leaking into the
    // caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(tail);
    path.lineTo(tip);
    path.moveTo(tip.x() - head, tip.y() - dir * head);
    path.lineTo(tip);
    path.lineTo(tip.x() + head, tip.y() - dir * head);
    painter.drawPath(path);
    painter.restore();
}

// --- TrafficReading -------------------------------------------------------------------------

TrafficReading::TrafficReading(QWidget *parent)
    : QWidget(parent), motion_(new ControlMotion(this)), backdrop_(new PaintedBackdrop(this)) {
    installPanelAccessibility();
    count_.setEasingCurve(QEasingCurve::OutCubic);
    count_.setStartValue(0.0);
    count_.setEndValue(0.0);
    motion_->track(&count_);
    connect(&count_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // setProps() sets the start and end values while the count is stopped, which can signal as
        // well; those values must not overwrite shown_.
        if (count_.state() != QAbstractAnimation::Running) return;
        // The text of the last frame of this count is kept: a frame formats one number, not two.
        const QString before = countedText_.isNull() ? valueText() : countedText_;
        shown_ = v.toDouble();
        // A frame that leaves the text as it was paints nothing; one that changes it repaints the
        // number alone while the label beside it stays as it is.
        QString now = valueText();
        if (now != before) update(countedRect(valueWidth(before), valueWidth(now)));
        countedText_ = std::move(now);
    });
    // Lands on the exact target and drops the kept text, so the next count starts with a freshly
    // formatted number. The whole widget is repainted, not just the counted area.
    connect(&count_, &QVariantAnimation::finished, this, [this] {
        shown_ = count_.endValue().toDouble();
        countedText_ = QString();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool TrafficReading::hasValue() const { return props_.value && std::isfinite(*props_.value); }

void TrafficReading::setProps(Props props) {
    countedText_ = QString();  // the format, the value or the count may change
    // The old value has to be taken before props_ is replaced, as hasValue() reads props_.
    const bool hadValue = hasValue();
    const std::optional<double> before = hadValue ? props_.value : std::nullopt;
    props_ = std::move(props);
    setObjectName(QStringLiteral("speed-reading-") + props_.label);
    if (!hasValue()) {
        // Clearing showing_ makes the next real value count up from 0 instead of from the number
        // shown before the gap.
        count_.stop();
        showing_ = false;
    } else if (!showing_ || before != props_.value) {
        // Counts from 0 the first time and after a "—" period, else re-aims from the shown number.
        const double from = showing_ ? shown_ : 0.0;
        showing_ = true;
        count_.stop();
        // A length of 0 means no count: the value appears at once when the widget is not live or
        // when the motion rules give no duration.
        const int length = motion_->live() ? motion_->duration(kCountMs) : 0;
        if (length == 0) {
            shown_ = *props_.value;
        } else {
            // A count interrupted at 60 on its way to 100 goes on from 60 towards a new target of
            // 200, so the number never jumps back.
            shown_ = from;
            count_.setStartValue(from);
            count_.setEndValue(*props_.value);
            count_.setDuration(length);
            count_.start();
        }
    }
    // A new reading of the shape the layout last had leaves the layout alone (every statistics
    // event brings one).
    if (const QSize hint = sizeHint(); hint != layoutHint_) {
        layoutHint_ = hint;
        updateGeometry();
    }
    update();
    // Announces the target rather than the counted number, and does so once per update, so the
    // frames of a count send no events.
    QAccessibleValueChangeEvent e(this, accessibleValue());
    QAccessible::updateAccessibility(&e);
}

std::optional<double> TrafficReading::shownNumber() const {
    if (!hasValue()) return std::nullopt;
    return shown_;
}

// Formats the number as counted so far; accessibleValue() formats the target instead. Without a
// formatter both fall back to Qt's plain number text.
QString TrafficReading::valueText() const {
    if (!hasValue()) return dashText();
    return props_.format ? props_.format(shown_) : QString::number(shown_);
}

QString TrafficReading::accessibleValue() const {
    if (!hasValue()) return dashText();
    const QString number = props_.format ? props_.format(*props_.value) : QString::number(*props_.value);
    return number + u' ' + props_.unit;
}

// The width the reading is laid out for, which need not be the widget's own. Without a given width
// it is the screen's less 48, so 1872 on a 1920 screen. It can be 0, which countedRect() and the
// painting replace with the real width.
double TrafficReading::width_() const {
    if (props_.availableWidth) return std::max(0.0, *props_.availableWidth);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return std::max(0.0, (screen ? screen->geometry().width() : 0) - 48.0);
}

// Each is built as asked and handed out as the kept object while equal: Qt keeps a font's engine
// with the object, and every frame of the count measures and draws with the same three fonts.
const QFont &TrafficReading::valueFont() const {
    QFont f = UiContext::of(this).font(props_.valueFontSize, props_.valueWeight);
    // Without an explicit spacing the glyphs are drawn together by 2 % of the font size: -0.48 at
    // size 24.
    const double spacing = props_.letterSpacing.value_or(-0.02 * props_.valueFontSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return kept(valueFont_, std::move(f));
}

const QFont &TrafficReading::labelFont() const {
    QFont f = UiContext::of(this).font(props_.labelFontSize, 400);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return kept(labelFont_, std::move(f));
}

const QFont &TrafficReading::unitFont() const { return kept(unitFont_, UiContext::of(this).font(kUnitFontSize, 400)); }

// Returns a reference to the memo, so a later call with another font changes what an earlier
// caller holds. The resolve mask is compared separately because font equality leaves it out.
const QFont &TrafficReading::kept(QFont &memo, QFont wanted) {
    if (!(memo == wanted) || memo.resolveMask() != wanted.resolveMask()) memo = std::move(wanted);
    return memo;
}

// Finds the smallest area that covers both the old and the new number. It has to follow the same
// stacking and width rules as paintEvent(), or a frame would leave parts of the old number on
// screen.
QRect TrafficReading::countedRect(double beforeWidth, double nowWidth) const {
    const double w = std::min<double>(width(), width_() > 0 ? width_() : width());
    const double scale = UiContext::of(this).textScale();
    const double labelWidth = advance(labelAdvance_, labelFont(), props_.label);
    const auto stackedWith = [&](double valueWidth) {
        return traffic_panel::readingStacked(scale, labelWidth, valueWidth, props_.iconSize, props_.gap, width_());
    };
    const bool s = stackedWith(nowWidth);
    // The form changes, or the label would shrink beside the wider number: all of it.
    const double widest = std::max(beforeWidth, nowWidth);
    // If only one of the two numbers fits beside the label, the row splits or joins and each part
    // moves, so the whole widget is repainted.
    if (s != stackedWith(beforeWidth)) return rect();
    // When stacked, the number has a row of its own, which is repainted across the full width
    // together with one pixel above it.
    if (s) return QRectF(0, headHeight(), width(), height() - headHeight()).toAlignedRect().adjusted(0, -1, 0, 0);
    // Past this sum the label is elided, and its cut shifts with the number's width, so the label
    // has to be repainted too.
    if (labelWidth + widest + kHeadGap + props_.iconSize + props_.gap > w) return rect();
    // The pair sits at the end; a pixel more for the glyphs' antialiasing.
    const double span = widest + 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With w = 300 and numbers 80 and 90 wide, the strip is 92 wide and starts at 208.
    // toAlignedRect() rounds outwards, so the result is clipped to the widget.
    return QRectF(rtl ? 0 : w - span, 0, span, height()).toAlignedRect() & rect();
}

// Each memo holds one measurement, keyed by text and font. Labels and units seldom change during a
// count, so in most frames just the number is measured anew.
double TrafficReading::advance(Advance &memo, const QFont &font, const QString &text) const {
    if (memo.text != text || memo.font != font || memo.font.resolveMask() != font.resolveMask()) {
        memo.font = font;
        memo.text = text;
        memo.width = QFontMetricsF(font).horizontalAdvance(text);
    }
    return memo.width;
}

double TrafficReading::valueWidth(const QString &number) const {
    double w = advance(numberAdvance_, valueFont(), number);
    // A dash stands alone. Otherwise the unit is measured with its leading space, which is the gap
    // between the two when painted.
    if (number != dashText()) w += advance(unitAdvance_, unitFont(), u' ' + props_.unit);
    return w;
}

double TrafficReading::headHeight() const {
    return std::max(props_.iconSize, QFontMetricsF(labelFont()).height());
}

// The minimum of 32 grows with the text scale, to 48 at 1.5, and a taller font can push it
// further. Only the stacked form also takes the unit's font into account.
double TrafficReading::valueHeight(bool stacked) const {
    const double scale = UiContext::of(this).textScale();
    double h = std::max(32.0 * scale, QFontMetricsF(valueFont()).height());
    if (stacked) h = std::max(h, std::max(QFontMetricsF(valueFont()).height(), QFontMetricsF(unitFont()).height()));
    return h;
}

bool TrafficReading::stackedAt(double width) const {
    const double labelWidth = advance(labelAdvance_, labelFont(), props_.label);
    return traffic_panel::readingStacked(UiContext::of(this).textScale(), labelWidth, valueWidth(valueText()),
                                         props_.iconSize, props_.gap, width);
}

bool TrafficReading::stacked() const { return stackedAt(width_()); }

// Ignores the width passed in: stacking is decided from width_(), just as in paintEvent(), so the
// reserved height fits the form that is drawn. A head of 18 and a value of 32 give 50 when stacked
// and 32 side by side.
int TrafficReading::heightForWidth(int) const {
    const bool s = stacked();
    const double h = s ? headHeight() + valueHeight(true) : std::max(headHeight(), valueHeight(false));
    return static_cast<int>(std::ceil(h));
}

QSize TrafficReading::sizeHint() const {
    return {static_cast<int>(std::ceil(width_())), heightForWidth(0)};
}

// A minimum width of 0 lets the reading be squeezed, in which case the label is elided; the height
// is still required in full.
QSize TrafficReading::minimumSizeHint() const { return {0, heightForWidth(0)}; }

void TrafficReading::paintEvent(QPaintEvent *event) {
    const UiContext &ui = UiContext::of(this);
    QPainter p(this);
    // Opaque over a copy of what lies behind: counting repaints the reading alone.
    backdrop_->paint(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = std::min<double>(width(), width_() > 0 ? width_() : width());
    const bool s = stacked();
    const double head = headHeight();
    const double valueH = valueHeight(s);
    const double rowH = s ? head : std::max(head, valueH);

    // Head row: icon, gap, label (the label may shrink). A frame of the count repaints only the
    // number's part and leaves the head row out.
    const QRect dirty = event->rect();
    const double headTop = s ? 0 : (rowH - head) / 2;
    const double iconX = rtl ? w - props_.iconSize : 0;
    const QRectF iconBox(iconX, headTop + (head - props_.iconSize) / 2, props_.iconSize, props_.iconSize);
    // The margin of 2 covers antialiased edges that reach past the box, so the arrow is redrawn
    // whenever the dirty area may have touched it.
    if (dirty.intersects(iconBox.toAlignedRect().adjusted(-2, -2, 2, 2)))
        drawArrow(p, iconBox, props_.icon, props_.color);
    const QString number = valueText();
    const double numberWidth = valueWidth(number);
    // Beside a number 80 wide in a width of 300, with an icon of 16 and a gap of 6, the label gets
    // 300 - 80 - 12 - 16 - 6 = 186. Stacked, it gets 278. The limit at 0 guards against a number
    // wider than the row.
    const double labelSpace =
        std::max(0.0, (s ? w : w - numberWidth - kHeadGap) - props_.iconSize - props_.gap);
    const QRectF labelBox(rtl ? w - props_.iconSize - props_.gap - labelSpace : props_.iconSize + props_.gap, headTop,
                          labelSpace, head);
    if (dirty.intersects(labelBox.toAlignedRect().adjusted(-2, -2, 2, 2))) {
        const QFont &lf = labelFont();
        p.setFont(lf);
        p.setPen(ui.palette().muted);
        const QString label = QFontMetricsF(lf).elidedText(props_.label, Qt::ElideRight, labelSpace);
        p.drawText(labelBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, label);
    }

    // Value box: end-aligned, at least the minimum height, the unit smaller and muted.
    const double top = s ? head : (rowH - valueH) / 2;
    const QFont &vf = valueFont();
    const QFont &uf = unitFont();
    const QFontMetricsF vm(vf);
    // Centres the glyph box rather than the baseline: a height of 32 with ascent 15 and descent 4
    // puts the baseline 21.5 below the top.
    const double baseline = top + (valueH + vm.ascent() - vm.descent()) / 2;
    const bool withUnit = number != dashText();
    const QString unitText = withUnit ? u' ' + props_.unit : QString();
    const double unitWidth = withUnit ? advance(unitAdvance_, uf, unitText) : 0;
    const double numberOnly = advance(numberAdvance_, vf, number);
    // The number then its unit, read in the text direction; the pair sits at the end.
    double x = rtl ? 0 : w - numberWidth;
    if (rtl) {
        // Read right to left: the number at the right end of the pair, its unit to its left.
        if (withUnit) {
            p.setFont(uf);
            p.setPen(ui.palette().muted);
            // Drawn without its leading space, while x advances by the width that includes it, so
            // the gap ends up between the unit and the number.
            p.drawText(QPointF(x, baseline), props_.unit);
            x += unitWidth;
        }
        p.setFont(vf);
        p.setPen(ui.palette().text);
        p.drawText(QPointF(x, baseline), number);
    } else {
        p.setFont(vf);
        p.setPen(ui.palette().text);
        p.drawText(QPointF(x, baseline), number);
        if (withUnit) {
            p.setFont(uf);
            p.setPen(ui.palette().muted);
            p.drawText(QPointF(x + numberOnly, baseline), unitText);
        }
    }
}

// --- SpeedChart -----------------------------------------------------------------------------

SpeedChart::SpeedChart(QWidget *parent) : QWidget(parent), equalizer_(new TrafficEqualizer(this)) {
    installPanelAccessibility();
    // Lets mouse events pass through the equalizer to the chart, which it covers completely.
    equalizer_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeedChart::setProps(Props props) {
    // Must run before props_ is overwritten, since it compares the old sample count with the new
    // one. The first call has nothing to compare with and keeps the initial generation.
    if (built_) generation_ = traffic_panel::nextChartGeneration(generation_, props_.sampleCount, props.sampleCount, props.download.size());
    built_ = true;
    props_ = std::move(props);
    // A history shorter than 60 is passed on whole; the equalizer then aligns it to the newest
    // end.
    const auto last60 = [](const std::deque<double> &history) {
        const std::size_t n = std::min<std::size_t>(history.size(), equalizer::kWindow);
        return equalizer::Samples(history.end() - static_cast<std::ptrdiff_t>(n), history.end());
    };
    TrafficEqualizer::Props e;
    e.download = last60(props_.download);
    e.upload = last60(props_.upload);
    // Both directions are pooled for one ceiling, so an upload bar and a download bar of equal
    // length stand for the same speed.
    equalizer::Samples all = e.download;
    all.insert(all.end(), e.upload.begin(), e.upload.end());
    ceiling_ = equalizer::ceiling(all, kChartFloor);
    e.ceiling = ceiling_;
    e.barWidth = props_.barWidth;
    e.sampleCount = equalizer::kWindow;
    e.generation = generation_;
    e.opacity = props_.opacity;
    equalizer_->setProps(std::move(e));
    updateAccessibleText();
}

// The event carries an empty value; the text is put together by ChartAccessible when a screen
// reader asks for it.
void SpeedChart::updateAccessibleText() {
    QAccessibleValueChangeEvent e(this, QVariant());
    QAccessible::updateAccessibility(&e);
}

void SpeedChart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The chart has no layout, so the equalizer gets its size here and nowhere else in this class.
    equalizer_->setGeometry(rect());
}

void SpeedChart::changeEvent(QEvent *event) {
    // The spoken range contains translated units, so it changes with the language even when the
    // ceiling does not.
    if (event->type() == QEvent::LanguageChange) updateAccessibleText();
    QWidget::changeEvent(event);
}

// --- TrafficPanelLayout ---------------------------------------------------------------------

TrafficPanelLayout::TrafficPanelLayout(QWidget *upload, QWidget *chart, QWidget *download, QWidget *parent)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    // This order fixes the indices used throughout the layout: 0 is the upload reading, 1 the
    // chart and 2 the download reading.
    for (QWidget *w : {upload, chart, download}) {
        // The layout is already installed on the panel, so this makes the panel the parent of each
        // child, and the panel deletes them with itself.
        addChildWidget(w);
        items_.append(new QWidgetItem(w));
    }
}

// Deletes the layout items only; a QWidgetItem does not own its widget.
TrafficPanelLayout::~TrafficPanelLayout() { qDeleteAll(items_); }

void TrafficPanelLayout::setMetrics(double chartHeight, double chartMargin, bool balanced) {
    // rebuild() calls this on each update, so unchanged metrics must return early to spare a new
    // layout pass.
    if (chartHeight == chartHeight_ && chartMargin == chartMargin_ && balanced == balanced_) return;
    chartHeight_ = chartHeight;
    chartMargin_ = chartMargin;
    balanced_ = balanced;
    invalidate();
}

void TrafficPanelLayout::addItem(QLayoutItem *item) { items_.append(item); }
// An index out of range has to give null, because Qt walks a layout's items until it gets null.
QLayoutItem *TrafficPanelLayout::itemAt(int index) const { return items_.value(index); }
// Ownership passes to the caller: the item has left the list, so the destructor no longer deletes
// it.
QLayoutItem *TrafficPanelLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
int TrafficPanelLayout::count() const { return static_cast<int>(items_.size()); }

int TrafficPanelLayout::readingWidth() const {
    // The wider reading's own width stands in for an unbounded width.
    int w = 0;
    for (int i : {0, 2})
        if (i < items_.size()) w = std::max(w, items_[i]->sizeHint().width());
    return w;
}

int TrafficPanelLayout::heightForWidth(int width) const {
    // Once a child has been taken out the fixed indices no longer hold, so the layout asks for no
    // height and setGeometry() places nothing.
    if (items_.size() < 3) return 0;
    const double u = items_[0]->heightForWidth(width);
    const double d = items_[2]->heightForWidth(width);
    return static_cast<int>(std::ceil(traffic_panel::wantedHeight(u, d, chartHeight_, chartMargin_, balanced_)));
}

QSize TrafficPanelLayout::sizeHint() const {
    const int w = readingWidth();
    return {w, heightForWidth(w)};
}

QSize TrafficPanelLayout::minimumSize() const { return {0, heightForWidth(readingWidth())}; }

void TrafficPanelLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    if (items_.size() < 3) return;
    const int w = rect.width();
    const double u = items_[0]->heightForWidth(w);
    const double d = items_[2]->heightForWidth(w);
    const auto placement = traffic_panel::layoutSlots(u, d, chartHeight_, chartMargin_, balanced_, rect.height());
    const auto place = [&](int i, double y, double h) {
        // Slots are relative to the layout's rectangle, so its origin is added. Position and
        // height are rounded separately to whole pixels.
        items_[i]->setGeometry(QRect(rect.x(), rect.y() + static_cast<int>(std::lround(y)), w, static_cast<int>(std::lround(h))));
    };
    place(0, placement.uploadY, u);
    place(1, placement.chartY, chartHeight_);
    place(2, placement.downloadY, d);
}

// --- SpeedPanel -----------------------------------------------------------------------------

SpeedPanel::SpeedPanel(QWidget *parent)
    : QWidget(parent), upload_(new TrafficReading), chart_(new SpeedChart), download_(new TrafficReading),
      layout_(new TrafficPanelLayout(upload_, chart_, download_, this)) {
    setObjectName(QStringLiteral("traffic-panel"));
    rebuild();
}

void SpeedPanel::setProps(Props props) {
    props_ = std::move(props);
    rebuild();
}

// Labels and units are copied into the children as strings, so a new language reaches them only
// through a rebuild.
void SpeedPanel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

bool SpeedPanel::event(QEvent *event) {
    // Built once it stands under a UI context (the reveal re-parents it).
    if (event->type() == QEvent::ParentChange) rebuild();
    return QWidget::event(event);
}

void SpeedPanel::rebuild() {
    // Props set before the panel has a context are kept in props_ and take effect when a later
    // parent change brings one.
    if (!UiContext::find(this)) return;
    const UiContext &ui = UiContext::of(this);
    const L10n &texts = ui.l10n();
    const bool tv = ui.tv();
    const auto reading = [&](TrafficReading *r, const QString &label, QColor color, ReadingIcon icon, std::int64_t rate) {
        TrafficReading::Props p;
        p.label = label;
        p.color = color;
        p.icon = icon;
        // The unit is chosen from the target rate and captured by the formatter, so it stays the
        // same during a count: a rise from 0 to 2,097,152 is shown in the larger unit from its
        // first frame.
        const bool megabytes = rate > 1'048'575;
        // Without traffic the value stays empty, which makes the reading show a dash and drop its
        // unit.
        if (props_.traffic) p.value = static_cast<double>(rate);
        // The catalogue is looked up when the number is drawn, never kept.
        QWidget *self = this;
        // The captured panel is the reading's parent, so the pointer stays usable for as long as
        // the reading draws.
        p.format = [self, megabytes](double x) { return formatSpeedNumber(UiContext::of(self).l10n(), megabytes, x); };
        p.unit = formatSpeedUnit(texts, megabytes);
        p.valueFontSize = tv ? 24 : 16;
        p.valueWeight = 400;
        p.letterSpacing = 0.0;
        p.labelFontSize = tv ? 15 : 13;
        p.iconSize = 16;
        p.gap = 6;
        p.availableWidth = props_.readingWidth;
        r->setProps(std::move(p));
    };
    reading(upload_, texts.speedUp(), ui.palette().upload, ReadingIcon::up, props_.stats.up);
    reading(download_, texts.speedDown(), ui.palette().success, ReadingIcon::down, props_.stats.down);

    SpeedChart::Props c;
    c.download = props_.downloadHistory;
    c.upload = props_.uploadHistory;
    c.sampleCount = props_.sampleCount;
    c.barWidth = props_.barWidth;
    // Bars left from an earlier connection are dimmed once traffic stops; an empty history has
    // nothing to dim and stays at 1.
    c.opacity = !props_.traffic && !props_.downloadHistory.empty() ? 0.4 : 1.0;
    chart_->setProps(std::move(c));
    layout_->setMetrics(props_.chartHeight, props_.chartMargin, props_.balanced);
    updateGeometry();
}

}  // namespace qorv
