/*
 * Builds the settings rows, framed in one column on a television and in bordered groups on the
 * desktop, and paints them by hand. build() creates the content from the current texts and form,
 * and a language change makes it run again. A tap either ends in finish(), which reports a result
 * text and closes the surrounding panel, or pushes a sub-page onto that panel. Sub-page rows keep
 * no reference to the sheet: they look the panel up from their own widget. Keys become object
 * names, which is how row() finds a row later.
 */
#include "app/screens/settings_sheet.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <qorv/settings.h>

#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/screens/theme_row.h"
#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/widgets/label.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

namespace {

// Desktop height: sizeHint() returns it whatever the font size or subtitle.
constexpr int kRowHeight = 40;
// Cap in pixels for the trailing value; a longer text is elided so that the label keeps its room.
constexpr int kTrailingMax = 100;
// Television rows, read at a distance: list-row metrics.
constexpr int kTvRowMinHeight = 36;
constexpr int kTvRowPadding = 4;
constexpr int kTvIconSize = 20;
constexpr int kTvTitleWeight = 500;
// Counted in sizeHint() and again in paintEvent(). Both need the same gap, or the two lines would
// not fit the height reserved for them.
constexpr int kTvSubtitleGap = 2;

// A row in the column: on a television a list row in a focus frame that follows it and zooms.
SettingsRow *placeRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props, bool tv) {
    // The layout must already be installed on a widget, because that widget becomes the row's
    // parent.
    QWidget *parent = column->parentWidget();
    if (tv) {
        props.tv = true;
        props.titleSize = 18;
        // A television row shows no trailing value. A caller with something to show there passes
        // it as the subtitle, which is kept.
        props.trailing.clear();
    }
    auto *row = new SettingsRow(std::move(props), parent);
    row->setObjectName(key);
    // The layout takes what tvFocusable() hands back, while the caller gets the row itself, so
    // that clicks, the enabled state and the first-focus mark apply to the button.
    QWidget *item = tvFocusable(parent, row);
    item->setParent(parent);
    column->addWidget(item);
    return row;
}

// A row of a sub-page. Sub-pages outlive the sheet's own widget (the panel shows one page at a
// time), so their rows act through the panel they sit in.
SettingsRow *subRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props, bool tv,
                    std::function<void(SettingsRow *)> tap) {
    SettingsRow *row = placeRow(column, key, std::move(props), tv);
    // The row is also the context object, so the connection ends with it and the captured pointer
    // cannot be used after the row is gone. Without a tap the row stays unconnected.
    if (tap) QObject::connect(row, &QAbstractButton::clicked, row, [row, tap] { tap(row); });
    return row;
}

// A sub-page's rows: a group on the desktop, a plain column on a television (each row has its
// own focus frame there).
QWidget *subPage(QWidget *parent, bool tv, QVBoxLayout **column) {
    // Either branch must hand back a layout that is already installed on the page, since
    // placeRow() takes the parent of new rows from it.
    if (tv) {
        auto *page = new QWidget(parent);
        *column = new QVBoxLayout(page);
        (*column)->setContentsMargins(0, 0, 0, 0);
        (*column)->setSpacing(0);
        return page;
    }
    auto *group = new SettingsGroup(0, parent);
    *column = group->column();
    return group;
}

// Outside a panel this does nothing and the result is dropped; sub-pages have no signal to report
// it with, unlike SettingsSheet::finish().
void closePanel(QWidget *from, const QString &result) {
    if (ClientPanelState *panel = ClientPanel::maybeOf(from)) panel->close(result);
}

// Both rows end the whole panel with a result text instead of opening anything here. The two forms
// differ in order: the television puts manual entry first and marks it for the first focus, the
// desktop puts pasting first.
QWidget *buildAccessPage(QWidget *parent, bool tv) {
    const L10n &l10n = UiContext::of(parent).l10n();
    QVBoxLayout *column = nullptr;
    QWidget *page = subPage(parent, tv, &column);
    auto paste = [](SettingsRow *row) { closePanel(row, QStringLiteral("paste")); };
    auto manual = [](SettingsRow *row) { closePanel(row, QStringLiteral("manual")); };
    const SettingsRow::Props pasteRow{.icon = SettingsIcon::paste, .label = l10n.pasteLink()};
    const SettingsRow::Props manualRow{.icon = SettingsIcon::keyboard, .label = l10n.enterManually()};
    if (tv) {
        markFirstFocus(subRow(column, QStringLiteral("settings-access-manual"), manualRow, tv, manual));
        subRow(column, QStringLiteral("settings-access-paste"), pasteRow, tv, paste);
    } else {
        subRow(column, QStringLiteral("settings-access-paste"), pasteRow, tv, paste);
        subRow(column, QStringLiteral("settings-access-manual"), manualRow, tv, manual);
    }
    return page;
}

// Takes the title as a pointer to an L10n method rather than as a finished string, so the title is
// read from the context handed in whenever the builder is called and can follow a language change.
void pushPage(QWidget *from, const PageBuilder &builder, QString (L10n::*title)() const) {
    if (ClientPanelState *panel = ClientPanel::maybeOf(from))
        panel->push(builder, {.titleBuilder = [title](const UiContext &ui) -> std::optional<QString> {
                                  return (ui.l10n().*title)();
                              }});
}

// The builders are copied into the row handlers, so the page does not depend on the sheet that
// supplied them.
QWidget *buildHelpPage(QWidget *parent, bool tv, const PageBuilder &report, const PageBuilder &requests) {
    const L10n &l10n = UiContext::of(parent).l10n();
    QVBoxLayout *column = nullptr;
    QWidget *page = subPage(parent, tv, &column);
    if (report)
        subRow(column, QStringLiteral("settings-report"),
               {.icon = SettingsIcon::report, .label = l10n.supportReport(), .chevron = true}, tv,
               [report](SettingsRow *row) { pushPage(row, report, &L10n::supportReport); });
    // Three outcomes for the requests row: with a builder it pushes that page, without one a
    // television closes the panel with "requests", and on the desktop the handler stays empty,
    // which leaves the row unconnected and disables it below.
    std::function<void(SettingsRow *)> mineTap;
    if (requests)
        mineTap = [requests](SettingsRow *row) { pushPage(row, requests, &L10n::supportMine); };
    else if (tv)  // the television's home page opens the requests page itself
        mineTap = [](SettingsRow *row) { closePanel(row, QStringLiteral("requests")); };
    SettingsRow *mine = subRow(column, QStringLiteral("settings-requests"),
                               {.icon = SettingsIcon::forum, .label = l10n.supportMine(), .chevron = true}, tv, mineTap);
    if (!mineTap) mine->setEnabled(false);
    return page;
}

}  // namespace

// Shapes are drawn in fractions of a centred square, so one set of numbers serves each size. In a
// 16 by 40 box the square has side 16 and starts 12 below the top, and at(0.5, 0.5) is its centre.
void drawSettingsIcon(QPainter &p, const QRectF &box, SettingsIcon icon, const QColor &color,
                      Qt::LayoutDirection direction) {
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but never gets thinner than 1.4: side 20 gives about 1.8,
    // while side 14 would give 1.27 and is raised to 1.4. The round cap makes each drawPoint()
    // below a visible dot.
    p.setPen(QPen(color, std::max(1.4, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case SettingsIcon::none: break;
    case SettingsIcon::check: drawGlyph(p, box, Glyph::check, color, direction); break;
    case SettingsIcon::globe:
    case SettingsIcon::language: drawGlyph(p, box, Glyph::globe, color, direction); break;
    case SettingsIcon::link:
        // Two rounded links across each other.
        p.translate(r.center());
        // The rotation turns two level shapes into a diagonal chain. They span -0.42 to 0.04 and
        // -0.04 to 0.42 of the side, so they overlap by 0.08 around the centre. The restore() at
        // the end undoes the moved coordinates.
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-s * 0.42, -s * 0.14, s * 0.46, s * 0.28), s * 0.14, s * 0.14);
        p.drawRoundedRect(QRectF(-s * 0.04, -s * 0.14, s * 0.46, s * 0.28), s * 0.14, s * 0.14);
        break;
    case SettingsIcon::help:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. From
        // 160 degrees, 250 clockwise ends at -90, the bottom of the circle at (0.5, 0.5), exactly
        // where the stem on the next line begins.
        p.drawArc(QRectF(at(0.38, 0.26), at(0.62, 0.5)), 160 * 16, -250 * 16);
        p.drawLine(at(0.5, 0.5), at(0.5, 0.58));
        p.drawPoint(at(0.5, 0.72));
        break;
    case SettingsIcon::info:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        p.drawPoint(at(0.5, 0.32));
        break;
    case SettingsIcon::trash:
        p.drawLine(at(0.2, 0.28), at(0.8, 0.28));
        p.drawLine(at(0.4, 0.28), at(0.42, 0.16));
        p.drawLine(at(0.42, 0.16), at(0.58, 0.16));
        p.drawLine(at(0.58, 0.16), at(0.6, 0.28));
        p.drawPolyline(QPolygonF{at(0.28, 0.28), at(0.32, 0.84), at(0.68, 0.84), at(0.72, 0.28)});
        break;
    case SettingsIcon::logout: {
        // The door and arrow point towards the end of the reading direction, so x is mirrored for
        // right-to-left: the door's back at 0.2 moves to 0.8 and the arrow tip at 0.86 to 0.14.
        const bool rtl = direction == Qt::RightToLeft;
        auto x = [&](double v) { return rtl ? 1 - v : v; };
        p.drawPolyline(QPolygonF{at(x(0.5), 0.18), at(x(0.2), 0.18), at(x(0.2), 0.82), at(x(0.5), 0.82)});
        p.drawLine(at(x(0.42), 0.5), at(x(0.86), 0.5));
        p.drawPolyline(QPolygonF{at(x(0.7), 0.34), at(x(0.86), 0.5), at(x(0.7), 0.66)});
        break;
    }
    case SettingsIcon::paste:
        p.drawRoundedRect(QRectF(at(0.22, 0.2), at(0.78, 0.86)), s * 0.06, s * 0.06);
        p.drawRoundedRect(QRectF(at(0.38, 0.12), at(0.62, 0.26)), s * 0.04, s * 0.04);
        p.drawLine(at(0.36, 0.5), at(0.64, 0.5));
        p.drawLine(at(0.36, 0.66), at(0.56, 0.66));
        break;
    case SettingsIcon::keyboard:
        p.drawRoundedRect(QRectF(at(0.1, 0.26), at(0.9, 0.74)), s * 0.08, s * 0.08);
        for (int i = 0; i < 4; ++i) p.drawPoint(at(0.26 + i * 0.16, 0.42));
        p.drawLine(at(0.32, 0.6), at(0.68, 0.6));
        break;
    case SettingsIcon::report:
        p.drawEllipse(at(0.5, 0.34), s * 0.16, s * 0.16);
        // Only the upper half of the ellipse is drawn, as shoulders under the head. Its rectangle
        // reaches to 1.1, outside the square, but the half arc ends at its middle, 0.83.
        p.drawArc(QRectF(at(0.2, 0.56), at(0.8, 1.1)), 0, 180 * 16);
        break;
    case SettingsIcon::forum:
        p.drawRoundedRect(QRectF(at(0.14, 0.18), at(0.7, 0.58)), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF{at(0.3, 0.58), at(0.3, 0.72), at(0.44, 0.58)});
        p.drawPolyline(QPolygonF{at(0.78, 0.34), at(0.86, 0.34), at(0.86, 0.78), at(0.72, 0.78), at(0.72, 0.88),
                                 at(0.6, 0.78), at(0.4, 0.78), at(0.4, 0.68)});
        break;
    }
    p.restore();
}

// The inset is the space between the card's edge and its contents. Groups of rows use 0, so that a
// row's hover fill reaches across the card.
SettingsGroup::SettingsGroup(int inset, QWidget *parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(inset, inset, inset, inset);
    column_->setSpacing(0);
}

void SettingsGroup::paintEvent(QPaintEvent *) {
    const Palette &palette = UiContext::of(this).palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.raised);
    // Half a pixel inwards on each side puts the one-pixel border on whole pixels and keeps it
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

SettingsRow::SettingsRow(Props props, QWidget *parent) : QAbstractButton(parent), props_(std::move(props)) {
    setCursor(Qt::PointingHandCursor);
    // Keyboard focus only: a click leaves no focus highlight behind.
    setFocusPolicy(Qt::TabFocus);
    // The label is painted by hand and never set as the button's text, so assistive technology
    // needs the name given here.
    setAccessibleName(props_.label);
    // The width stretches with the column, while the height is held to sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The panel's own size for list rows wins when it is set, that is above zero; otherwise the
// subtitle is two below the title, so 16 under the television's 18.
double SettingsRow::subtitleSize(const UiContext &ui) const {
    const double size = ui.controlSizes().listRowTitle;
    return size > 0 ? size : props_.titleSize - 2;
}

// On a television the text decides the height. With a title 24 high and a subtitle 20 high, 24 + 2
// + 20 plus 4 above and below makes 54; a title alone gives 32 and is raised to at least 36.
// Fractions round up so that text is not cut.
QSize SettingsRow::sizeHint() const {
    if (!props_.tv) return {240, kRowHeight};
    const UiContext &ui = UiContext::of(this);
    double text = QFontMetricsF(ui.font(props_.titleSize, kTvTitleWeight)).height();
    if (!props_.subtitle.isEmpty()) text += kTvSubtitleGap + QFontMetricsF(ui.font(subtitleSize(ui))).height();
    const double content = std::max(text, double(kTvIconSize));
    // The side panel's sizes for list rows, when it sets them.
    const int least = std::max(kTvRowMinHeight, ui.controlSizes().listRowMinHeight);
    return {240, std::max(least, int(std::ceil(content + 2 * kTvRowPadding)))};
}

// Lays the row out from both sides: start moves inwards past the icon, end moves inwards past the
// chevron and the trailing value, and the label gets what is left. Both count from the leading
// edge, and right-to-left rows are mirrored only when a rectangle is made. Colours and fonts are
// read on each paint, so a repaint is enough to show a new palette.
void SettingsRow::paintEvent(QPaintEvent *) {
    const UiContext &ui = UiContext::of(this);
    const Palette &palette = ui.palette();
    const bool tv = props_.tv;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the icon, label and chevron of a disabled row
    // alike.
    if (!isEnabled()) painter.setOpacity(0.45);
    // Keyboard focus and the mouse share this highlight, and a disabled row shows neither.
    if ((underMouse() || hasFocus()) && isEnabled()) {
        QColor hover = palette.text;
        hover.setAlphaF(0.06);
        if (tv) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        } else {
            painter.fillRect(rect(), hover);
        }
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor iconColor = props_.danger ? palette.danger : palette.muted;
    const QColor labelColor = props_.danger ? palette.danger : palette.text;
    const int pad = 12;
    const int iconSize = tv ? kTvIconSize : 16;
    const int chevronSize = tv ? kTvIconSize : 16;
    // For a desktop row 240 wide with a chevron and a trailing value 50 wide: start goes from 12
    // to 38, end from 228 to 206 after the chevron and to 148 after the value, which leaves 110
    // for the label.
    int start = pad;
    int end = width() - pad;
    auto box = [&](int from, int size) {
        return rtl ? QRectF(width() - from - size, (height() - size) / 2.0, size, size)
                   : QRectF(from, (height() - size) / 2.0, size, size);
    };
    // The icon column is kept also without an icon, so labels line up.
    drawSettingsIcon(painter, box(start, iconSize), props_.icon, iconColor, layoutDirection());
    start += iconSize + (tv ? 12 : 10);
    if (props_.chevron) {
        const double top = (height() - chevronSize) / 2.0;
        const QRectF chevron = rtl ? QRectF(pad, top, chevronSize, chevronSize)
                                   : QRectF(width() - pad - chevronSize, top, chevronSize, chevronSize);
        drawGlyph(painter, chevron, Glyph::chevronEnd, palette.muted, layoutDirection());
        end -= chevronSize + (tv ? 12 : 6);
    }
    const QFont font = ui.font(props_.titleSize, tv ? kTvTitleWeight : 400);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int trailingWidth = 0;
    if (!props_.trailing.isEmpty()) {
        const QString text = metrics.elidedText(props_.trailing, Qt::ElideRight, kTrailingMax);
        trailingWidth = std::min(kTrailingMax, metrics.horizontalAdvance(text));
        // In the same 240-wide row the value covers 156 to 206 from left to right, and mirrored 34
        // to 84, next to the chevron on the left.
        const QRect area = rtl ? QRect(width() - end, 0, trailingWidth, height()) : QRect(end - trailingWidth, 0, trailingWidth, height());
        painter.setPen(palette.muted);
        painter.drawText(area, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), text);
        end -= trailingWidth + 8;
    }
    // In a very narrow row end can fall below start; the label then gets zero width instead of a
    // negative one.
    const int labelWidth = std::max(0, end - start);
    auto area = [&](int top, int h) {
        return rtl ? QRect(width() - start - labelWidth, top, labelWidth, h) : QRect(start, top, labelWidth, h);
    };
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    painter.setPen(labelColor);
    if (props_.subtitle.isEmpty()) {
        painter.drawText(area(0, height()), align, metrics.elidedText(props_.label, Qt::ElideRight, labelWidth));
        return;
    }
    // Label over a muted subtitle, the pair centred.
    const QFont small = ui.font(subtitleSize(ui));
    const QFontMetrics subMetrics(small);
    const int total = metrics.height() + kTvSubtitleGap + subMetrics.height();
    // The same heights and gap as in sizeHint(), so a row at its natural height keeps its padding:
    // lines of 24 and 20 take 46, and in a row 54 high the pair starts at 4.
    const int top = (height() - total) / 2;
    painter.drawText(area(top, metrics.height()), align, metrics.elidedText(props_.label, Qt::ElideRight, labelWidth));
    painter.setFont(small);
    painter.setPen(palette.muted);
    painter.drawText(area(top + metrics.height() + kTvSubtitleGap, subMetrics.height()), align,
                     subMetrics.elidedText(props_.subtitle, Qt::ElideRight, labelWidth));
}

// The name is looked up by canonical code, so regional forms of a locale must be reduced first.
// Callers have to expect an empty string.
QString nativeLanguageName(const QString &localeName) {
    return languageName(canonicalLanguageCode(localeName)).value_or(QString());
}

SettingsSheet::SettingsSheet(Props props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("settingsSheet"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    build();
}

// Searches the whole tree below the sheet, since rows sit inside groups or focus frames. Rows of
// pushed sub-pages belong to the panel and are not found here.
QAbstractButton *SettingsSheet::row(const QString &key) const { return findChild<QAbstractButton *>(key); }

// The handler is bound to the sheet, unlike in subRow(), because these actions use the sheet's
// members. An empty tap leaves the row without a click action.
SettingsRow *SettingsSheet::addRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props,
                                   std::function<void()> tap) {
    SettingsRow *row = placeRow(column, key, std::move(props), tv_);
    if (tap) connect(row, &QAbstractButton::clicked, this, std::move(tap));
    return row;
}

// Returns an unplaced widget: build() adds it to a group, or wraps it in a focus frame on a
// television. That is why the television settings which placeRow() normally applies are repeated
// here.
QWidget *SettingsSheet::versionRow(QWidget *parent) {
    if (props_.versionRow) return props_.versionRow(parent);
    // Without the update screens: the installed version as plain information.
    const L10n &l10n = UiContext::of(this).l10n();
    const QString version = QString::fromUtf8(settings::kVersion);
    SettingsRow::Props props{.icon = SettingsIcon::info, .label = l10n.installedVersion(), .trailing = version};
    if (tv_) {
        props.tv = true;
        props.titleSize = 18;
        props.trailing.clear();
        // The version moves under the label, since the television form carries no trailing value.
        props.subtitle = version;
    }
    auto *row = new SettingsRow(std::move(props), parent);
    row->setObjectName(QStringLiteral("settings-version"));
    // Plain information: the row takes no focus of its own and shows no pointing hand, as there is
    // nothing to press.
    row->setFocusPolicy(Qt::NoFocus);
    row->setCursor(Qt::ArrowCursor);
    return row;
}

// Runs from the constructor and again on a language change. It reads the form anew each time, so
// tv_ is valid only after this point and handlers read it when tapped.
void SettingsSheet::build() {
    // Deletion waits for the event loop, because a rebuild runs inside the delivery of an event.
    if (content_) content_->deleteLater();
    const UiContext &ui = UiContext::of(this);
    const L10n &l10n = ui.l10n();
    tv_ = ui.tv();
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(8);
    layout_->addWidget(content_);
    const QString language = nativeLanguageName(l10n.localeName());

    if (tv_) {
        // One column; each row has its own focus frame (which keeps room for the ring around it).
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The identifier serves twice: "forget" gives the row the key "settings-forget" and, with
        // the empty action passed below, the result "forget".
        auto tvRow = [&](const QString &id, SettingsRow::Props props, std::function<void()> action) {
            // A row without an action of its own closes the panel with its identifier.
            if (!action) action = [this, id] { finish(id); };
            return addRow(column, QStringLiteral("settings-") + id, std::move(props), std::move(action));
        };
        // The row the sheet opens on.
        markFirstFocus(tvRow(QStringLiteral("access"),
                             {.icon = SettingsIcon::link, .label = l10n.manualTitle(), .chevron = true},
                             [this] { openAccess(); }));
        auto framed = [&](QWidget *item) {
            QWidget *frame = tvFocusable(content_, item);
            frame->setParent(content_);
            column->addWidget(frame);
        };
        framed(new ThemeRow(props_.theme, content_));
        // The subtitle falls back to the language code when no native name is known, so the row
        // does not lose its second line. Designated initialisers must keep the order of the fields
        // in Props, hence the subtitle after the chevron.
        tvRow(QStringLiteral("language"),
              {.icon = SettingsIcon::language,
               .label = l10n.settingsLanguage(),
               .chevron = true,
               .subtitle = language.isEmpty() ? canonicalLanguageCode(l10n.localeName()) : language},
              [this] { openLanguage(); });
        // Help, and further down forgetting the access, appear only when there is an access.
        if (props_.hasAccess)
            tvRow(QStringLiteral("help"), {.icon = SettingsIcon::help, .label = l10n.helpTitle(), .chevron = true},
                  [this] { openHelp(); });
        framed(versionRow(content_));
        if (props_.hasAccess)
            tvRow(QStringLiteral("forget"), {.icon = SettingsIcon::trash, .label = l10n.settingsForget(), .danger = true},
                  {});
        return;
    }

    auto *appearance = new SettingsGroup(10, content_);
    appearance->column()->addWidget(new ThemeRow(props_.theme, appearance));
    column->addWidget(appearance);

    auto *main = new SettingsGroup(0, content_);
    addRow(main->column(), QStringLiteral("settings-access"),
           {.icon = SettingsIcon::link, .label = l10n.manualTitle(), .chevron = true}, [this] { openAccess(); });
    addRow(main->column(), QStringLiteral("settings-language"),
           {.icon = SettingsIcon::language, .label = l10n.settingsLanguage(), .trailing = language, .chevron = true},
           [this] { openLanguage(); });
    if (props_.hasAccess)
        addRow(main->column(), QStringLiteral("settings-help"),
               {.icon = SettingsIcon::help, .label = l10n.helpTitle(), .chevron = true}, [this] { openHelp(); });
    main->column()->addWidget(versionRow(main));
    column->addWidget(main);

    // Quit is added in either case, so this card is never empty, even without an access.
    auto *end = new SettingsGroup(0, content_);
    if (props_.hasAccess)
        addRow(end->column(), QStringLiteral("settings-forget"),
               {.icon = SettingsIcon::trash, .label = l10n.desktopResetAccess(), .chevron = true, .danger = true},
               [this] { finish(QStringLiteral("forget")); });
    addRow(end->column(), QStringLiteral("settings-quit"), {.icon = SettingsIcon::logout, .label = l10n.desktopQuit()},
           [this] {
               // The callback is optional; without one the tap does nothing.
               if (props_.quit) props_.quit();
           });
    column->addWidget(end);
}

// The signal goes out before the panel closes, and outside a panel it is the only report. The
// panel is looked up from the sheet afterwards, so a directly connected listener must leave the
// sheet alive.
void SettingsSheet::finish(const QString &result) {
    emit finished(result);
    if (ClientPanelState *panel = ClientPanel::maybeOf(this)) panel->close(result);
}

void SettingsSheet::openAccess() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel) {
        // With no panel to push onto, the choice between pasting and typing is skipped and manual
        // entry is reported directly.
        finish(QStringLiteral("manual"));
        return;
    }
    // Copied into the builder instead of capturing the sheet, which may be gone when the panel
    // builds the page.
    const bool tv = tv_;
    panel->push([tv](ClientPanelState &p) { return buildAccessPage(&p, tv); },
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().manualTitle(); }});
}

void SettingsSheet::openLanguage() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    // Without a language page the panel closes with "language", which leaves opening one to the
    // receiver of the result; without a panel only the signal is sent.
    if (!panel || !props_.languagePage) {
        finish(QStringLiteral("language"));
        return;
    }
    panel->push(props_.languagePage,
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().settingsLanguage(); }});
}

// Unlike the other two, this has no result to fall back on, so outside a panel the tap has no
// effect. The builders are copied for the same reason as the form flag; an empty one is passed on
// and handled by buildHelpPage().
void SettingsSheet::openHelp() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel) return;
    const bool tv = tv_;
    PageBuilder report = props_.reportPage;
    PageBuilder requests = props_.requestsPage;
    panel->push([tv, report, requests](ClientPanelState &p) { return buildHelpPage(&p, tv, report, requests); },
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().helpTitle(); }});
}

void SettingsSheet::changeEvent(QEvent *event) {
    // Labels are resolved while the rows are built and then stored in their Props, so a new
    // language needs new rows; a repaint would show the old texts.
    if (event->type() == QEvent::LanguageChange) build();
    QWidget::changeEvent(event);
}

}  // namespace qorv
