/*
 * Runs the real UpdateWatch on scripted answers, so a test decides what each check finds and how
 * each installation ends. The watcher calls the fetch and install lambdas, which read the
 * fixture's members at that moment: a held completer, if there is one, otherwise the plain release
 * or outcome. A test therefore sets those members first, then starts the work, and the helpers
 * wait on the watcher's view and pump events so that widgets have caught up on return. The widgets
 * hang under one root and are looked up there by object name.
 */
#pragma once
// A popup-sized root (context, navigator) over a real update watcher whose checks and
// installations the test scripts: a release to find, a check or installation held open, the
// outcome of an installation.
#include <memory>

#include <QVBoxLayout>

#include "app/updates/update_watch.h"
#include "app/widgets/panel.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

namespace qorv::test {

// The fixture installs build 59, so build 61 is newer. A mandatory release supports nothing below
// 61, which shuts out 59; an optional one still supports 40 and up.
inline Release offeredRelease(bool mandatory, bool security = false, QString notesEn = {}, QString notesRu = {}) {
    Release r;
    r.version = QStringLiteral("0.1.60");
    r.build = 61;
    r.minSupportedBuild = mandatory ? 61 : 40;
    r.releasedAt = QStringLiteral("2026-12-01T10:00:00Z");
    r.security = security;
    r.notesEn = std::move(notesEn);
    r.notesRu = std::move(notesRu);
    r.hasEntry = true;
    r.platform = QStringLiteral("linux");
    r.url = QStringLiteral("https://dl.example/a.tar.gz");
    r.sha256 = QString(64, u'a');
    r.size = 10;
    return r;
}

struct ScreensFixture {
    explicit ScreensFixture(const QString &language = QStringLiteral("en"), Brightness brightness = Brightness::dark) {
        ui = new UiContext(root.get());
        // Needs `ui` to exist already, as it hands the strings and the direction to it.
        setLanguage(language);
        ui->setTheme(buildTheme(Palette::forBrightness(brightness), brightness));
        ui->setClock(&clock);
        nav = new Navigator(root.get());
        home = new QWidget;
        home->setObjectName(QStringLiteral("test-home"));
        auto *layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        nav->setHome(home);
        root->resize(340, 520);
        nav->resize(340, 520);
        root->show();

        UpdateWatch::Deps deps;
        deps.preferences = prefs;
        deps.clock = &clock;
        deps.installedBuild = 59;
        deps.fetch = [this](std::optional<QString>) -> Task<Fetched> {
            ++fetches;
            // A held check answers with what its completer is given, not with `release`.
            if (heldCheck) {
                auto future = heldCheck->future();
                co_return co_await future;
            }
            co_return Fetched{release};
        };
        deps.install = [this](UpdateOffer, std::int64_t) -> Task<std::optional<UpdateProblem>> {
            ++installs;
            if (heldInstall) {
                auto future = heldInstall->future();
                co_return co_await future;
            }
            co_return installOutcome;
        };
        watch = std::make_unique<UpdateWatch>(std::move(deps));
    }

    // Completing the held work lets its coroutines run to their end during the pump, while the
    // watcher and the counters they use still exist.
    ~ScreensFixture() {
        // Let held work end before the watcher goes.
        if (heldCheck) heldCheck->complete(Fetched{release});
        if (heldInstall) heldInstall->complete(std::nullopt);
        pump();
    }

    void setLanguage(const QString &language) {
        // The context and the root widget get the same direction; a code outside these four reads
        // left to right.
        const bool rtl = language == u"ar" || language == u"he" || language == u"fa" || language == u"ur";
        ui->setL10n(l10nDelegate().load(language), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }

    static void pump() { UiHarness::pump(); }

    // A finished check that finds `r` (none: nothing found, the check failed).
    void findRelease(std::optional<Release> r) {
        release = std::move(r);
        watch->checkNow();
        // The count keeps the first wait from ending before the check has reached the fetch.
        waitUntil([&] { return !watch->view().checking && fetches > 0; });
        pump();
    }
    // A check that stays open until released.
    void holdCheck() {
        // Set before the check starts, because the fetch looks for it as it runs.
        heldCheck = std::make_unique<Completer<Fetched>>();
        watch->checkNow();
        waitUntil([&] { return watch->view().checking; });
        pump();
    }
    void releaseCheck() {
        // Answers with `release` as it is now, so a test may change it while the check is open.
        // The reset lets later checks answer at once.
        heldCheck->complete(Fetched{release});
        heldCheck.reset();
        waitUntil([&] { return !watch->view().checking; });
        pump();
    }
    // An installation that stays open (busy) until released.
    void holdInstall() {
        // No helper clears this completer; the destructor completes it. Later installations would
        // wait on it too, so hold one as the last installation of a test.
        heldInstall = std::make_unique<Completer<std::optional<UpdateProblem>>>();
        spawn(watch->beginInstall());
        waitUntil([&] { return watch->view().busy; });
        pump();
    }
    // Only works with no installation held, since a held one ignores `installOutcome`.
    void install(std::optional<UpdateProblem> outcome) {
        installOutcome = outcome;
        runTask(watch->beginInstall());
        pump();
    }

    // Opens a client panel over the home page with this page.
    ClientPanelState *openPanel(PageBuilder builder, const QString &title) {
        spawn(showClientPanel<bool>(home, std::move(builder), title));
        pump();
        waitUntil([&] { return panel() != nullptr; });
        pump();
        return panel();
    }
    // Null while no panel is open.
    ClientPanelState *panel() const { return root->findChild<ClientPanelState *>(); }

    template <typename W = QWidget>
    W *key(const QString &name) const {
        return root->findChild<W *>(name);
    }

    VirtualClock clock{QDateTime::fromString("2026-12-10T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch()};
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    UiContext *ui = nullptr;
    Navigator *nav = nullptr;
    QWidget *home = nullptr;

    std::optional<Release> release;
    int fetches = 0;
    int installs = 0;
    std::optional<UpdateProblem> installOutcome;
    std::unique_ptr<Completer<Fetched>> heldCheck;
    std::unique_ptr<Completer<std::optional<UpdateProblem>>> heldInstall;
    // Declared last and so destroyed first, while the clock, the preferences and the completers
    // still exist.
    std::unique_ptr<UpdateWatch> watch;
};

}  // namespace qorv::test
