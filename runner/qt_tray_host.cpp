/*
 * Shows a tray icon with a menu and forwards the user's actions to the callbacks given to
 * setEvents(). The constructor creates the menu entries once, without text, and setMenu() later
 * fills in their labels. The setters compare with the current value first, so repeated calls with
 * the same state do not touch the tray. Each callback is tested just before its call, so the
 * events may be set late or left partly empty.
 */
#include "runner/qt_tray_host.h"

#include "runner/tray_icons.h"

namespace qorv::runner {
namespace {

// A menu text shows "&" literally rather than as a mnemonic marker.
QString menuText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace

QtTrayHost::QtTrayHost() {
    status_ = menu_.addAction(QString());
    status_->setEnabled(false);
    menu_.addSeparator();
    toggle_ = menu_.addAction(QString());
    settings_ = menu_.addAction(QString());
    menu_.addSeparator();
    quit_ = menu_.addAction(QString());
    QObject::connect(toggle_, &QAction::triggered, [this] { choose(TrayMenuItem::Toggle); });
    QObject::connect(settings_, &QAction::triggered, [this] { choose(TrayMenuItem::Settings); });
    QObject::connect(quit_, &QAction::triggered, [this] { choose(TrayMenuItem::Quit); });
    QObject::connect(&menu_, &QMenu::aboutToShow, [this] {
        if (events_.menuOpen) events_.menuOpen(true);
    });
    QObject::connect(&menu_, &QMenu::aboutToHide, [this] {
        if (events_.menuOpen) events_.menuOpen(false);
    });
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; double, middle and context clicks arrive with other reasons
        // and cause no leftClick.
        if (reason == QSystemTrayIcon::Trigger && events_.leftClick) events_.leftClick();
    });
}

QtTrayHost::~QtTrayHost() {
    // The callbacks go first, so that a signal raised during teardown, such as aboutToHide from an
    // open menu, finds nothing to call.
    events_ = {};
    icon_.hide();
}

bool QtTrayHost::add() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_.show();
    // show() returns nothing, so the visible flag serves as the result.
    return icon_.isVisible();
}

void QtTrayHost::remove() { icon_.hide(); }

void QtTrayHost::setIcon(int iconId) {
    if (iconId == iconId_) return;
    iconId_ = iconId;
    icon_.setIcon(trayIcon(iconId));
}

void QtTrayHost::setToolTip(const QString &text) {
    if (icon_.toolTip() != text) icon_.setToolTip(text);
}

void QtTrayHost::setMenu(const TrayMenuTexts &texts) {
    if (texts == texts_) return;
    texts_ = texts;
    status_->setText(menuText(texts.status));
    toggle_->setText(menuText(texts.toggle));
    settings_->setText(menuText(texts.settings));
    quit_->setText(menuText(texts.quit));
}

std::optional<QRect> QtTrayHost::iconGeometry() const {
    const QRect r = icon_.geometry();
    // A hidden icon and a tray that reports no rectangle both give nullopt, so a caller never gets
    // an empty rectangle to place against.
    if (!icon_.isVisible() || r.isEmpty()) return std::nullopt;
    return r;
}

void QtTrayHost::choose(TrayMenuItem item) {
    if (events_.menuChosen) events_.menuChosen(item);
}

}  // namespace qorv::runner
