#pragma once
// The home page over the home controller with every collaborator faked (no network), inside a
// 340 px popup-like root with a UI context and a navigator, on the controller's virtual clock.
//
//   HomeFixture f;  f.h.storeLink();  f.start();
//   f.page->controller()->toggle();  f.settle();
#include <algorithm>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QWidget>

#include "app/connection/controller/home_controller.h"
#include "app/home/app_update_watch.h"
#include "app/home/home_dialogs.h"
#include "app/home/home_page.h"
#include "app/l10n/lookup.h"
#include "app/surfaces/desktop_layout.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "app/updates/update_gate_adapter.h"
#include "app/updates/update_watch.h"
#include "controller/controller_test_util.h"
#include "support/controller_fakes/controller_harness.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

namespace qorv::test {

// An update watcher the test drives (its real watcher object made by the test).
class TestUpdateWatch final : public AppUpdateWatch {
public:
    explicit TestUpdateWatch(UpdateWatch *watch, std::shared_ptr<UpdateGate> gate) : watch_(watch), gate_(std::move(gate)) {}
    void start() override {}
    bool started() const override { return false; }
    std::shared_ptr<UpdateGate> gate() const override { return gate_; }
    UpdateWatch *watch() const override { return watch_; }

private:
    UpdateWatch *watch_;
    std::shared_ptr<UpdateGate> gate_;
};

// A real update watcher whose check finds a mandatory release (0.2.0, build 61, installed 50).
struct MandatoryUpdate {
    std::unique_ptr<UpdateWatch> watch;
    std::unique_ptr<TestUpdateWatch> app;

    explicit MandatoryUpdate(VirtualClock &clock, bool security = false) {
        Release r;
        r.version = QStringLiteral("0.2.0");
        r.build = 61;
        r.minSupportedBuild = 60;
        r.releasedAt = QStringLiteral("2026-12-01T10:00:00Z");
        r.security = security;
        r.hasEntry = true;
        r.platform = QStringLiteral("linux");
        r.url = QStringLiteral("https://dl.example/a.tar.gz");
        r.sha256 = QString(64, QLatin1Char('a'));
        r.size = 10;
        UpdateWatch::Deps deps;
        deps.preferences = std::make_shared<MemoryPreferences>();
        deps.clock = &clock;
        deps.installedBuild = 50;
        deps.fetch = [r](std::optional<QString>) -> Task<Fetched> { co_return Fetched{r}; };
        deps.install = [](UpdateOffer, std::int64_t) -> Task<std::optional<UpdateProblem>> { co_return std::nullopt; };
        watch = std::make_unique<UpdateWatch>(std::move(deps));
        app = std::make_unique<TestUpdateWatch>(watch.get(), std::make_shared<UpdateWatchGate>(*watch));
    }
};

struct HomeFixture {
    ControllerHarness h;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    UiContext *ui = nullptr;
    Navigator *nav = nullptr;
    QorvHomePage *page = nullptr;
    QorvHomePage::Props props;

    explicit HomeFixture(const QString &language = QStringLiteral("en"), Brightness brightness = Brightness::dark) {
        ui = new UiContext(root.get());
        setLanguage(language);
        ui->setTheme(buildTheme(Palette::forBrightness(brightness), brightness));
        ui->setClock(&h.clock);
        ui->setReduceMotion(true);
        nav = new Navigator(root.get());
        root->resize(340, 520);
        nav->resize(340, 520);
    }
    ~HomeFixture() {
        root.reset();
        pump();
    }

    void setLanguage(const QString &language) {
        const bool rtl = language == QLatin1String("ar");
        ui->setL10n(l10nDelegate().load(language), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }

    // Builds the page (the controller starts loading at once) without settling.
    QorvHomePage &build() {
        props.adjustDeps = [this](HomeControllerDeps &deps) {
            auto dialogs = deps.dialogs;
            pageDialogs = std::dynamic_pointer_cast<PageDialogs>(dialogs);
            deps = h.deps;
            if (!keepFakeDialogs) deps.dialogs = dialogs;
            if (adjust) adjust(deps);
            if (realSupport) deps.support = nullptr;  // the page makes its own stores
        };
        page = new QorvHomePage(props, nav);
        nav->setHome(page);
        root->show();
        return *page;
    }
    QorvHomePage &start() {
        build();
        settle();
        return *page;
    }

    // Connects through the page's switch: the core starts the session and says "connected".
    void connect() {
        page->controller()->toggle();
        settle();
        h.core->reply("runningSession", runningFor(*h.core));
        h.core->emitStatus("connected");
        settle();
    }

    static void pump() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void settle() {
        h.settle();
        pump();
        h.settle();
        pump();
    }
    void advance(std::chrono::milliseconds by) {
        h.advance(by);
        pump();
    }
    HomeControllerProbe probe() { return HomeControllerProbe(*page->controller()); }

    // The popup cut to the height its surface measured, as the runner would size it.
    void fitToSurface() {
        pump();
        int height = 420;
        if (auto *surface = find<DesktopSurface>(QStringLiteral("desktop-surface"))) height = int(std::ceil(surface->frame().height));
        else if (auto *shown = root->findChild<DesktopPageSurface *>()) height = int(std::ceil(shown->pageHeight()));
        root->resize(340, std::max(height, 120));
        nav->resize(340, std::max(height, 120));
        pump();
    }

    template <typename T = QWidget>
    T *find(const QString &name) const {
        return root->findChild<T *>(name);
    }

    // The controller's own fake dialogs (AutoDialogs) instead of the page's real panels.
    bool keepFakeDialogs = true;
    // Runs on the deps after the harness's took their place (a real bridge, say).
    std::function<void(HomeControllerDeps &)> adjust;
    // The page's own support stores (client, queue, journal) instead of the harness's fake.
    bool realSupport = false;
    // The page's real panels (also while the controller keeps the fake ones).
    std::shared_ptr<PageDialogs> pageDialogs;
};

}  // namespace qorv::test
