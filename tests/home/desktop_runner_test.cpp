// The home page over the real desktop bridge, with the runner's own handler of the desktop
// channel on the other end: what reaches the tray, which surface sizes the popup, and what the
// last placement decides.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "app/ui/navigator.h"
#include "controller/controller_test_util.h"
#include "engine/frame_scheduler.h"
#include "engine/method_channel.h"
#include "engine/view_host.h"
#include "home_fixture.h"
#include "runner/desktop_channel.h"
#include "runner/placement.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// The runner's window and tray as far as the desktop channel reaches them.
class RecordingHost final : public runner::DesktopHost {
public:
    double scale() const override { return 1.0; }
    runner::PhysRect workArea() const override { return area; }
    std::optional<runner::PhysRect> trayIconRect() const override { return runner::PhysRect{1500, 1048, 1524, 1072}; }
    void placeNearTray(int height) override { heights.push_back(height); }
    const runner::TrayState &trayState() const override { return tray; }
    void applyTrayState(runner::TrayState state) override { tray = std::move(state); }
    void quitSoon() override {}

    runner::PhysRect area{0, 0, 1920, 1040};
    std::vector<int> heights;
    runner::TrayState tray;
};

// The runner's end of the channel over the real transport; every bridge of the app (the
// controller's and the surfaces') talks to it, and post-frame work waits for pumped frames.
struct RecordingRunner {
    engine::MessageTransport transport;
    RecordingHost host;
    engine::MethodChannel channel{transport.nativeMessenger(), runner::kDesktopChannel};
    std::vector<engine::EncodableValue> trayMaps;
    engine::ViewHost view;
    engine::FrameScheduler frames{&view, engine::FrameScheduler::Mode::Manual};

    RecordingRunner() {
        channel.setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
            if (call.method == "syncTrayState") trayMaps.push_back(call.arguments);
            runner::handleDesktopCall(host, call, std::move(result));
        });
        DesktopWindowBridge::setDefaultMessenger(transport.appMessenger());
        DesktopWindowBridge::setFrameScheduler(&frames);
        installDesktopPageSurfaces();
        view.setRootView(new QWidget);
    }
    ~RecordingRunner() {
        DesktopWindowBridge::setFrameScheduler(nullptr);
        DesktopWindowBridge::setDefaultMessenger({});
    }
    void use(HomeFixture &f) {
        f.adjust = [this](HomeControllerDeps &deps) {
            deps.bridge = std::make_shared<DesktopWindowBridge>(transport.appMessenger());
        };
    }
    // A frame, then what it queued (replies, the send) delivered.
    void frame(HomeFixture &f) {
        frames.pumpFrame();
        f.settle();
    }
    void placementChanged(HomeFixture &f) {
        auto send = channel.invokeMethod("placementChanged", engine::EncodableValue());
        runTask(std::move(send));
        f.settle();
    }
    QString text(std::size_t i, const char *key) const {
        const auto *v = trayMaps.at(i).member(key);
        const auto *s = v ? v->getIf<std::string>() : nullptr;
        return s ? QString::fromStdString(*s) : QString();
    }
    bool flag(std::size_t i, const char *key) const {
        const auto *v = trayMaps.at(i).member(key);
        const auto *b = v ? v->getIf<bool>() : nullptr;
        return b && *b;
    }
};

}  // namespace

TEST(HomeDesktopRunner, TheTrayFollowsConnectErrorAndLanguageOncePerFrame) {
    RecordingRunner r;
    HomeFixture f;
    r.use(f);
    f.h.storeLink();
    f.start();
    EXPECT_TRUE(r.trayMaps.empty()) << "nothing goes out before the first frame";
    r.frame(f);
    ASSERT_EQ(r.trayMaps.size(), 1u);
    EXPECT_EQ(r.host.tray.phase, "idle");
    EXPECT_TRUE(r.host.tray.hasSubscription);
    EXPECT_EQ(r.host.tray.statusText, u"Not connected"_s);
    EXPECT_EQ(r.host.tray.toggleLabel, u"Connect"_s);
    EXPECT_EQ(r.host.tray.settingsLabel, u"Settings"_s);
    EXPECT_EQ(r.host.tray.quitLabel, u"Quit QORV"_s);
    EXPECT_TRUE(r.host.tray.dark) << "the fixture's theme is dark";
    EXPECT_TRUE(r.host.tray.reducedMotion);
    EXPECT_EQ(r.text(0, "appearance"), u"system"_s);
    EXPECT_FALSE(r.flag(0, "rtl"));
    EXPECT_EQ(runner::trayToolTip(r.host.tray.statusText), u"QORV — Not connected"_s);

    // Frames without a change send nothing.
    r.frame(f);
    r.frame(f);
    EXPECT_EQ(r.trayMaps.size(), 1u);

    // Connecting and connected within one frame: one map, the newest.
    f.connect();
    EXPECT_EQ(r.trayMaps.size(), 1u) << "sent only after a frame";
    r.frame(f);
    ASSERT_EQ(r.trayMaps.size(), 2u);
    EXPECT_EQ(r.host.tray.phase, "connected");
    EXPECT_EQ(r.host.tray.toggleLabel, u"Disconnect"_s);
    EXPECT_EQ(runner::trayIconId(r.host.tray.phase, false, false), 205);

    // An error: the error icon and "No connection".
    f.probe().errorMessage() = ControllerMessage{MessageKey::errorNetwork, std::nullopt};
    f.probe()._repaint();
    f.settle();
    r.frame(f);
    ASSERT_EQ(r.trayMaps.size(), 3u);
    EXPECT_EQ(r.host.tray.phase, "error");
    EXPECT_EQ(r.host.tray.statusText, u"No connection"_s);
    EXPECT_EQ(runner::trayIconId(r.host.tray.phase, false, false), 207);

    // A language change alone re-sends every text in the new language, with its direction.
    for (const QString &language : {u"de"_s, u"ar"_s}) {
        SCOPED_TRACE(utf8(language));
        f.setLanguage(language);
        f.pump();
        r.frame(f);
        const L10n &l10n = UiContext::of(f.page).l10n();
        EXPECT_EQ(r.host.tray.statusText, l10n.statusError());
        EXPECT_EQ(r.host.tray.toggleLabel, l10n.disconnect());
        EXPECT_EQ(r.host.tray.settingsLabel, l10n.settings());
        EXPECT_EQ(r.host.tray.quitLabel, l10n.desktopQuit());
        EXPECT_EQ(r.flag(r.trayMaps.size() - 1, "rtl"), language == u"ar"_s);
    }
    EXPECT_EQ(r.trayMaps.size(), 5u);
    EXPECT_NE(r.host.tray.settingsLabel, u"Settings"_s);

    // The look: light theme and motion back on.
    f.ui->setTheme(buildTheme(Palette::forBrightness(Brightness::light), Brightness::light));
    f.ui->setReduceMotion(false);
    f.pump();
    r.frame(f);
    EXPECT_EQ(r.trayMaps.size(), 6u);
    EXPECT_FALSE(r.host.tray.dark);
    EXPECT_FALSE(r.host.tray.reducedMotion);
}

TEST(HomeDesktopRunner, TheRequestsBoxIsMoreThanHalfOfTheLastPlacementsWorkArea) {
    RecordingRunner r;
    HomeFixture f;
    r.use(f);
    f.h.storeLink();
    f.start();
    r.frame(f);
    ASSERT_FALSE(r.host.heights.empty()) << "the home surface was placed and sized";
    // 55 % of the placement's height: the work area less the runner's gap.
    const auto share = [](int workAreaHeight) { return int((workAreaHeight - runner::kPlacementHeightGap) * 0.55); };
    EXPECT_EQ(f.page->requestsBoxHeight(), share(1040));

    // The runner moves the popup to a smaller screen and says so.
    r.host.area = {0, 0, 1280, 700};
    r.placementChanged(f);
    r.frame(f);
    EXPECT_EQ(f.page->requestsBoxHeight(), share(700));
}

TEST(HomeDesktopRunner, BehindTheRemoveDialogThePopupTakesTheHomePagesHeight) {
    RecordingRunner r;
    HomeFixture f;
    f.keepFakeDialogs = false;
    r.use(f);
    f.h.storeLink();
    f.start();
    r.frame(f);
    ASSERT_FALSE(r.host.heights.empty());
    const int home = r.host.heights.back();

    f.page->controller()->openSettings();
    f.settle();
    r.frame(f);
    auto *nav = Navigator::of(f.page);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_FALSE(f.find<DesktopSurface>(u"desktop-surface"_s)->props().active) << "the settings cover the page";
    const int sheet = r.host.heights.back();
    ASSERT_NE(sheet, home) << "the sheet sizes the popup to its own height";

    auto *forget = nav->current()->findChild<QAbstractButton *>(u"settings-forget"_s);
    ASSERT_TRUE(forget);
    forget->click();
    f.settle();
    r.frame(f);
    ASSERT_TRUE(nav->current());
    EXPECT_EQ(nav->current()->objectName(), u"confirmRemove"_s);
    EXPECT_TRUE(f.page->controller()->isPanelOpen());
    auto *surface = f.find<DesktopSurface>(u"desktop-surface"_s);
    EXPECT_TRUE(surface->props().active) << "the page shows behind the dialog";
    EXPECT_EQ(r.host.heights.back(), home) << "the popup follows the page the user sees";

    // Cancel: the page keeps sizing the popup.
    nav->current()->findChild<QAbstractButton *>(u"confirmCancel"_s)->click();
    f.settle();
    r.frame(f);
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(r.host.heights.back(), home);
}
