// Screenshots for people to look at (never compared with stored images): the root view on the
// real home page and controller (fake core and store), first run and with an access link, the
// no-access panel, a panel with the appearance row, and a toast over a panel; light and dark, in
// en, de, ar and ja. Written into <build>/screens.
#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>

#include "app/connection/controller/home_controller.h"
#include "app/connection/core_client/qorv_core_platform.h"
#include "app/home/home_page.h"
#include "app/home/qorv_app.h"
#include "app/l10n/language_choice.h"
#include "app/screens/no_access.h"
#include "app/screens/theme_row.h"
#include "app/widgets/label.h"
#include "app/widgets/panel.h"
#include "app/widgets/toast.h"
#include "support/fake_core/fake_core.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// Builds the app's widgets in each theme and language, waits until they have settled and writes
// what they paint as PNG files; the assertions cover only the waiting and the saving. In the first
// test a Shot owns one complete QorvApp over in-memory preferences, a fake core and a fake store,
// and its constructor returns once the home controller has been waited for. Panels are then opened
// on that app, pictured through save() and popped again. The television test works on a UiHarness
// instead and grabs its root widget.
const QString kDir = QStringLiteral(QORV_SCREENS_DIR);

// Member order matters: members are destroyed in reverse, so the app goes first, while the links,
// theme and locales it points to through raw pointers in its props still exist. installed is built
// from core and has to stay below it.
struct Shot {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeQorvCorePlatform> core = std::make_shared<FakeQorvCorePlatform>();
    ScopedQorvCorePlatform installed{core};
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::unique_ptr<ThemeChoice> theme;
    std::unique_ptr<DesktopLocale> desktop;
    std::unique_ptr<DesktopLocale> tv;
    AppLinkStream links;
    std::unique_ptr<QorvApp> app;

    // The store is filled and the language chosen before the QorvApp is built, so the first load
    // already finds both.
    Shot(const QString &lang, ThemeMode mode, bool withLink) {
        if (withLink) store->set(u"subscription"_s, u"https://sub.qorv.example/sub/abcdefghijklmnopqrstuvwx"_s);
        // A lambda coroutine reads its captures from the closure object, not from its own frame,
        // so the closure has to outlive the tasks it returns. Both locales open the same
        // preferences object.
        auto open = [p = prefs]() -> Task<std::shared_ptr<Preferences>> { co_return p; };
        desktop = std::make_unique<DesktopLocale>(u"desktopLocale"_s, open);
        tv = std::make_unique<DesktopLocale>(u"tvLocale"_s, open);
        runTask(desktop->choose(lang));
        theme = std::make_unique<ThemeChoice>(mode, prefs);
        QorvAppProps props;
        props.links = &links;
        props.themeChoice = theme.get();
        props.desktopLocale = desktop.get();
        props.tvLocale = tv.get();
        auto storage = store;
        props.homePage = [storage](QorvApp &a, QWidget *parent) -> QWidget * {
            return new QorvHomePage({.links = a.props().links,
                                     .themeChoice = a.props().themeChoice,
                                     .adjustDeps = [storage](HomeControllerDeps &deps) {
                                         // Only the storage is swapped here; the fake core comes
                                         // in separately, through the ScopedQorvCorePlatform
                                         // member.
                                         deps.storage = ClientSecureStorage(storage);
                                     }},
                                    parent);
        };
        app = std::make_unique<QorvApp>(std::move(props));
        app->resize(340, 480);
        app->show();
        // Loading is asynchronous. The cast gives null while there is no QorvHomePage, which keeps
        // the wait going instead of dereferencing it.
        waitUntil([&] {
            auto *home = qobject_cast<QorvHomePage *>(app->homePage());
            return home && home->controller()->isLoaded();
        });
        UiHarness::pump();
    }

    // ASSERT_TRUE leaves only this function, so after a failed save the calling test goes on to
    // its next picture.
    void save(const QString &name) {
        UiHarness::pump();
        QDir().mkpath(kDir);
        ASSERT_TRUE(app->grab().save(kDir + u'/' + name + u".png"_s));
    }
};

const QString kLanguages[] = {u"en"_s, u"de"_s, u"ar"_s, u"ja"_s};

QString modeName(ThemeMode m) { return m == ThemeMode::dark ? u"dark"_s : u"light"_s; }

TEST(Screens, RootViewPanelsAndToasts) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        for (const QString &lang : kLanguages) {
            // Keeps the files of the eight theme and language pairs apart: "dark-ar" gives
            // home-enrollment-dark-ar.png. With five pictures a pair, a full run writes 40 files.
            const QString suffix = modeName(mode) + u'-' + lang;
            {
                // The block ends this Shot, and with it the installed fake core, before the next
                // Shot installs its own.
                Shot s(lang, mode, false);
                s.save(u"home-enrollment-"_s + suffix);
                auto *home = s.app->homePage();
                spawn(showNoAccess(home));
                UiHarness::pump();
                // While the panel's route carries a graphics effect, the grab would be painted
                // through that effect, so the picture waits until it is gone.
                ASSERT_TRUE(waitUntil([&] { return s.app->navigator().current() && !s.app->navigator().current()->graphicsEffect(); }));
                s.save(u"panel-no-access-"_s + suffix);
                showQorvToast(home, s.app->ui().l10n().accessAdded());
                s.save(u"toast-over-panel-"_s + suffix);
                s.app->navigator().popToFirst();
            }
            {
                Shot s(lang, mode, true);
                s.save(u"home-connection-"_s + suffix);
                ThemeChoice *choice = s.theme.get();
                spawn(showClientPanel<int>(
                    s.app->homePage(),
                    [choice](ClientPanelState &panel) -> QWidget * {
                        auto *page = new QWidget(&panel);
                        auto *column = new QVBoxLayout(page);
                        column->setContentsMargins(0, 8, 0, 0);
                        column->addWidget(new ThemeRow(choice, page));
                        return page;
                    },
                    s.app->ui().l10n().settings()));
                ASSERT_TRUE(waitUntil([&] { return s.app->navigator().current() && !s.app->navigator().current()->graphicsEffect(); }));
                // No picture is taken of the inner page. The one saved below shows the panel after
                // a push and a back.
                ClientPanel::of(s.app->navigator().current()->findChild<ClientPanelState *>()).push(
                    [](ClientPanelState &p) { return new QWidget(&p); }, {.title = u"<b>x</b>"_s});
                ClientPanel::of(s.app->navigator().current()->findChild<ClientPanelState *>()).back();
                s.save(u"panel-theme-row-"_s + suffix);
                s.app->navigator().popToFirst();
            }
        }
    }
}

}  // namespace

namespace {

// The television side panel over a dimmed page, with an inner page (back control, no close).
TEST(Screens, TelevisionSidePanel) {
    for (const QString &lang : {u"en"_s, u"ar"_s}) {
        UiHarness h(lang);
        h.ui->setTv(true);
        // With motion reduced, this test pumps once and does not wait for a graphics effect to go.
        h.ui->setReduceMotion(true);
        if (lang == u"ar"_s) {
            h.ui->setL10n(l10nDelegate().load(lang), Qt::RightToLeft);
            h.root->setLayoutDirection(Qt::RightToLeft);
        }
        h.root->resize(1280, 720);
        h.nav->resize(1280, 720);
        auto *label = new Label({.text = u"QORV"_s, .pixelSize = 48, .weight = 600, .alignment = Qt::AlignCenter}, h.home);
        label->setGeometry(0, 0, 1280, 720);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        label->show();
        spawn(showClientPanel<int>(
            h.home,
            [](ClientPanelState &panel) -> QWidget * {
                auto *page = new QWidget(&panel);
                auto *column = new QVBoxLayout(page);
                column->addWidget(new ThemeRow(nullptr, page));
                return page;
            },
            UiContext::of(h.home).l10n().settings()));
        UiHarness::pump();
        // The panel is used directly below, so the test stops here if the current route holds
        // none.
        ClientPanelState *panel = h.nav->current()->findChild<ClientPanelState *>();
        ASSERT_TRUE(panel);
        QDir().mkpath(kDir);
        ASSERT_TRUE(h.root->grab().save(kDir + u"/tv-panel-"_s + lang + u".png"_s));
        panel->push([](ClientPanelState &p) { return new QWidget(&p); }, {.title = u"Appearance"_s});
        UiHarness::pump();
        ASSERT_TRUE(h.root->grab().save(kDir + u"/tv-panel-inner-"_s + lang + u".png"_s));
        h.nav->popToFirst();
    }
}

}  // namespace
