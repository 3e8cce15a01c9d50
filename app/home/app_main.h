#pragma once
// The application's start, step by step, each finishing before the next: the toolkit binding,
// the theme choice, the desktop language choice (the TV one is loaded only on a television),
// the update watcher (made, not started), the link stream, the root view handed to the engine,
// and the update watcher started only once that view's first frame is painted: starting a check
// sets up TLS, reads certificates and looks up a host on the main thread, which the first frame
// would otherwise wait for.
//
// The library's entry (app/main.cpp) runs this with the real pieces; tests run it with theirs.
#include <chrono>
#include <functional>
#include <memory>

#include <QPointer>
#include <QStringList>

#include "app/home/home_page.h"
#include "app/home/qorv_app.h"
#include "app/ui/theme_choice.h"
#include "app/updates/update_watch.h"

namespace qorv {

class DesktopLocale;

// The update watcher of the updates layer as start-up and the home page see it. The watcher
// belongs to its QObject parent (the application object); this only points at it.
class RealUpdateWatch final : public AppUpdateWatch {
public:
    explicit RealUpdateWatch(UpdateWatch *watch);
    void start() override;
    bool started() const override { return started_; }
    std::shared_ptr<UpdateGate> gate() const override;
    UpdateWatch *watch() const override { return watch_; }

private:
    QPointer<UpdateWatch> watch_;
    std::shared_ptr<UpdateGate> gate_;
    bool started_ = false;
};

// What lives for the whole process once started.
struct AppProcess {
    std::shared_ptr<ThemeChoice> themeChoice;
    std::unique_ptr<AppUpdateWatch> updateWatch;
    std::unique_ptr<AppLinkStream> links;
    QPointer<QorvApp> root;
};

struct AppMainDeps {
    // Installs the root view (the engine's view host).
    std::function<void(QWidget *)> setRootView;
    ThemeChoice::StoreOpener preferences;
    DesktopLocale *desktopLocale = nullptr;  // none: DesktopLocale::instance()
    // None: the real watcher (UpdateWatch::create under the application object).
    std::function<std::unique_ptr<AppUpdateWatch>()> makeUpdateWatch;
    QStringList arguments;
    // The update watcher starts at the root view's first paint, or this long after the root view
    // was handed over if no frame was painted by then (a start whose window is never shown).
    std::chrono::milliseconds updateStartLimit = std::chrono::seconds(5);
    // Connects the stream to the links that later starts forward (the runner's link channel).
    std::function<void(AppLinkStream &)> connectLinks;
    std::shared_ptr<TvModeSource> tvMode;
    // None: the home page of the app (QorvHomePage), whose props this may complete (the views
    // the page is handed rather than building them itself: update screens, television home).
    HomePageFactory homePage;
    std::function<void(QorvHomePage::Props &)> completeHomePage;
    // The rest of the root view's inputs (platform settings, lifecycle, clock); the fields above
    // win over the same ones here.
    QorvAppProps appProps;
};

// The fonts of the theme for the whole application ("Segoe UI", then "Roboto").
void applyAppFont();

Task<> appMain(AppMainDeps deps, std::shared_ptr<AppProcess> process);

}  // namespace qorv
