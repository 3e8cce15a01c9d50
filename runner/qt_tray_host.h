/*
 * Declares a tray host that owns its icon and menu as members and keeps the last texts and icon
 * id, so that unchanged updates can be skipped.
 */
#pragma once
// TrayHost on QSystemTrayIcon: the icon, its tooltip and a menu with a greyed status line.
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "runner/tray_host.h"

namespace qorv::runner {

class QtTrayHost final : public TrayHost {
public:
    QtTrayHost();
    ~QtTrayHost() override;

    void setEvents(TrayHostEvents events) override { events_ = std::move(events); }
    bool add() override;
    void remove() override;
    void setIcon(int iconId) override;
    void setToolTip(const QString &text) override;
    void setMenu(const TrayMenuTexts &texts) override;
    std::optional<QRect> iconGeometry() const override;

private:
    void choose(TrayMenuItem item);

    TrayHostEvents events_;
    QSystemTrayIcon icon_;
    // Setting this as the icon's context menu passes no ownership, so it must live as long as the
    // icon offers it.
    QMenu menu_;
    // The four actions belong to menu_, which deletes them; these pointers serve only to label and
    // connect them.
    QAction *status_ = nullptr;
    QAction *toggle_ = nullptr;
    QAction *settings_ = nullptr;
    QAction *quit_ = nullptr;
    TrayMenuTexts texts_;
    int iconId_ = 0;
};

}  // namespace qorv::runner
