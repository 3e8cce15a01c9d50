/*
 * Lets tests run the tray logic without a real tray or window: setters keep the latest value,
 * while icon changes and popup calls are appended in order. Tests set the public fields beforehand
 * to choose what the logic sees.
 */
#pragma once
// A TrayHost and a PopupControl that record what the tray logic does.
#include <string>
#include <vector>

#include "runner/tray_controller.h"
#include "runner/tray_host.h"

namespace qorv::runner::fakes {

class FakeTrayHost final : public TrayHost {
public:
    void setEvents(TrayHostEvents e) override { events = std::move(e); }
    // Setting available to false makes adding fail; the attempt is still counted.
    bool add() override {
        ++adds;
        added = available;
        return available;
    }
    void remove() override {
        ++removes;
        added = false;
    }
    void setIcon(int id) override { icons.push_back(id); }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setMenu(const TrayMenuTexts &t) override { menu = t; }
    std::optional<QRect> iconGeometry() const override { return geometry; }

    // Kept so that a test can raise the host's events itself.
    TrayHostEvents events;
    bool available = true;
    bool added = false;
    int adds = 0;
    int removes = 0;
    std::vector<int> icons;
    QString toolTip;
    TrayMenuTexts menu;
    std::optional<QRect> geometry;
};

class FakePopup final : public PopupControl {
public:
    bool popupVisible() const override { return visible; }
    void showNearTray() override {
        visible = true;
        calls.push_back("show");
    }
    void hidePopup() override {
        visible = false;
        calls.push_back("hide");
    }
    void invokeDesktopMethod(const char *method) override { calls.push_back(method); }

    bool visible = false;
    // Shows, hides and invoked method names share one list, so their relative order can be
    // checked.
    std::vector<std::string> calls;
};

}  // namespace qorv::runner::fakes
