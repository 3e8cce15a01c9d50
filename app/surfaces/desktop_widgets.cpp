/*
 * Builds the pieces of the desktop popup: the centred content column, the header, bordered groups
 * of rows, the connection controls, the first-run view and the language page. Most are set up by
 * handing over a whole Props value, and click handlers look up their callback in the stored props
 * when the click comes, so new props need no new connection. Sizes travel upwards: a child's
 * layout request makes the hand-placed containers announce a new size and place their children
 * again. Translated texts are fetched again on a language change. Rows and controls that paint or
 * place by hand mirror themselves where the direction matters.
 */
#include "app/surfaces/desktop_widgets.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/language_choice.h"
#include "app/l10n/lookup.h"
#include "app/surfaces/desktop_surface.h"
#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/updates/update_watch.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/label.h"
#include "app/widgets/route_mark.h"

namespace qorv {

// Goes through the actions stream, so whoever listens there decides how to quit.
void quitDesktop() { DesktopWindowBridge::requestQuit(); }

namespace {

// The height a child asks for at a width, within its own minimum and maximum.
int shownNaturalHeight(const QWidget *w, int width) {
    // Tests isHidden, the widget's own state, and not isVisible, which is also false while the
    // popup itself is closed; measuring therefore works before the popup shows. A hidden or null
    // child takes no room.
    if (!w || w->isHidden()) return 0;
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // The minimum lifts the wish first and the maximum caps it last: a wish of 30 with minimum 40
    // and maximum 100 gives 40, a wish of 120 gives 100.
    return std::clamp(std::max(wanted, w->minimumHeight()), 0, w->maximumHeight());
}

// Unlike shownNaturalHeight it takes no null and ignores whether the widget is hidden.
int naturalWidth(const QWidget *w) {
    return std::clamp(std::max(w->sizeHint().width(), w->minimumWidth()), 0, w->maximumWidth());
}

}  // namespace

// ---- DesktopContent

DesktopContent::DesktopContent(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    child_->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // There is no QLayout inside, so this flag is what makes a surrounding layout ask
    // heightForWidth instead of relying on the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize DesktopContent::sizeHint() const {
    const int w = std::min(kMaxWidth, child_->sizeHint().width());
    // The height is the one for the full kMaxWidth, even when the child's own width, returned
    // beside it, is smaller.
    return {w, heightForWidth(kMaxWidth)};
}

int DesktopContent::heightForWidth(int width) const { return shownNaturalHeight(child_, std::min(width, kMaxWidth)); }

void DesktopContent::resizeEvent(QResizeEvent *) { place(); }

bool DesktopContent::event(QEvent *e) {
    // Without a QLayout nobody else answers the child's request. updateGeometry passes it on to
    // the parent; place() is still needed because this widget's own size may stay the same, and
    // then no resize event follows.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

void DesktopContent::place() {
    const int w = std::min(width(), kMaxWidth);
    // Centres the child once the widget is wider than kMaxWidth; up to that width the offset is 0
    // and the child fills it.
    child_->setGeometry((width() - w) / 2, 0, w, std::max(height(), 0));
}

// ---- DesktopIconButton

DesktopIconButton::DesktopIconButton(Props props, QWidget *parent) : IconButton({}, parent) {
    // Looks up the action at click time, so setProps can swap it without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (props_.action) props_.action();
    });
    setProps(std::move(props));
}

void DesktopIconButton::setProps(Props props) {
    props_ = std::move(props);
    PaintedButton::setProps({.label = props_.label,
                             .glyph = props_.icon,
                             .iconSize = props_.iconSize,
                             .height = 28,
                             .minWidth = 28,
                             .radius = 8,
                             .foreground = Tone::muted,
                             .badge = props_.badge});
    setFixedSize(28, 28);
    // Without an action the button is disabled and takes neither clicks nor Tab focus.
    setEnabled(static_cast<bool>(props_.action));
}

// ---- DesktopHeader

namespace {

// The 6 × 6 status dot, in the header's colour (read when painting).
class StatusDot final : public QWidget {
public:
    // The dot is a child of the header it reads from, so the pointer stays valid as long as the
    // dot lives.
    explicit StatusDot(DesktopHeader *header) : QWidget(header), header_(header) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Nothing is stored here, so a new colour shows only after a repaint;
        // DesktopHeader::setProps asks for one when the colour changes.
        p.setBrush(header_->props().dotColor.value_or(UiContext::of(this).palette().muted));
        p.drawEllipse(QRectF(rect()));
    }

private:
    DesktopHeader *header_;
};

}  // namespace

DesktopHeader::DesktopHeader(Props props, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktop-header"));
    // A layout, so that right-to-left text mirrors the row (dot and brand at the right).
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding);
    row->setSpacing(0);
    auto *dot = new StatusDot(this);
    dot->setObjectName(QStringLiteral("status-dot"));
    brand_ = new Label({.text = QStringLiteral("QORV"), .pixelSize = 14, .weight = 600, .wrap = false}, this);
    brand_->setObjectName(QStringLiteral("brand"));
    settings_ = new DesktopIconButton({}, this);
    settings_->setObjectName(QStringLiteral("settings"));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(brand_);
    row->addStretch(1);
    row->addWidget(settings_);
    // 28 is the fixed height of the settings button, the row's tallest fixed part.
    setFixedHeight(kPadding.top() + 28 + kPadding.bottom());
    // Comes last: it runs sync(), which writes to settings_.
    setProps(std::move(props));
}

void DesktopHeader::setProps(Props props) {
    // The second test covers the first call, where nothing is connected yet, and a connection that
    // Qt has dropped with its sender. With no watch set the branch runs on each call and does
    // nothing but clear an empty connection.
    const bool newWatch = props.updateWatch != props_.updateWatch || !watchConnection_;
    const bool newDot = props.dotColor != props_.dotColor;
    props_ = std::move(props);
    if (newWatch) {
        // The old watch has to be let go first, or its changes would go on driving this header.
        disconnect(watchConnection_);
        watchConnection_ = {};
        if (props_.updateWatch)
            watchConnection_ = connect(props_.updateWatch, &UpdateWatch::changed, this, &DesktopHeader::sync);
    }
    sync();
    if (auto *dot = findChild<QWidget *>(QStringLiteral("status-dot")); dot && newDot) dot->update();
}

bool DesktopHeader::badgeShown() const { return settings_->desktopProps().badge; }

void DesktopHeader::sync() {
    // An offer in the update watch and the caller's own flag each light the badge; sync runs again
    // on the watch's signal, so an offer that appears later shows without new props.
    const bool offered = props_.updateWatch && props_.updateWatch->view().offer.has_value();
    settings_->setProps({.label = UiContext::of(this).l10n().settings(),
                         .icon = Glyph::tune,
                         .action = props_.onSettings,
                         .badge = props_.badge || offered,
                         .iconSize = 16});
}

QSize DesktopHeader::sizeHint() const { return {DesktopContent::kMaxWidth, kPadding.top() + 28 + kPadding.bottom()}; }

void DesktopHeader::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) sync();
    QWidget::changeEvent(event);
}

// ---- DesktopGroup

DesktopGroup::DesktopGroup(QWidget *child, QMargins insets, QWidget *parent) : QWidget(parent), child_(child) {
    auto *box = new QVBoxLayout(this);
    // One pixel for the border in any case, so the rows never paint over it.
    box->setContentsMargins(insets + QMargins(1, 1, 1, 1));
    box->setSpacing(0);
    // The layout makes the child a child of this group, which then owns it.
    box->addWidget(child);
}

void DesktopGroup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette &pal = UiContext::of(this).palette();
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.raised);
    // The half-pixel inset puts the middle of the 1 px pen on pixel centres: at width 100 the
    // edges run at 0.5 and 99.5, so the line fills the first and last column without blurring.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- DesktopRow

namespace {
// These measures are shared by paintEvent, trailingRect and chevronRect, whose results must fit
// together. The label after an icon starts at 12 + 16 + 10 = 38.
constexpr int kRowHeight = 40;
constexpr int kRowPadding = 12;
constexpr int kRowIcon = 16;
constexpr int kRowGap = 10;
// In the script of the text it draws (a language's own name stands in every language).
QFont rowFont(const QWidget *w, QStringView text) { return UiContext::of(w).fontFor(text, 13, 400); }
}  // namespace

DesktopRow::DesktopRow(Props props, QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Keyboard focus only: a click does not take the focus, so its ring never stays behind it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (props_.onTap) props_.onTap();
    });
    setProps(std::move(props));
}

void DesktopRow::setProps(Props props) {
    props_ = std::move(props);
    // A radio button to assistive technology; a click on the chosen row leaves it chosen.
    setCheckable(props_.chosen.has_value());
    setAutoExclusive(props_.chosen.has_value());
    if (props_.chosen) setChecked(*props_.chosen);
    setText(props_.label);
    setAccessibleName(props_.label);
    if (props_.trailing) setAccessibleDescription(*props_.trailing);
    updateGeometry();
    update();
}

QSize DesktopRow::sizeHint() const { return {DesktopContent::kMaxWidth - 40, kRowHeight}; }

QRectF DesktopRow::trailingRect() const {
    if (!props_.trailing) return {};
    const QFontMetricsF fm(rowFont(this, *props_.trailing));
    // Rounded up so that a fractional text width is not cut off, then capped; longer text is
    // elided to the same cap in shownTrailing.
    const double w = std::min<double>(kTrailingMaxWidth, std::ceil(fm.horizontalAdvance(*props_.trailing)));
    const double end = kRowPadding + (props_.chevron ? kRowIcon + 6 : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With a chevron the end inset is 12 + 16 + 6 = 34. In a 300 px row, 50 px of text starts at
    // 300 − 34 − 50 = 216, or at 34 in right-to-left layout.
    const double x = rtl ? end : width() - end - w;
    return {x, 0, w, double(height())};
}

QString DesktopRow::shownTrailing() const {
    if (!props_.trailing) return {};
    // Must be the same font as in trailingRect, or the elided text would not match the box it is
    // drawn into.
    const QFontMetricsF fm(rowFont(this, *props_.trailing));
    return fm.elidedText(*props_.trailing, Qt::ElideRight, kTrailingMaxWidth);
}

QRectF DesktopRow::chevronRect() const {
    if (!props_.chevron) return {};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? kRowPadding : width() - kRowPadding - kRowIcon;
    // Centred vertically: in a 40 px row the 16 px chevron starts at 12.
    return {x, (height() - kRowIcon) / 2.0, double(kRowIcon), double(kRowIcon)};
}

void DesktopRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette &pal = UiContext::of(this).palette();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A pressed row is tinted twice as strongly as a hovered one, and pressing wins when both
    // hold.
    if (hovered_ || isDown()) p.fillRect(rect(), withAlpha(pal.text, isDown() ? 0.08 : 0.04));
    const QColor iconColor = props_.isDanger ? pal.danger : pal.muted;
    const QColor labelColor = props_.isDanger ? pal.danger : pal.text;
    const double iconX = rtl ? width() - kRowPadding - kRowIcon : kRowPadding;
    drawGlyph(p, QRectF(iconX, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon), props_.icon, iconColor,
              layoutDirection());
    // labelStart and labelEnd are insets from the reading start and end, not from left and right,
    // so one sum serves both directions. At width 300 with icon, chevron and 50 px of trailing
    // text they are 38 and 12 + 22 + 60 = 94, leaving 168 for the label; its box begins at 38, or
    // at 94 in right-to-left layout.
    double labelStart = kRowPadding + (props_.icon != Glyph::none ? kRowIcon + kRowGap : 0);
    double labelEnd = kRowPadding;
    if (props_.chevron) {
        // Chevron "end": right in left-to-right text, left in right-to-left text.
        drawGlyph(p, chevronRect(), Glyph::chevronEnd, pal.muted, layoutDirection());
        labelEnd += kRowIcon + 6;
    }
    if (props_.trailing) {
        p.setFont(rowFont(this, *props_.trailing));
        const QRectF t = trailingRect();
        p.setPen(pal.muted);
        p.drawText(t, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), shownTrailing());
        labelEnd += t.width() + kRowGap;
    }
    // Never below zero, as a very narrow row can have less room than its insets take.
    const double labelWidth = std::max(0.0, width() - labelStart - labelEnd);
    const QRectF labelBox(rtl ? labelEnd : labelStart, 0, labelWidth, height());
    p.setPen(labelColor);
    p.setFont(rowFont(this, props_.label));
    const QFontMetricsF fm(p.font());
    p.drawText(labelBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               fm.elidedText(props_.label, Qt::ElideRight, labelWidth));
    // Focus alone is not enough; focusInEvent records whether it came from the keyboard.
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(pal.accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void DesktopRow::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DesktopRow::focusInEvent(QFocusEvent *event) {
    const Qt::FocusReason r = event->reason();
    // Focus that returns with window activation, or that code sets with another reason, draws no
    // ring. The arrow keys pass Tab reasons to moveFocus for this purpose, so the ring follows
    // them.
    keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void DesktopRow::focusOutEvent(QFocusEvent *event) {
    keyboardFocus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void DesktopRow::keyPressEvent(QKeyEvent *event) {
    // A choice's rows are one Tab stop (a radio group, entered at the chosen row); the arrows move
    // between them without choosing, as a language chosen on the way would change the whole view.
    if (props_.chosen && event->modifiers() == Qt::NoModifier) {
        // Left and Right follow the reading direction: in right-to-left layout Left goes to the
        // next row, while Up and Down stay as they are.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Down: step = 1; break;
        case Qt::Key_Up: step = -1; break;
        case Qt::Key_Right: step = rtl ? -1 : 1; break;
        case Qt::Key_Left: step = rtl ? 1 : -1; break;
        default: break;
        }
        if (step != 0) {
            if (DesktopRow *to = choiceBeside(step > 0))
                moveFocus(to, step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Accepted even at the first or last row, where there is nowhere to go. Otherwise the
            // key would reach QAbstractButton, whose own arrow handling for exclusive buttons can
            // check the row it moves to.
            event->accept();
            return;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

DesktopRow *DesktopRow::choiceBeside(bool forward) const {
    QList<DesktopRow *> rows;
    for (QWidget *w : viewOrder(parentWidget())) {
        auto *row = qobject_cast<DesktopRow *>(w);
        // Takes sibling rows that belong to a choice and can take the focus now; plain rows under
        // the same parent are passed over.
        if (row && row->parentWidget() == parentWidget() && row->props_.chosen && row->isVisible() && row->isEnabled())
            rows.append(row);
    }
    const qsizetype at = rows.indexOf(const_cast<DesktopRow *>(this));
    const qsizetype to = forward ? at + 1 : at - 1;
    // No wrapping at the ends: with three rows, forward from index 2 asks for 3 and gives null.
    // Null also results when this row is itself not in the list, for example while disabled.
    return at >= 0 && to >= 0 && to < rows.size() ? rows[to] : nullptr;
}

void DesktopRow::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- DesktopConnectionControls

DesktopConnectionControls::DesktopConnectionControls(double markSize, QWidget *mark, QWidget *toggle, QWidget *status,
                                                     QWidget *parent)
    : QWidget(parent), markSize_(markSize), mark_(mark), toggle_(toggle), status_(status) {
    setObjectName(QStringLiteral("desktop-connection-controls"));
    for (QWidget *w : {mark_, toggle_, status_}) {
        // Qt's setParent hides a widget, and shownNaturalHeight counts a hidden one as 0, so each
        // child is shown again explicitly.
        w->setParent(this);
        w->show();
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The box is lower than the mark is wide: size 128 gives 106.6, rounded to 107. The examples below
// go on with this size.
int DesktopConnectionControls::markBoxHeight() const { return int(std::lround(0.8328125 * markSize_)); }

int DesktopConnectionControls::markHeight() const {
    // Capped at the mark's nominal size, so a widget that asks for more cannot push the column
    // down.
    return std::min(int(std::ceil(markSize_)), shownNaturalHeight(mark_, naturalWidth(mark_)));
}

// How far the mark rises above its box: a mark 128 high in a box of 107 needs 21 more pixels on
// top. It is 0 when the mark is hidden or fits.
int DesktopConnectionControls::overflowTop() const { return std::max(0, markHeight() - markBoxHeight()); }

int DesktopConnectionControls::statusHeight(int width) const { return shownNaturalHeight(status_, width); }

// The height without the part of the mark that rises above its box; heightForWidth adds that. With
// a 20 px status text this is 107 + 35 + 20 = 162, and the whole widget needs 183. place() uses
// the same 35, so both must change together.
int DesktopConnectionControls::columnHeight(int width) const { return markBoxHeight() + 35 + statusHeight(width); }

int DesktopConnectionControls::heightForWidth(int width) const { return columnHeight(width) + overflowTop(); }

QSize DesktopConnectionControls::sizeHint() const {
    return {DesktopContent::kMaxWidth - 40, heightForWidth(DesktopContent::kMaxWidth - 40)};
}

void DesktopConnectionControls::resizeEvent(QResizeEvent *) { place(); }

bool DesktopConnectionControls::event(QEvent *e) {
    // As in DesktopContent, there is no QLayout to react when a child's wanted size changes, for
    // instance when the status text wraps onto another line.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

void DesktopConnectionControls::place() {
    const int top = overflowTop();
    const int w = width();
    // The mark stands on the bottom of its box.
    const int mw = std::min(w, naturalWidth(mark_));
    const int mh = markHeight();
    // The mark's bottom edge meets the bottom of its box: 21 + 107 − 128 = 0, so a mark of full
    // height starts at the widget's top.
    mark_->setGeometry((w - mw) / 2, top + markBoxHeight() - mh, mw, mh);
    // The switch at the top of a 35 px box (its box up to 48 px high), moved by markSize × 5 / 32
    // − 24; its widget is larger by the focus outline's margin on every side, so the whole
    // outline shows.
    const int tw = std::min(w, naturalWidth(toggle_));
    const int margin = ConnectionSwitch::kOutlineMargin;
    const int th = std::min(48 + 2 * margin, shownNaturalHeight(toggle_, tw));
    // The part of the widget's height beyond 48 is split evenly above and below. Subtracting the
    // upper half from y keeps the switch itself in place however wide the outline margin is; a
    // widget of 48 or less gets no correction.
    const int outline = std::max(0, th - 48) / 2;
    // Size 128 gives 20 − 24 = −4, so the switch moves up by 4. Adding 0.5 and taking the floor
    // rounds halves upwards for negative values too: −3.5 becomes −3, where lround would give −4.
    const int shift = int(std::floor(markSize_ * 5 / 32 - 24 + 0.5));
    toggle_->setGeometry((w - tw) / 2, top + markBoxHeight() + shift - outline, tw, th);
    status_->setGeometry(0, top + markBoxHeight() + 35, w, statusHeight(w));
}

// ---- DesktopOnboardingView

DesktopOnboardingView::DesktopOnboardingView(Props props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("desktop-onboarding"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);
    auto *mark = new RouteMark(this);
    mark->setProps({.phase = Phase::idle, .size = 84});
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    title_ = new Label({.pixelSize = 17, .weight = 600, .alignment = Qt::AlignHCenter | Qt::AlignTop}, this);
    title_->setObjectName(QStringLiteral("status"));
    column->addWidget(title_);
    column->addSpacing(6);
    hint_ = new Label({.tone = Tone::muted, .pixelSize = 13, .lineHeight = 1.35,
                       .alignment = Qt::AlignHCenter | Qt::AlignTop},
                      this);
    hint_->setObjectName(QStringLiteral("deep-link-hint"));
    column->addWidget(hint_);
    column->addSpacing(18);
    paste_ = new FilledButton({}, this);
    paste_->setObjectName(QStringLiteral("paste"));
    markFirstFocus(paste_);  // the page's main action, ahead of the header's Settings
    manual_ = new OutlinedButton({}, this);
    manual_->setObjectName(QStringLiteral("manual"));
    noAccess_ = new TextButton({}, this);
    noAccess_->setObjectName(QStringLiteral("noAccess"));
    column->addWidget(paste_);
    column->addSpacing(8);
    column->addWidget(manual_);
    column->addSpacing(6);
    column->addWidget(noAccess_);
    // The three callbacks are optional and are looked up when clicked; without one the click does
    // nothing.
    connect(paste_, &QAbstractButton::clicked, this, [this] {
        if (props_.onPaste) props_.onPaste();
    });
    connect(manual_, &QAbstractButton::clicked, this, [this] {
        if (props_.onManual) props_.onManual();
    });
    connect(noAccess_, &QAbstractButton::clicked, this, [this] {
        if (props_.onNoAccess) props_.onNoAccess();
    });
    // The labels and buttons were made without text, so this has to run after all of them exist.
    retranslate();
}

void DesktopOnboardingView::retranslate() {
    const L10n &l10n = UiContext::of(this).l10n();
    // Labels keep the style given in the constructor: their props are copied and only the text is
    // replaced. The buttons were created with empty props, so their full style is set here each
    // time.
    auto tp = title_->props();
    tp.text = l10n.onboardTitle();
    title_->setProps(tp);
    auto hp = hint_->props();
    hp.text = l10n.deepLinkHint();
    hint_->setProps(hp);
    paste_->setProps({.label = l10n.pasteLink(), .pixelSize = 14, .weight = 600, .height = 34, .radius = 8});
    manual_->setProps({.label = l10n.enterManually(), .pixelSize = 14, .weight = 500, .height = 34, .radius = 8});
    noAccess_->setProps({.label = l10n.noAccess(), .pixelSize = 13, .weight = 500, .height = 32});
}

void DesktopOnboardingView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- DesktopLanguagePage

DesktopLanguagePage::DesktopLanguagePage(DesktopLocale *locale, QWidget *parent)
    : QWidget(parent), locale_(locale ? locale : &DesktopLocale::instance()) {
    setObjectName(QStringLiteral("desktop-language-page"));
    // Made without a parent; the layout inside DesktopGroup adopts it a few lines below.
    column_ = new QWidget;
    auto *rows = new QVBoxLayout(column_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new DesktopGroup(column_, {}, this));
    // The row callbacks share this function. The guarded pointer makes a click harmless once the
    // locale object is gone. The click does not change the rows' icons itself; refresh does that
    // when the locale reports a change.
    auto choose = [target = QPointer<DesktopLocale>(locale_)](std::optional<QString> value) {
        if (target) spawn(target->choose(std::move(value)), "language choice");
    };
    // Starts without label and without a chosen state; refresh supplies both, since the label is
    // translated.
    system_ = new DesktopRow({.onTap = [choose] { choose(std::nullopt); }}, column_);
    system_->setObjectName(QStringLiteral("language-system"));
    rows->addWidget(system_);
    for (const auto &[lang, native] : languageNames()) {
        // The code is copied into the callback, which outlives the loop variable.
        auto *row = new DesktopRow({.label = native, .onTap = [choose, c = lang] { choose(c); }}, column_);
        row->setObjectName(QStringLiteral("language-") + lang);
        rows->addWidget(row);
        rows_.emplace_back(lang, row);
    }
    // Connected before the first refresh; from then on each change of the locale restyles all rows
    // in one pass.
    connect(locale_, &DesktopLocale::changed, this, &DesktopLanguagePage::refresh);
    refresh();
}

void DesktopLanguagePage::refresh() {
    // Without a stored choice, or without a locale, the system row is the chosen one.
    const std::optional<QString> chosen = locale_ ? locale_->value() : std::nullopt;
    // The stored code after the platform's mapping of deprecated codes ("iw" is Hebrew).
    const std::optional<QString> code = chosen ? std::optional(canonicalLanguageCode(*chosen)) : std::nullopt;
    auto show = [](DesktopRow *row, QString label, bool on) {
        // Starts from the row's present props so that its onTap survives the update.
        DesktopRow::Props p = row->props();
        p.label = std::move(label);
        p.icon = on ? Glyph::check : Glyph::globe;
        p.chosen = on;
        row->setProps(std::move(p));
        // The group is entered at the chosen row, as a radio group is.
        markFirstFocus(row, on);
    };
    // Decided by the stored value and not by a matching row: a stored code that no row carries
    // leaves the system row unmarked as well.
    show(system_, UiContext::of(this).l10n().desktopSystem(), !chosen);
    // Language names are written in their own language, so the labels are passed back unchanged.
    // An empty code equals no row's code, which clears them all when the system row is chosen.
    for (const auto &[lang, row] : rows_) show(row, row->props().label, code == lang);
}

void DesktopLanguagePage::changeEvent(QEvent *event) {
    // Needed for the system row's label, the one translated text on this page.
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace qorv
