/*
 * Builds the settings sheet as a column of self-painted rows and turns each tap into either a
 * pushed sub-page or a result string. The constructor and each language change run build(), which
 * reads the texts and the television flag from UiContext and replaces the whole content. Rows that
 * lead deeper go through openAccess(), openLanguage() or openHelp(), which push a page builder
 * onto the enclosing ClientPanel. Rows on those pages close the panel with their own result, while
 * rows of the sheet itself end in finish(), which also emits finished(). Nothing here carries out
 * a result such as "forget"; the receiver of the string has to act on it.
 */
#include "app/home/settings_sheet.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <qorv/settings.h>

#include "app/home/theme_row.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/ui/ui_context.h"
#include "app/widgets/label.h"

namespace qorv {

namespace {

// Height the row asks for through sizeHint(). The vertical policy is Fixed, so this is the real
// height unless a larger minimum applies, as the 44 set on a television does.
constexpr int kRowHeight = 40;
// Upper limit in pixels for the text at the end of a row, so that a long value cannot squeeze out
// the label.
constexpr int kTrailingMax = 100;

// A row of a sub-page. Sub-pages outlive the sheet's own widget (the panel shows one page at a
// time), so their rows act through the panel they sit in.
SettingsRow *subRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props, bool tv,
                    std::function<void(SettingsRow *)> tap) {
    if (tv) props.titleSize = 18;
    auto *row = new SettingsRow(std::move(props), column->parentWidget());
    row->setObjectName(key);
    if (tv) row->setMinimumHeight(44);
    column->addWidget(row);
    // The row is both sender and context, so the connection ends with it and the captured pointer
    // cannot dangle. An empty tap connects nothing.
    if (tap) QObject::connect(row, &QAbstractButton::clicked, row, [row, tap] { tap(row); });
    return row;
}

// Finds the panel from the row itself at the moment of the tap, and does nothing if the row sits
// in no panel. This path does not emit SettingsSheet::finished, so these results arrive only as
// the panel's result.
void closePanel(QWidget *from, const QString &result) {
    if (ClientPanelState *panel = ClientPanel::maybeOf(from)) panel->close(result);
}

QWidget *buildAccessPage(QWidget *parent, bool tv) {
    const L10n &l10n = UiContext::of(parent).l10n();
    auto *page = new SettingsGroup(0, parent);
    auto paste = [](SettingsRow *row) { closePanel(row, QStringLiteral("paste")); };
    auto manual = [](SettingsRow *row) { closePanel(row, QStringLiteral("manual")); };
    const SettingsRow::Props pasteRow{.icon = SettingsIcon::paste, .label = l10n.pasteLink()};
    const SettingsRow::Props manualRow{.icon = SettingsIcon::keyboard, .label = l10n.enterManually()};
    if (tv) {
        // The television lists manual entry first and focuses it, so that a remote control has a
        // starting point; elsewhere pasting comes first and no focus is set.
        SettingsRow *first = subRow(page->column(), QStringLiteral("settings-access-manual"), manualRow, tv, manual);
        subRow(page->column(), QStringLiteral("settings-access-paste"), pasteRow, tv, paste);
        first->setFocus(Qt::OtherFocusReason);
    } else {
        subRow(page->column(), QStringLiteral("settings-access-paste"), pasteRow, tv, paste);
        subRow(page->column(), QStringLiteral("settings-access-manual"), manualRow, tv, manual);
    }
    return page;
}

// Takes the title as a pointer to a catalogue method, not as text, so it is looked up in whichever
// context the title builder receives and is not fixed to the language in use at the push.
void pushPage(QWidget *from, const PageBuilder &builder, QString (L10n::*title)() const) {
    if (ClientPanelState *panel = ClientPanel::maybeOf(from))
        panel->push(builder, {.titleBuilder = [title](const UiContext &ui) -> std::optional<QString> {
                                  return (ui.l10n().*title)();
                              }});
}

QWidget *buildHelpPage(QWidget *parent, bool tv, const PageBuilder &report, const PageBuilder &requests) {
    const L10n &l10n = UiContext::of(parent).l10n();
    auto *page = new SettingsGroup(0, parent);
    // Without a report builder the row is left out altogether, unlike the requests row below,
    // which is always there.
    if (report)
        subRow(page->column(), QStringLiteral("settings-report"),
               {.icon = SettingsIcon::report, .label = l10n.supportReport(), .chevron = true}, tv,
               [report](SettingsRow *row) { pushPage(row, report, &L10n::supportReport); });
    // Three cases: a requests builder pushes its page, a television without one closes the panel
    // with "requests", and otherwise mineTap stays empty, which leaves the row unconnected and
    // then disabled.
    std::function<void(SettingsRow *)> mineTap;
    if (requests)
        mineTap = [requests](SettingsRow *row) { pushPage(row, requests, &L10n::supportMine); };
    else if (tv)  // the television's home page opens the requests page itself
        mineTap = [](SettingsRow *row) { closePanel(row, QStringLiteral("requests")); };
    SettingsRow *mine = subRow(page->column(), QStringLiteral("settings-requests"),
                               {.icon = SettingsIcon::forum, .label = l10n.supportMine(), .chevron = true}, tv, mineTap);
    if (!mineTap) mine->setEnabled(false);
    return page;
}

}  // namespace

// Strokes one icon with line art laid out in a unit square: at() maps 0..1 on both axes to the
// largest centred square that fits the box, so shapes keep their proportions at any size. The
// check, globe and language icons are handed to drawGlyph() instead. Only the logout icon is
// mirrored here for right-to-left; the glyphs receive the direction themselves.
void drawSettingsIcon(QPainter &p, const QRectF &box, SettingsIcon icon, const QColor &color,
                      Qt::LayoutDirection direction) {
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but never gets thinner than 1.4: a 16 pixel icon gives 16 /
    // 11 = 1.45, and the minimum takes over below 15.4. The round cap is also what makes
    // drawPoint() show as a dot in the icons below.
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
        // Drawn around the origin after the move to the centre, so the rotation turns the pair in
        // place. The links span -0.42 to 0.04 and -0.04 to 0.42 of the side, overlapping by 0.08.
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-s * 0.42, -s * 0.14, s * 0.46, s * 0.28), s * 0.14, s * 0.14);
        p.drawRoundedRect(QRectF(-s * 0.04, -s * 0.14, s * 0.46, s * 0.28), s * 0.14, s * 0.14);
        break;
    case SettingsIcon::help:
        p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise.
        // Starting at 160 degrees and going 250 back ends at -90, the bottom of the circle at
        // (0.5, 0.5), exactly where the stem below begins.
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
        const bool rtl = direction == Qt::RightToLeft;
        // Mirrors only the horizontal coordinate, so the arrow tip at 0.86 moves to 0.14 in a
        // right-to-left layout and still points out of the door.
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
        // Only the upper half of the ellipse is drawn, from 0 to 180 degrees. Its rectangle
        // reaches down to 1.1, but the stroke ends at the middle, 0.83, and stays inside the box.
        p.drawArc(QRectF(at(0.2, 0.56), at(0.8, 1.1)), 0, 180 * 16);
        break;
    case SettingsIcon::forum:
        p.drawRoundedRect(QRectF(at(0.14, 0.18), at(0.7, 0.58)), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF{at(0.3, 0.58), at(0.3, 0.72), at(0.44, 0.58)});
        // An open outline that starts to the right of the front bubble and ends below it, so the
        // second bubble seems to lie behind without any filling or clipping.
        p.drawPolyline(QPolygonF{at(0.78, 0.34), at(0.86, 0.34), at(0.86, 0.78), at(0.72, 0.78), at(0.72, 0.88),
                                 at(0.6, 0.78), at(0.4, 0.78), at(0.4, 0.68)});
        break;
    }
    // Also undoes the translation and rotation of the link icon, which would otherwise shift
    // whatever the caller paints next.
    p.restore();
}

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
    // The half-pixel inset puts the one pixel border on pixel centres, so it stays sharp and is
    // not cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The label is painted by hand and never set as the button's text, so the accessible name has to
// be given explicitly. It is read from props_ because the parameter has already been moved from.
SettingsRow::SettingsRow(Props props, QWidget *parent) : QAbstractButton(parent), props_(std::move(props)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(props_.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsRow::sizeHint() const { return {240, kRowHeight}; }

// Lays the row out from both ends: the icon advances start, the chevron and the trailing text pull
// end back, and the label gets what remains. Both are distances from the leading side, and each
// rectangle is mirrored when it is made. With a width of 300, a chevron and a 50 pixel trailing
// text, start is 38 and end goes 288, 266, 208, leaving 170 for the label. Left to right that is
// 38 to 208; right to left it is 92 to 262.
void SettingsRow::paintEvent(QPaintEvent *) {
    const UiContext &ui = UiContext::of(this);
    const Palette &palette = ui.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the icon, chevron and texts alike.
    if (!isEnabled()) painter.setOpacity(0.45);
    // Keyboard focus gets the same tint as the mouse; no separate focus frame is drawn, so this is
    // the only sign of where a remote control stands.
    if ((underMouse() || hasFocus()) && isEnabled()) {
        QColor hover = palette.text;
        hover.setAlphaF(0.06);
        painter.fillRect(rect(), hover);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor iconColor = props_.danger ? palette.danger : palette.muted;
    const QColor labelColor = props_.danger ? palette.danger : palette.text;
    const int pad = 12;
    int start = pad;
    int end = width() - pad;
    auto box = [&](int from, int size) {
        return rtl ? QRectF(width() - from - size, (height() - size) / 2.0, size, size)
                   : QRectF(from, (height() - size) / 2.0, size, size);
    };
    // The icon column is kept also without an icon, so labels line up.
    drawSettingsIcon(painter, box(start, 16), props_.icon, iconColor, layoutDirection());
    start += 16 + 10;
    if (props_.chevron) {
        const QRectF chevron = rtl ? QRectF(pad, (height() - 16) / 2.0, 16, 16)
                                   : QRectF(width() - pad - 16, (height() - 16) / 2.0, 16, 16);
        drawGlyph(painter, chevron, Glyph::chevronEnd, palette.muted, layoutDirection());
        end -= 16 + 6;
    }
    const QFont font = ui.font(props_.titleSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int trailingWidth = 0;
    if (!props_.trailing.isEmpty()) {
        const QString text = metrics.elidedText(props_.trailing, Qt::ElideRight, kTrailingMax);
        trailingWidth = std::min(kTrailingMax, metrics.horizontalAdvance(text));
        const QRect area = rtl ? QRect(width() - end, 0, trailingWidth, height()) : QRect(end - trailingWidth, 0, trailingWidth, height());
        painter.setPen(palette.muted);
        painter.drawText(area, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), text);
        end -= trailingWidth + 8;
    }
    // In a very narrow row the fixed parts can use up more than the width; the limit keeps the
    // label's rectangle from getting a negative width.
    const int labelWidth = std::max(0, end - start);
    const QRect labelArea = rtl ? QRect(width() - start - labelWidth, 0, labelWidth, height())
                                : QRect(start, 0, labelWidth, height());
    painter.setPen(labelColor);
    painter.drawText(labelArea, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     metrics.elidedText(props_.label, Qt::ElideRight, labelWidth));
}

// An unknown language gives an empty string, and the row then paints no trailing text.
QString nativeLanguageName(const QString &localeName) {
    return languageName(canonicalLanguageCode(localeName)).value_or(QString());
}

SettingsSheet::SettingsSheet(Props props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("settingsSheet"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    build();
}

// Keys are object names and the search goes through nested groups. A row that was not built, such
// as "settings-forget" without access, gives null.
QAbstractButton *SettingsSheet::row(const QString &key) const { return findChild<QAbstractButton *>(key); }

// Counterpart of subRow() for the sheet's own rows. Handlers run in the sheet's context because
// they capture it, so they are disconnected when it is destroyed. The television drops trailing
// texts.
SettingsRow *SettingsSheet::addRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props,
                                   std::function<void()> tap) {
    if (tv_) {
        props.titleSize = 18;
        props.trailing.clear();
    }
    auto *row = new SettingsRow(std::move(props), column->parentWidget());
    row->setObjectName(key);
    if (tv_) row->setMinimumHeight(44);
    column->addWidget(row);
    if (tap) connect(row, &QAbstractButton::clicked, this, std::move(tap));
    return row;
}

// Rows hold finished strings, so a new language needs new rows rather than an update. tv_ has to
// be set before the first addRow(), which reads it.
void SettingsSheet::build() {
    // Deletion waits for the event loop, so a row whose handler is still running is not destroyed
    // beneath it.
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
        // One column of rows; every row without its own action closes with its identifier.
        auto *access = addRow(column, QStringLiteral("settings-access"),
                              {.icon = SettingsIcon::link, .label = l10n.manualTitle(), .chevron = true},
                              [this] { openAccess(); });
        column->addWidget(new ThemeRow(props_.theme, content_));
        addRow(column, QStringLiteral("settings-language"),
               {.icon = SettingsIcon::language, .label = l10n.settingsLanguage(), .chevron = true},
               [this] { openLanguage(); });
        if (props_.hasAccess)
            addRow(column, QStringLiteral("settings-help"), {.icon = SettingsIcon::help, .label = l10n.helpTitle(), .chevron = true},
                   [this] { openHelp(); });
        if (props_.versionRow) column->addWidget(props_.versionRow(content_));
        if (props_.hasAccess)
            addRow(column, QStringLiteral("settings-forget"),
                   {.icon = SettingsIcon::trash, .label = l10n.settingsForget(), .danger = true},
                   [this] { finish(QStringLiteral("forget")); });
        access->setFocus(Qt::OtherFocusReason);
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
    if (props_.versionRow) {
        main->column()->addWidget(props_.versionRow(main));
    } else {
        // Plain fallback when no version row is supplied. It has no action, so it takes neither
        // focus nor the hand cursor.
        auto *version = addRow(main->column(), QStringLiteral("settings-version"),
                               {.icon = SettingsIcon::info, .label = l10n.installedVersion(),
                                .trailing = QString::fromUtf8(settings::kVersion)},
                               {});
        version->setFocusPolicy(Qt::NoFocus);
        version->setCursor(Qt::ArrowCursor);
    }
    column->addWidget(main);

    auto *end = new SettingsGroup(0, content_);
    if (props_.hasAccess)
        addRow(end->column(), QStringLiteral("settings-forget"),
               {.icon = SettingsIcon::trash, .label = l10n.desktopResetAccess(), .chevron = true, .danger = true},
               [this] { finish(QStringLiteral("forget")); });
    // Quitting calls the supplied function directly, without a result or a finished() signal; with
    // no function set the tap does nothing.
    addRow(end->column(), QStringLiteral("settings-quit"), {.icon = SettingsIcon::logout, .label = l10n.desktopQuit()},
           [this] {
               if (props_.quit) props_.quit();
           });
    column->addWidget(end);
}

// Listeners hear the result before the panel closes. The sheet must still exist when the signal
// returns, because the panel is looked up from it afterwards.
void SettingsSheet::finish(const QString &result) {
    emit finished(result);
    if (ClientPanelState *panel = ClientPanel::maybeOf(this)) panel->close(result);
}

// Without a panel there is nowhere to show the choice between pasting and typing, so the sheet
// finishes with "manual" at once. The builder captures a copy of the flag and not the sheet, since
// the page can outlive it.
void SettingsSheet::openAccess() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel) {
        finish(QStringLiteral("manual"));
        return;
    }
    const bool tv = tv_;
    panel->push([tv](ClientPanelState &p) { return buildAccessPage(&p, tv); },
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().manualTitle(); }});
}

// Needs both a panel and a supplied page; if either is absent, the choice is passed on as the
// result "language".
void SettingsSheet::openLanguage() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel || !props_.languagePage) {
        finish(QStringLiteral("language"));
        return;
    }
    panel->push(props_.languagePage,
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().settingsLanguage(); }});
}

// Has no fallback result: outside a panel the tap is ignored. The two page builders are copied
// into the closure, again so that it does not depend on the sheet.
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
    if (event->type() == QEvent::LanguageChange) build();
    QWidget::changeEvent(event);
}

}  // namespace qorv
