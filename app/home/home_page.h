#pragma once
// The home page: the one full page of the app, owner of the home controller (the connection
// state). This is the page the root view shows at the bottom of its navigator.
//
// For now it is a plain stand-in on the real controller: a loading mark, the first-run view with
// the no-access panel, and the connection state with its switch. The home screen proper replaces
// what `build*` makes here; the controller wiring (adapters in home_page.cpp) stays. This file
// and home_page.cpp are the only view files that include the connection core.
#include <functional>

#include <QPointer>
#include <QWidget>

#include "app/ui/keyed_slot.h"

namespace qorv {

class AppLifecycle;
class AppLinkStream;
class AppUpdateWatch;
class HomeController;
struct HomeControllerDeps;
class Label;
class PaintedButton;
class ThemeChoice;

class QorvHomePage : public QWidget {
    Q_OBJECT
public:
    struct Props {
        AppLinkStream *links = nullptr;
        ThemeChoice *themeChoice = nullptr;
        AppUpdateWatch *updateWatch = nullptr;
        AppLifecycle *lifecycle = nullptr;  // none: AppLifecycle::instance()
        // Tests replace the core, the store or the clock here; the app passes none.
        std::function<void(HomeControllerDeps &)> adjustDeps;
    };

    explicit QorvHomePage(Props props, QWidget *parent = nullptr);
    ~QorvHomePage() override;

    HomeController *controller() const { return controller_; }
    const Props &props() const { return props_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QWidget *buildMode(const QString &mode);

    Props props_;
    HomeController *controller_ = nullptr;
    KeyedSlot<QString> *body_;
    QPointer<Label> status_;
    QPointer<PaintedButton> toggle_;
};

}  // namespace qorv
