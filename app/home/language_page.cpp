/*
 * Shows the language choices as rows in a settings group and recreates all of them whenever the
 * choice or the interface language changes. A click only starts the asynchronous choice; the check
 * mark moves when the locale's change signal leads back to rebuild, which reads the stored value
 * again.
 */
#include "app/home/language_page.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/home/settings_sheet.h"
#include "app/l10n/language_choice.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/ui/ui_context.h"

namespace qorv {

DesktopLanguagePage::DesktopLanguagePage(DesktopLocale *locale, QWidget *parent)
    : QWidget(parent), locale_(locale ? locale : &DesktopLocale::instance()) {
    setObjectName(QStringLiteral("languagePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 12);
    auto *group = new SettingsGroup(0, this);
    outer->addWidget(group);
    column_ = group->column();
    connect(locale_, &DesktopLocale::changed, this, &DesktopLanguagePage::rebuild);
    rebuild();
}

void DesktopLanguagePage::rebuild() {
    while (QLayoutItem *item = column_->takeAt(0)) {
        // Out of the tree at once (the tapped row may be the caller, so deleted later).
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    const L10n &l10n = UiContext::of(this).l10n();
    const std::optional<QString> &chosen = locale_->value();
    const QString chosenCode = chosen ? canonicalLanguageCode(*chosen) : QString();
    // The click handlers hold a guarded pointer, so a click after the locale object is gone does
    // nothing.
    QPointer<DesktopLocale> locale(locale_);
    auto add = [&](const QString &key, const QString &label, bool checked, std::optional<QString> choice) {
        auto *row = new SettingsRow({.icon = checked ? SettingsIcon::check : SettingsIcon::globe, .label = label},
                                    column_->parentWidget());
        row->setObjectName(key);
        column_->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [locale, choice] {
            if (locale) spawn(locale->choose(choice), "language choice");
        });
    };
    // The system row is checked only when no choice is stored, and choosing it passes an empty
    // optional rather than a code.
    add(QStringLiteral("language-system"), l10n.desktopSystem(), !chosen, std::nullopt);
    for (const auto &[code, name] : languageNames())
        add(QStringLiteral("language-") + code, name, chosen && chosenCode == code, code);
}

void DesktopLanguagePage::changeEvent(QEvent *event) {
    // The system row's label is translated, so it has to be built again from the new texts.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

}  // namespace qorv
