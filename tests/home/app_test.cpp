// The root view and the start-up sequence with fake preferences, language choices, television
// detection and update watcher; the theme cross-fade on a manual animation clock; motion; links;
// keyed slots.
#include <chrono>

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QSignalSpy>

#include "app/connection/records/access_link.h"
#include "app/home/app_main.h"
#include "app/home/qorv_app.h"
#include "app/l10n/language_choice.h"
#include "app/ui/keyed_slot.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// An animation clock that moves only when a test calls step(), so a fade can be stopped at an
// exact millisecond. It drives animations between install() and uninstall().
class ManualAnimationDriver : public QAnimationDriver {
public:
    qint64 now = 0;
    qint64 elapsed() const override { return now; }
    // Qt registers a started animation with its timer on the next event-loop turn.
    void step(int ms) {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The first tick is at the old time and the second at the new one, so a freshly registered
        // animation sees the whole jump of ms as its progress.
        advance();
        now += ms;
        advance();
    }
};

class FakeTv : public TvModeSource {
public:
    bool answer = false;
    Task<bool> detect() override { co_return answer; }
};

// Notes the state of the root view at the moment start() is called, since a look at it afterwards
// could not tell which came first. An unset callback counts as false.
class RecordingUpdateWatch : public AppUpdateWatch {
public:
    std::function<bool()> rootExists;
    std::function<bool()> rootPainted;
    bool rootExistedAtStart = false;
    bool rootPaintedAtStart = false;
    int starts = 0;
    void start() override {
        ++starts;
        rootExistedAtStart = rootExists && rootExists();
        rootPaintedAtStart = rootPainted && rootPainted();
    }
    bool started() const override { return starts > 0; }
    std::shared_ptr<UpdateGate> gate() const override { return nullptr; }
};

// Everything the root view reads, faked, and the app started through appMain.
struct AppFixture {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    // One instance is shared by the whole process, so the constructor puts brightness and motion
    // back to known values before a test starts.
    PlatformSettings &platform = PlatformSettings::instance();
    std::unique_ptr<DesktopLocale> desktop;
    std::unique_ptr<DesktopLocale> tv;
    std::shared_ptr<FakeTv> tvMode = std::make_shared<FakeTv>();
    // Stands in for the window and is not shown, so the tests paint a frame by calling grab().
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    std::shared_ptr<AppProcess> process = std::make_shared<AppProcess>();
    // Not owned here: ownership leaves with the unique_ptr that makeUpdateWatch returns. Null
    // until that has run.
    RecordingUpdateWatch *watch = nullptr;
    int homeBuilds = 0;
    // Long enough that the time limit does not start the watch during a test; the test of the
    // limit itself lowers it before start().
    std::chrono::milliseconds updateStartLimit = std::chrono::minutes(10);

    AppFixture() {
        platform.setBrightness(Brightness::light);
        platform.setReduceMotion(false);
        // Both locales and the app open the same MemoryPreferences, so what a test stores before
        // start() is there for the app to read.
        auto open = [p = prefs]() -> Task<std::shared_ptr<Preferences>> { co_return p; };
        desktop = std::make_unique<DesktopLocale>(u"desktopLocale"_s, open);
        tv = std::make_unique<DesktopLocale>(u"tvLocale"_s, open);
    }

    QorvApp *start() {
        AppMainDeps deps;
        deps.setRootView = [this](QWidget *root) {
            root->setParent(host.get());
            root->resize(340, 480);
        };
        deps.preferences = [p = prefs]() -> Task<std::shared_ptr<Preferences>> { co_return p; };
        deps.desktopLocale = desktop.get();
        deps.makeUpdateWatch = [this] {
            auto w = std::make_unique<RecordingUpdateWatch>();
            // The root counts as existing only once setRootView has put it under host, not when it
            // is merely constructed.
            w->rootExists = [this] { return static_cast<bool>(process->root) && process->root->parentWidget() == host.get(); };
            w->rootPainted = [this] { return process->root && process->root->painted(); };
            watch = w.get();
            return w;
        };
        deps.tvMode = tvMode;
        deps.updateStartLimit = updateStartLimit;
        deps.homePage = [this](QorvApp &, QWidget *parent) -> QWidget * {
            ++homeBuilds;
            auto *home = new QWidget(parent);
            home->setObjectName(u"home-page"_s);
            return home;
        };
        deps.appProps.platform = &platform;
        deps.appProps.tvLocale = tv.get();
        deps.appProps.systemLanguages = [] { return QStringList{u"en-US"_s}; };
        runTask(appMain(std::move(deps), process));
        return process->root;
    }
};

TEST(AppStart, TheStoredThemeIsInForceBeforeTheFirstFrame) {
    // Matching is exact: "dark" gives the dark palette, while "Dark" and "foo" end up with the
    // platform's light one.
    struct Case {
        const char *stored;
        Palette expected;
    } cases[] = {{"dark", Palette::dark()}, {"light", Palette::light()}, {"Dark", Palette::light()}, {"foo", Palette::light()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        AppFixture f;  // the platform is light, so "system" is light
        f.prefs->values.insert(u"theme_mode"_s, PreferenceValue(QString::fromLatin1(c.stored)));
        QorvApp *app = f.start();
        ASSERT_TRUE(app);
        EXPECT_EQ(app->ui().palette(), c.expected);
        EXPECT_FALSE(app->themeAnimating());
        EXPECT_EQ(app->windowTitle(), u"QORV"_s);
    }
}

// Starting a check sets up TLS and a host lookup on the main thread: the first frame must not
// wait for that.
TEST(AppStart, TheFirstUpdateCheckStartsOnlyOnceTheFirstFrameIsPainted) {
    AppFixture f;
    QorvApp *app = f.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(f.watch);
    EXPECT_EQ(f.homeBuilds, 1);
    EXPECT_EQ(f.process->root->homePage()->objectName(), u"home-page"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.watch->starts, 0) << "started before any frame was painted";

    // grab() renders the widget off-screen, which paints it without a window being shown.
    app->grab();  // the first frame
    ASSERT_TRUE(waitUntil([&] { return f.watch->starts > 0; }));
    EXPECT_TRUE(f.watch->rootExistedAtStart);
    EXPECT_TRUE(f.watch->rootPaintedAtStart);
    app->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.watch->starts, 1);
}

// A start whose window is never shown still checks for updates, once.
TEST(AppStart, WithoutAPaintedFrameTheUpdateCheckStartsAfterTheLimit) {
    AppFixture f;
    // Zero lets the limit expire at once, while no frame has been painted.
    f.updateStartLimit = std::chrono::milliseconds(0);
    QorvApp *app = f.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitUntil([&] { return f.watch && f.watch->starts > 0; }));
    EXPECT_TRUE(f.watch->rootExistedAtStart);
    EXPECT_FALSE(f.watch->rootPaintedAtStart);
    // A frame painted after the limit is the other trigger coming late; starts must stay at 1.
    app->grab();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.watch->starts, 1);
}

TEST(AppTheme, AChangeCrossFadesOver350msAlsoUnderReducedMotion) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        AppFixture f;
        f.platform.setReduceMotion(reduce);
        QorvApp *app = f.start();
        // Under reduced motion a duration of 900 becomes 0, but the theme fade below takes its
        // full 350 ms in both rounds.
        EXPECT_EQ(motion(app->homePage(), 900), reduce ? 0 : 900);
        ManualAnimationDriver driver;
        driver.install();
        f.process->themeChoice->choose(ThemeMode::dark);
        EXPECT_TRUE(app->themeAnimating());
        // Half of 350 ms: the palette lies between the two themes, while brightness() has already
        // switched to dark.
        driver.step(175);
        const Palette mid = app->ui().palette();
        EXPECT_NE(mid, Palette::light());
        EXPECT_NE(mid, Palette::dark());
        EXPECT_EQ(app->ui().brightness(), Brightness::dark);
        // 175 + 200 = 375 ms, past the end at 350, so the palette must equal the dark one exactly.
        driver.step(200);
        EXPECT_FALSE(app->themeAnimating());
        EXPECT_EQ(app->ui().palette(), Palette::dark());
        driver.uninstall();
    }
}

TEST(AppTheme, SystemModeFollowsThePlatformBrightness) {
    AppFixture f;
    QorvApp *app = f.start();
    ManualAnimationDriver driver;
    driver.install();
    f.platform.setBrightness(Brightness::dark);
    // 400 ms is more than the 350 ms fade, so each step in this test lands on a settled palette.
    driver.step(400);
    EXPECT_EQ(app->ui().palette(), Palette::dark());
    f.process->themeChoice->choose(ThemeMode::light);
    driver.step(400);
    EXPECT_EQ(app->ui().palette(), Palette::light());
    // The platform is still dark here; going to light first makes the return to dark a real
    // change, which the app must then ignore.
    f.platform.setBrightness(Brightness::light);
    f.platform.setBrightness(Brightness::dark);  // ignored while the choice is light
    driver.step(400);
    EXPECT_EQ(app->ui().palette(), Palette::light());
    driver.uninstall();
    // The platform object outlives the fixture, so it is left light again.
    f.platform.setBrightness(Brightness::light);
}

TEST(AppLocale, ALanguageChangeKeepsTheHomePageAndSetsTheDirection) {
    AppFixture f;
    QorvApp *app = f.start();
    QWidget *home = app->homePage();
    EXPECT_EQ(app->localeName(), u"en"_s);
    // Counts from here: "de" and "ar" make 2. The theme change adds none, and the return to the
    // system language comes after the count is read.
    QSignalSpy locale(&app->ui(), &UiContext::localeChanged);
    runTask(f.desktop->choose(u"de"_s));
    EXPECT_EQ(app->localeName(), u"de"_s);
    EXPECT_EQ(app->ui().l10n().connect(), lookupL10n(u"de"_s)->connect());
    runTask(f.desktop->choose(u"ar"_s));
    EXPECT_EQ(app->ui().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(home->layoutDirection(), Qt::RightToLeft);
    f.process->themeChoice->choose(ThemeMode::dark);
    EXPECT_EQ(app->homePage(), home);
    EXPECT_EQ(f.homeBuilds, 1);
    EXPECT_EQ(locale.count(), 2);
    // With the choice cleared the system language rules again: en-US gives "en", and the direction
    // turns back.
    runTask(f.desktop->choose(std::nullopt));
    EXPECT_EQ(app->localeName(), u"en"_s);
    EXPECT_EQ(app->ui().layoutDirection(), Qt::LeftToRight);
}

TEST(AppLocale, OnATelevisionTheTvChoiceRulesAndTheDesktopOneHasNoEffect) {
    AppFixture f;
    f.tvMode->answer = true;
    // Chosen before the start, so it is already stored when detection switches the app to the
    // television's choice.
    runTask(f.tv->choose(u"ja"_s));
    QorvApp *app = f.start();
    QSignalSpy detected(app, &QorvApp::tvDetected);
    ASSERT_TRUE(waitUntil([&] { return app->ui().tv(); }));
    EXPECT_EQ(app->localeName(), u"ja"_s);
    runTask(f.desktop->choose(u"de"_s));
    EXPECT_EQ(app->localeName(), u"ja"_s);
    runTask(f.tv->choose(u"fr"_s));
    EXPECT_EQ(app->localeName(), u"fr"_s);
}

TEST(AppLinks, ArgumentsAndForwardedLinksOfTheOwnSchemeReachTheListener) {
    AppLinkStream stream;
    // Fed before anyone listens: the link is kept until a listener comes and reaches it on a later
    // turn. Of the three arguments only the qorv one passes, so with the link delivered below the
    // count is 2.
    stream.feedArguments({u"--verbose"_s, u"qorv://import?url=https%3A%2F%2Fsub.example%2Fsub%2Fabc"_s,
                          u"https://elsewhere.example/"_s});
    QObject context;
    QList<QUrl> got;
    stream.listen(&context, [&](QUrl u) { got << u; });
    EXPECT_TRUE(got.isEmpty());  // on the next turn
    UiHarness::pump();
    stream.deliver(u"qorv://import?token=abcdefghijklmnopqrstu"_s);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].scheme(), u"qorv"_s);
    EXPECT_TRUE(got[1].toString().contains(u"token="_s));
}

TEST(AppLinks, OversizedAndUnparseableLinksArriveAsLinksWithoutAccess) {
    // Each is still a link the user opened: the listener hears of it (and tells the user it has
    // no access) instead of it vanishing.
    const QString token = u"abcdefghijklmnopqrstu"_s;
    const QStringList hostile = {
        u"qorv://import?token="_s + token + QString(70000, u'a'),
        u"qorv://import?token="_s + token + u"\r\nX-Other: 1"_s,
        u"qorv://import?token="_s + token + u"\n"_s,
        u"qorv://import with spaces?token="_s + token,
    };
    AppLinkStream stream;
    QObject context;
    QList<QUrl> got;
    stream.listen(&context, [&](QUrl u) { got << u; });
    for (const QString &link : hostile) stream.deliver(link);
    ASSERT_EQ(got.size(), hostile.size());
    for (const QUrl &u : got) {
        // Each arrives cut down to the bare scheme, so neither the token nor the text around it
        // reaches the listener.
        EXPECT_EQ(u, QUrl(u"qorv:"_s));
        EXPECT_FALSE(extractSubscription(u.toString(QUrl::FullyEncoded))) << "carries no access";
    }
}

TEST(KeyedSlot, TheSameKeyKeepsTheChildAndANewKeyBuildsAFreshOne) {
    UiHarness h;
    int builds = 0;
    KeyedSlot<int> slot([&](const int &key) {
        ++builds;
        auto *w = new QWidget;
        w->setObjectName(QString::number(key));
        return w;
    }, h.home);
    // setKey() tells whether the child was replaced: true for 1, false for 1 again, true for 2,
    // which makes two builds.
    EXPECT_TRUE(slot.setKey(1));
    QPointer<QWidget> first = slot.child();
    EXPECT_FALSE(slot.setKey(1));
    EXPECT_EQ(slot.child(), first);
    EXPECT_TRUE(slot.setKey(2));
    EXPECT_NE(slot.child(), first);
    UiHarness::pump();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(builds, 2);
}

TEST(UiContextLookup, ASubtreeOverridesOneValueAndInheritsTheRest) {
    UiHarness h;
    auto *box = new QWidget(h.home);
    auto *inner = new QWidget(box);
    // Placed on box, this context also serves inner below it. It sets only the text scale; the
    // palette still comes from the harness.
    auto *sub = new UiContext(box);
    sub->setTextScale(1.15);
    QSignalSpy palette(sub, &UiContext::paletteChanged);
    QSignalSpy scale(sub, &UiContext::textScaleChanged);
    EXPECT_DOUBLE_EQ(UiContext::of(inner).textScale(), 1.15);
    EXPECT_EQ(UiContext::of(inner).palette(), Palette::dark());
    // Both outer values change, but sub passes on only the one it inherits: one palette signal, no
    // scale signal, and its 1.15 hides the 2.0.
    h.ui->setTheme(buildTheme(Palette::light(), Brightness::light));
    h.ui->setTextScale(2.0);
    EXPECT_EQ(UiContext::of(inner).palette(), Palette::light());
    EXPECT_DOUBLE_EQ(UiContext::of(inner).textScale(), 1.15);
    EXPECT_EQ(palette.count(), 1);
    EXPECT_EQ(scale.count(), 0);
    EXPECT_EQ(UiContext::find(nullptr), nullptr);
}

}  // namespace
