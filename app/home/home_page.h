#pragma once
// The home page: the one full page of the app, owner of the home controller (the connection
// state). The root view shows it at the bottom of its navigator.
//
// Below an ambient background that follows the connection it shows one screen: the update gate
// while the watcher holds a mandatory offer, the loading mark until the first load finished, the
// first-run view while no access link is stored, else the connection view (mark, switch, status
// line, traffic panel, details button) on the compact desktop surface. A change of screen builds
// it from scratch; within a screen the page observes the controller's coalesced change() and
// pushes props to the same widgets (statistics and clock ticks never recreate anything). A new
// access link renews the mark, switch, traffic panel and status line, so they start fresh.
//
// The update gate and the television layout come from factories in the props, so their own
// layers provide them; without them the page shows a plain gate and the desktop layout.
// This file and home_page.cpp are the only view files that include the connection core.
#include <functional>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/home/home_screen.h"
#include "app/ui/keyed_slot.h"

namespace qorv {

class AppLifecycle;
class AppLinkStream;
class AppUpdateWatch;
class ConnectionNotice;
class ConnectionStatusLine;
class ConnectionSwitch;
class DesktopHeader;
class DesktopPageSurface;
class DesktopSurface;
class HomeController;
struct HomeControllerDeps;
class PaintedButton;
class QorvHomePage;
class RouteMark;
class SpeedPanel;
class ThemeChoice;
class UiContext;
class UpdateWatch;
class PageDialogs;
class SupportStores;

// What the update gate is built with: the watcher (its view holds the offer; install and dismiss
// are its beginInstall and dismissGate), the settings opener, and the page, whose pageActive()
// (no panel open) and activeChanged() the gate follows.
struct UpdateGateContext {
    UpdateWatch &watch;
    std::function<void()> openSettings;
    QorvHomePage &page;
};
using UpdateGateFactory = std::function<QWidget *(const UpdateGateContext &context, QWidget *parent)>;

// The television screen for a mode ("enrollment" or "connection"); it reads the page's
// controller and status() and follows the page's screenChanged().
using TvHomeFactory = std::function<QWidget *(QorvHomePage &page, const QString &mode, QWidget *parent)>;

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
        // None: a plain gate with the offer's version and an install button.
        UpdateGateFactory updateGate;
        // None: the desktop layout also on a television.
        TvHomeFactory tvHome;
        // The details button; none: the button shows but opens nothing.
        std::function<void(HomeController &)> openDetails;
        // The first-run view's "No access yet?"; none: the no-access panel.
        std::function<void(HomeController &)> openNoAccess;
        // The settings sheet's version row; none: the installed version.
        std::function<QWidget *(QorvHomePage &page, QWidget *parent)> versionRow;
    };

    explicit QorvHomePage(Props props, QWidget *parent = nullptr);
    ~QorvHomePage() override;

    HomeController *controller() const { return controller_; }
    const Props &props() const { return props_; }
    // The real update watcher, when the app runs one.
    UpdateWatch *updateWatch() const;

    // The screen shown now: "update-gate", "loading", "enrollment" or "connection".
    QString screen() const;
    // No panel or dialog covers the page.
    bool pageActive() const;
    // No opaque panel covers the page: the user sees it, also behind a dialog, so its surface
    // sizes the popup.
    bool pageShowing() const;
    // The height of the settings' embedded requests box: 55 % of the work area of the last
    // desktop placement (of the whole screen on a television).
    int requestsBoxHeight() const;
    // The connection view's values for the state now (in the page's language).
    HomeStatus status() const;
    // The ambient background's colours now (mid-animation included) and its target.
    const AmbientColors &ambient() const { return ambientShown_; }
    const AmbientColors &ambientTarget() const { return ambientTo_; }

signals:
    void activeChanged(bool active);
    // Every push of new state to the screen (the TV home refreshes on it).
    void screenChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    QWidget *buildScreen(const QString &key);
    QWidget *buildGate(QWidget *parent);
    QWidget *buildLoading(QWidget *parent);
    QWidget *buildEnrollment(QWidget *parent);
    QWidget *buildConnection(QWidget *parent);
    void pushConnection();
    void pushAmbient();
    std::optional<QString> errorWords() const;
    void openNoAccess();
    void openDetails();
    void wireDialogs(PageDialogs &dialogs, std::shared_ptr<SupportStores> support);
    void retranslate();
    // The tray follows every build: one send after the frame, when the map changed.
    void syncTray();
    void watchNavigator();

    Props props_;
    HomeController *controller_ = nullptr;
    UiContext *ui_;
    KeyedSlot<QString> *body_;
    bool lastActive_ = true;
    bool trayFramePending_ = false;
    QPointer<QWidget> watchedNavigator_;
    std::shared_ptr<PageDialogs> dialogs_;
    // The ambient background.
    QVariantAnimation ambientAnimation_;
    AmbientColors ambientFrom_;
    AmbientColors ambientTo_;
    AmbientColors ambientShown_;
    bool ambientSet_ = false;
    // The connection view (desktop), refreshed in place.
    QPointer<DesktopSurface> surface_;
    QPointer<DesktopHeader> header_;
    QPointer<RouteMark> mark_;
    QPointer<ConnectionSwitch> switch_;
    QPointer<ConnectionStatusLine> statusLine_;
    QPointer<ConnectionNotice> notice_;
    QPointer<QWidget> noticeSlot_;
    QPointer<SpeedPanel> traffic_;
    // The first-run view.
    QPointer<DesktopPageSurface> enrollment_;
    QPointer<DesktopHeader> enrollmentHeader_;
};

}  // namespace qorv
