#include "app/home/app_main.h"

#include <QApplication>
#include <QTimer>

#include "app/home/home_page.h"
#include "app/l10n/language_choice.h"
#include "app/platform/app_folder.h"
#include "app/updates/update_gate_adapter.h"
#include "app/updates/update_watch.h"
#include "app/ui/theme.h"

namespace qorv {

void applyAppFont() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    QFont font = QApplication::font();
    font.setFamilies(fontFamiliesFor(FontScript::latin));
    QApplication::setFont(font);
}

RealUpdateWatch::RealUpdateWatch(UpdateWatch *watch)
    : watch_(watch), gate_(watch ? std::make_shared<UpdateWatchGate>(*watch) : nullptr) {}

void RealUpdateWatch::start() {
    if (started_) return;
    started_ = true;
    if (watch_) watch_->start();
}

std::shared_ptr<UpdateGate> RealUpdateWatch::gate() const { return watch_ ? gate_ : nullptr; }

Task<> appMain(AppMainDeps deps, std::shared_ptr<AppProcess> process) {
    // 1. The binding: names of the per-user folder, the theme's fonts.
    applyApplicationIdentity();
    applyAppFont();
    // 2. The theme choice (never fails).
    process->themeChoice = co_await ThemeChoice::load(deps.preferences);
    // 3. The desktop language choice (any failure: follow the system).
    DesktopLocale *desktop = deps.desktopLocale ? deps.desktopLocale : &DesktopLocale::instance();
    co_await desktop->load();
    // 4. The update watcher, not started yet.
    if (deps.makeUpdateWatch) process->updateWatch = deps.makeUpdateWatch();
    else process->updateWatch = std::make_unique<RealUpdateWatch>(UpdateWatch::create(QCoreApplication::instance()).release());
    // 5. The stream of incoming links, with the one that launched the app.
    process->links = std::make_unique<AppLinkStream>();
    process->links->feedArguments(deps.arguments);
    if (deps.connectLinks) deps.connectLinks(*process->links);
    // 6. The root view.
    QorvAppProps props = std::move(deps.appProps);
    props.links = process->links.get();
    props.themeChoice = process->themeChoice.get();
    props.updateWatch = process->updateWatch.get();
    props.tvMode = deps.tvMode;
    props.desktopLocale = desktop;
    props.homePage = deps.homePage ? deps.homePage
                                   : [complete = deps.completeHomePage](QorvApp &app, QWidget *parent) -> QWidget * {
        QorvHomePage::Props home{.links = app.props().links,
                                 .themeChoice = app.props().themeChoice,
                                 .updateWatch = app.props().updateWatch,
                                 .lifecycle = app.props().lifecycle};
        if (complete) complete(home);
        return new QorvHomePage(std::move(home), parent);
    };
    auto *root = new QorvApp(std::move(props));
    process->root = root;
    if (deps.setRootView) deps.setRootView(root);
    // 7. The first update check once the first frame is on screen (or at the latest after the
    // limit, should no frame be painted).
    const auto startUpdates = [process] {
        if (process->updateWatch && !process->updateWatch->started()) process->updateWatch->start();
    };
    QObject::connect(root, &QorvApp::firstFramePainted, root, startUpdates, Qt::SingleShotConnection);
    QTimer::singleShot(deps.updateStartLimit, root, startUpdates);
}

}  // namespace qorv
