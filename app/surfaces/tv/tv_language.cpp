#include "app/surfaces/tv/tv_language.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/language_choice.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/widgets/list_row.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

TvLanguagePage::TvLanguagePage(DesktopLocale *choice, QWidget *parent)
    : QWidget(parent), choice_(choice ? choice : &DesktopLocale::tv()) {
    setObjectName(QStringLiteral("tv-language-page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const auto &[code, name] : languageNames()) {
        auto *row = new ListRow({.title = name, .titleSize = 18, .minHeight = 64});
        row->setObjectName(QStringLiteral("tv-language-") + code);
        row->setFocusPolicy(Qt::StrongFocus);
        // Checked while it is the language shown, for assistive technology as for the eye; a click
        // toggles it, so the state is set again from the choice.
        row->setCheckable(true);
        connect(row, &QAbstractButton::clicked, this, [this, code = code] {
            if (choice_) spawn(choice_->choose(code), "tv language choice");
            refresh();
        });
        QWidget *focusable = tvFocusable(parent ? parent : this, row);
        focusable->setParent(this);
        column->addWidget(focusable);
    }
    if (choice_) connect(choice_, &DesktopLocale::changed, this, &TvLanguagePage::refresh);
    refresh();
}

QString TvLanguagePage::shownCode() const {
    const UiContext *ui = UiContext::find(this);
    return canonicalLanguageCode(ui ? ui->l10n().localeName() : QStringLiteral("en"));
}

void TvLanguagePage::refresh() {
    const QString shown = shownCode();
    const std::optional<QString> chosen = choice_ ? choice_->value() : std::nullopt;
    const QString first = chosen ? canonicalLanguageCode(*chosen) : shown;
    for (const auto &[code, name] : languageNames()) {
        auto *row = findChild<ListRow *>(QStringLiteral("tv-language-") + code);
        if (!row) continue;
        auto p = row->props();
        p.trailing = code == shown ? Glyph::check : Glyph::none;
        row->setProps(p);
        row->setChecked(code == shown);
        markFirstFocus(row, code == first);
    }
}

void TvLanguagePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (focused_) return;
    focused_ = true;
    // The panel gives the marked row the focus as the page shows; after the first frame the row
    // takes it only when it rests on no control of the page by then.
    QPointer<TvLanguagePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->isAncestorOf(QApplication::focusWidget())) return;
        for (auto *row : self->findChildren<ListRow *>()) {
            if (isMarkedFirstFocus(row) && !focusRestsOnControl(row)) moveFocus(row);
        }
    });
}

void TvLanguagePage::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace qorv
