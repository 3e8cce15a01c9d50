#pragma once
// The notification-area icon behind a small interface, so the tray logic runs without a system
// tray (offscreen and bare X servers have none). QtTrayHost is the real one.
#include <functional>
#include <optional>

#include <QRect>
#include <QString>

namespace qorv::runner {

struct TrayMenuTexts {
    QString status;
    QString toggle;
    QString settings;
    QString quit;
    bool operator==(const TrayMenuTexts &) const = default;
};

// Menu items as numbered in the tray menu: 0 is the greyed status line.
enum class TrayMenuItem { Status = 0, Toggle = 1, Settings = 2, Quit = 3 };

struct TrayHostEvents {
    std::function<void()> leftClick;
    std::function<void(bool open)> menuOpen;
    std::function<void(TrayMenuItem)> menuChosen;
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual void setEvents(TrayHostEvents events) = 0;
    // Shows the icon; false when the platform has no tray or refused it.
    virtual bool add() = 0;
    virtual void remove() = 0;
    virtual void setIcon(int iconId) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(const TrayMenuTexts &texts) = 0;
    // The icon's rectangle in global logical coordinates, when the platform tells it.
    virtual std::optional<QRect> iconGeometry() const = 0;
};

}  // namespace qorv::runner
