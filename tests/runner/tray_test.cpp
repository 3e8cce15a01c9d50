/*
 * Runs the tray controller against a virtual clock, a fake tray host and a fake popup, so
 * blinking, click timing and menu choices are checked without a desktop or real waiting. The
 * fixture builds and starts a controller before each test body. A test then sets a state or raises
 * an event on the host, advances the clock and reads what the fakes recorded. The plain tests use
 * no controller: they call the functions that pick an icon id, build the tooltip and read a state
 * message.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "fake_tray.h"
#include "runner/tray_state.h"

using namespace qorv;
using namespace qorv::runner;
using namespace qorv::runner::fakes;
using namespace std::chrono_literals;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The controller is declared last, so it is destroyed first, while the clock, host and popup it
// was built with still exist.
struct TrayFixture : ::testing::Test {
    VirtualClock clock;
    FakeTrayHost host;
    FakePopup popup;
    bool darkTaskbar = false;
    std::unique_ptr<TrayController> tray;

    void make() {
        TrayController::Options options;
        // The theme is asked for through a callback, so a test can flip darkTaskbar after the
        // start and the next state change picks it up.
        options.darkTaskbar = [this] { return darkTaskbar; };
        options.doubleClickInterval = 500ms;
        tray = std::make_unique<TrayController>(host, popup, clock, options);
        tray->start();
    }
    void SetUp() override { make(); }

    // Builds a new state on each call: nothing carries over from the previous one, and the texts
    // go back to their defaults.
    void phase(const char *p, bool reducedMotion = false, bool hasSubscription = true) {
        TrayState s;
        s.phase = p;
        s.reducedMotion = reducedMotion;
        s.hasSubscription = hasSubscription;
        tray->setState(s);
    }
    // Needs at least one recorded icon, which start() supplies.
    int icon() const { return host.icons.back(); }
};

}  // namespace

TEST(TrayIcon, IdPerPhaseBlinkAndTaskbarTheme) {
    struct Row {
        const char *phase;
        bool blinkOn;
        int light;
    } rows[] = {
        {"idle", false, 201},        {"connected", false, 205},    {"connected", true, 205},
        {"error", true, 207},        {"connecting", false, 203},   {"connecting", true, 205},
        {"reconnecting", false, 203}, {"reconnecting", true, 205}, {"disconnecting", true, 201},
        {"", false, 201},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(trayIconId(r.phase, r.blinkOn, false), r.light) << r.phase;
        // The dark-taskbar id is the light one plus one: "error" gives 207 and 208.
        EXPECT_EQ(trayIconId(r.phase, r.blinkOn, true), r.light + 1) << r.phase;
    }
}

TEST(TrayToolTip, PrefixAndCutAt127UnitsWithoutSplittingAPair) {
    EXPECT_EQ(trayToolTip(QStringLiteral("QORV")), QStringLiteral("QORV \u2014 QORV"));
    const QString prefix = QStringLiteral("QORV \u2014 ");
    // The prefix is 7 units long, so 120 of the 200 letters fit.
    EXPECT_EQ(trayToolTip(QString(200, u'a')), prefix + QString(127 - prefix.size(), u'a'));
    // A pair straddling unit 127 is dropped whole: 126 units.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 7 prefix units and 119 letters make 126, so the face's two halves would be units 127 and
    // 128.
    const QString status = QString(127 - prefix.size() - 1, u'a') + face;
    EXPECT_EQ(trayToolTip(status).size(), 126);
    EXPECT_EQ(trayToolTip(status).back(), u'a');
}

TEST_F(TrayFixture, StartsIdleWithTheDefaultTextsThenAddsTheIcon) {
    EXPECT_EQ(icon(), 201);
    EXPECT_EQ(host.toolTip, QStringLiteral("QORV \u2014 QORV"));
    EXPECT_EQ(host.menu, (TrayMenuTexts{"QORV", "Open QORV", "Settings", "Quit QORV"}));
    EXPECT_TRUE(tray->trayAdded());
    EXPECT_FALSE(tray->blinkTimerActive());
}

TEST_F(TrayFixture, BlinksEvery400msOnlyWhileConnecting) {
    phase("connecting");
    EXPECT_EQ(icon(), 203);
    // One millisecond short of the period, so the glyph must not have changed yet.
    clock.advance(399ms);
    EXPECT_EQ(icon(), 203);
    clock.advance(1ms);
    EXPECT_EQ(icon(), 205);
    clock.advance(400ms);
    EXPECT_EQ(icon(), 203);
    const auto ticks = host.icons.size();
    clock.advance(4000ms);
    // 4000 ms hold ten periods of 400 ms, and each tick hands the host one icon.
    EXPECT_EQ(host.icons.size(), ticks + 10);

    phase("connected");
    EXPECT_FALSE(tray->blinkTimerActive());
    const auto still = host.icons.size();
    clock.advance(10s);
    EXPECT_EQ(host.icons.size(), still) << "nothing ticks while connected";

    phase("reconnecting");
    EXPECT_TRUE(tray->blinkTimerActive());
    phase("idle");
    // Counted on the clock itself, so a timer left running would show even if the controller
    // called it inactive.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(TrayFixture, ReducedMotionFreezesTheGlyphWhereTheBlinkLeftIt) {
    phase("connecting");
    clock.advance(400ms);
    ASSERT_TRUE(tray->blinkOn());
    // The blink is on at this point, so stopping the timer must keep 205 and not fall back to 203.
    phase("connecting", true);
    EXPECT_FALSE(tray->blinkTimerActive());
    EXPECT_EQ(icon(), 205);
    clock.advance(2s);
    EXPECT_EQ(icon(), 205);
}

TEST_F(TrayFixture, DarkTaskbarUsesTheWhiteGlyphs) {
    darkTaskbar = true;
    phase("error");
    EXPECT_EQ(icon(), 208);
}

TEST_F(TrayFixture, MenuItemsInOrder) {
    phase("idle", false, /*hasSubscription=*/false);
    host.events.menuChosen(TrayMenuItem::Toggle);
    // Without a subscription the popup is shown before the toggle; with one, the toggle runs
    // alone.
    EXPECT_EQ(popup.calls, (std::vector<std::string>{"show", "toggleConnection"}));

    popup.calls.clear();
    phase("idle", false, true);
    host.events.menuChosen(TrayMenuItem::Toggle);
    EXPECT_EQ(popup.calls, (std::vector<std::string>{"toggleConnection"}));

    popup.calls.clear();
    host.events.menuChosen(TrayMenuItem::Settings);
    host.events.menuChosen(TrayMenuItem::Quit);
    host.events.menuChosen(TrayMenuItem::Status);
    // Settings accounts for the first two calls and Quit for the last; choosing Status adds none.
    EXPECT_EQ(popup.calls, (std::vector<std::string>{"show", "openSettings", "quitApp"}));
}

TEST_F(TrayFixture, LeftClickTogglesButNotRightAfterTheClickItselfHidThePopup) {
    host.events.leftClick();
    EXPECT_TRUE(popup.visible);
    host.events.leftClick();
    EXPECT_FALSE(popup.visible);

    // Pressing the icon took the focus: the popup hid on deactivation before the button came up.
    tray->noteDeactivationHide();
    // 200 ms lies within the 500 ms double-click interval given in make(), so the click is
    // swallowed; 501 ms further down lies just outside it.
    clock.advance(200ms);
    host.events.leftClick();
    EXPECT_FALSE(popup.visible) << "the click meant hide";

    tray->noteDeactivationHide();
    clock.advance(501ms);
    host.events.leftClick();
    EXPECT_TRUE(popup.visible) << "a later click shows again";
}

TEST_F(TrayFixture, MenuOpenIsTrackedAndTaskbarRestartReAddsWithThePhase) {
    host.events.menuOpen(true);
    EXPECT_TRUE(tray->menuOpen());
    host.events.menuOpen(false);
    EXPECT_FALSE(tray->menuOpen());

    phase("connected");
    // Clearing the flag by hand plays the restarted taskbar that has lost its icons. No state is
    // sent again, so the controller has to re-add from what it holds.
    host.added = false;
    tray->onTaskbarCreated();
    EXPECT_TRUE(host.added);
    EXPECT_EQ(icon(), 205);
}

TEST_F(TrayFixture, NoTrayMeansNotAddedAndNotRemovedAtTheEnd) {
    host.available = false;
    host.adds = 0;
    // SetUp() has already started a controller with a tray available, so a second one is built
    // under the changed condition.
    make();
    EXPECT_FALSE(tray->trayAdded());
    phase("connecting");
    tray->stop();
    EXPECT_EQ(host.removes, 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ReadTrayState, TheSyncRules) {
    TrayState previous;
    // Differs from "idle", so the cases can tell a kept phase from a reset one. "disconnecting"
    // counts as unknown here, although trayIconId() accepts it.
    previous.phase = "connected";
    const std::string longText(801, 'x');
    const std::string fitText(800, 'y');

    struct Case {
        const char *name;
        EncodableValue arguments;
        std::string phase;
        QString status;
        QString toggle;
        bool subscription;
    } cases[] = {
        {"a known phase", EncodableMap{{"phase", "connecting"}, {"hasSubscription", true}, {"statusText", "Connecting…"}},
         "connecting", QStringLiteral("Connecting…"), QStringLiteral("Open QORV"), true},
        {"an unknown phase keeps the stored one, the rest is taken",
         EncodableMap{{"phase", "disconnecting"}, {"toggleLabel", "Disconnect"}}, "connected", "QORV", "Disconnect", false},
        {"a phase that is not text is idle", EncodableMap{{"phase", std::int32_t{2}}}, "idle", "QORV", "Open QORV", false},
        {"an absent phase is idle", EncodableMap{{"statusText", "x"}}, "idle", "x", "Open QORV", false},
        {"an 801-byte label takes the default", EncodableMap{{"toggleLabel", longText}}, "idle", "QORV", "Open QORV", false},
        {"an 800-byte label is taken", EncodableMap{{"toggleLabel", fitText}}, "idle", "QORV", QString::fromStdString(fitText), false},
        {"a flag that is not a bool is false", EncodableMap{{"hasSubscription", "true"}}, "idle", "QORV", "Open QORV", false},
        {"a list resets everything", EncodableValue(engine::EncodableList{EncodableValue("connecting")}), "idle", "QORV",
         "Open QORV", false},
        {"no argument resets everything", EncodableValue(), "idle", "QORV", "Open QORV", false},
    };
    for (const Case &c : cases) {
        const TrayState s = readTrayState(c.arguments, previous);
        EXPECT_EQ(s.phase, c.phase) << c.name;
        EXPECT_EQ(s.statusText, c.status) << c.name;
        EXPECT_EQ(s.toggleLabel, c.toggle) << c.name;
        EXPECT_EQ(s.hasSubscription, c.subscription) << c.name;
    }
    // The stray byte becomes U+FFFD and the letters around it stay. The literal is split because
    // "\xffb" would be read as one escape.
    const TrayState bad = readTrayState(EncodableMap{{"statusText", std::string("a\xff" "b")}}, previous);
    EXPECT_EQ(bad.statusText, QString::fromUtf8("a\xEF\xBF\xBD" "b"));
}
