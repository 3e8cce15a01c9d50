// The home page over the home controller and its fakes: which screen shows in each state, what
// the connection view shows, which control reaches which controller action, and that a
// statistics event updates the views in place.
#include <gtest/gtest.h>

#include <QTest>

#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/presentation.h"
#include "app/widgets/route_mark.h"
#include "app/widgets/traffic_panel.h"
#include "controller/controller_test_util.h"
#include "home_fixture.h"

using namespace qorv;
using namespace qorv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Looks the line up on every call, so the text comes from the widget that is in the page now and
// not from a pointer kept across a rebuild.
QString statusText(HomeFixture &f) { return f.find<ConnectionStatusLine>(u"status"_s)->props().text; }

TEST(HomeScreen, LoadingThenOnboardingWithoutALink) {
    HomeFixture f;
    // Set before build(), so the page's first load already meets the delay. The time is on the
    // harness clock: the page stays on "loading" until the test advances by the same 2500 ms.
    f.h.store->delayOn(u"subscription"_s, StoreOps::any, std::chrono::milliseconds(2500), 1);
    f.build();
    f.settle();
    EXPECT_EQ(f.page->screen(), u"loading"_s);
    auto *mark = f.find<RouteMark>(u"client-loading"_s);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->props().size, 72);
    EXPECT_EQ(mark->accessibleName(), u"QORV"_s);
    // Exactly the delay set above. The store then answers without a link, which leads to
    // enrollment and not to the connection view.
    f.advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(f.page->screen(), u"enrollment"_s);
    EXPECT_TRUE(f.find(u"desktop-enrollment"_s));
    for (const QString &key : {u"paste"_s, u"manual"_s, u"noAccess"_s, u"settings"_s}) EXPECT_TRUE(f.find(key)) << utf8(key);
    EXPECT_EQ(f.find<Label>(u"status"_s)->text(), u"Add connection"_s);
}

TEST(HomeScreen, OnboardingActionsReachTheController) {
    HomeFixture f;
    // The fake dialog's answer has to be in place before the click, since the whole path from
    // paste to import runs within click() and settle().
    f.h.dialogs->manualAnswer = ControllerHarness::link(3);
    f.start();
    // Paste with an empty clipboard asks for manual entry; the manual answer imports the link.
    f.h.clipboard->text = std::nullopt;
    f.find<QAbstractButton>(u"paste"_s)->click();
    f.settle();
    EXPECT_EQ(f.h.dialogs->manualCalls, 1);
    // link(3) gives an equal link for the same number, so comparing with a second call shows that
    // the typed answer arrived unchanged.
    EXPECT_EQ(f.page->controller()->storedLink(), ControllerHarness::link(3));
    EXPECT_EQ(f.page->screen(), u"connection"_s);
}

TEST(HomeScreen, ConnectionViewInEachPhase) {
    HomeFixture f;
    f.h.storeLink();
    f.start();
    ASSERT_EQ(f.page->screen(), u"connection"_s);
    // This pointer is used through every phase below, so the test also relies on phase changes
    // updating the switch in place instead of making a new one.
    auto *sw = f.find<ConnectionSwitch>(u"connect-toggle"_s);
    ASSERT_TRUE(sw);
    EXPECT_EQ(statusText(f), u"Not connected"_s);
    EXPECT_EQ(sw->props().accessibleLabel, u"Not connected. Connect"_s);
    EXPECT_TRUE(sw->props().ready);
    EXPECT_FALSE(f.find<DesktopSurface>(u"desktop-surface"_s)->props().expanded);

    // The switch toggles the controller: connecting, then the slow hint after 10 s as tooltip.
    ASSERT_TRUE(sw->activate());
    f.settle();
    EXPECT_EQ(f.page->controller()->currentPhase(), Phase::connecting);
    EXPECT_EQ(statusText(f), u"Connecting…"_s);
    EXPECT_EQ(sw->props().accessibleLabel, u"Connecting… Cancel"_s);
    EXPECT_TRUE(f.find(u"connection-notice-slot"_s)->toolTip().isEmpty());
    f.advance(10s);
    EXPECT_EQ(f.find(u"connection-notice-slot"_s)->toolTip(), u"Connecting is taking longer than usual…"_s);
    EXPECT_EQ(statusText(f), u"Connecting…"_s) << "the line keeps the status; the notice is the tooltip";

    // The reply is registered before the status event, so it is ready if the controller asks for
    // the running session on hearing "connected".
    f.h.core->reply("runningSession", runningFor(*f.h.core));
    f.h.core->emitStatus("connected");
    f.settle();
    EXPECT_EQ(statusText(f), u"Connected"_s);
    EXPECT_TRUE(f.find<DesktopSurface>(u"desktop-surface"_s)->props().expanded);
    auto *header = f.find<DesktopHeader>(u"desktop-header"_s);
    // The expected colour comes from the header's own context, so the check follows whichever
    // palette the page is using.
    EXPECT_EQ(header->props().dotColor, UiContext::of(header).palette().success);
    EXPECT_EQ(f.page->ambientTarget().inner,
              ambientColors(UiContext::of(header).palette(), Brightness::dark, Phase::connected, false).inner);

    // Disconnecting without a reconnect: the switch is disabled; its label names the state and what
    // the switch does once it can be pressed again.
    f.probe().phase() = Phase::disconnecting;
    // The probe writes straight into the controller's state, with no event from the core.
    // _repaint() is what makes the page take up the new value, so each probe write is followed by
    // it.
    f.probe()._repaint();
    f.settle();
    EXPECT_FALSE(sw->props().toggle);
    EXPECT_EQ(sw->props().accessibleLabel, u"Disconnecting… Disconnect"_s);
    // Reconnecting: "Restoring…", and the switch's action is "Disconnect".
    f.probe().phase() = Phase::connecting;
    // The flag alone changes the wording: connecting without it reads "Connecting…" with "Cancel",
    // with it "Restoring…" with "Disconnect".
    f.probe().reconnecting() = true;
    f.probe()._repaint();
    f.settle();
    EXPECT_EQ(statusText(f), u"Restoring…"_s);
    EXPECT_EQ(sw->props().accessibleLabel, u"Restoring… Disconnect"_s);
    EXPECT_TRUE(sw->props().toggle);
}

// One page per language takes all the errors in turn, so each message must replace the one before
// it. The phase stays idle; the error alone turns the status, the colours and the switch label.
TEST(HomeScreen, EachErrorIsShownInTheLanguageOfTheView) {
    const MessageKey keys[] = {MessageKey::errorCore, MessageKey::errorConnectTimeout, MessageKey::errorNetwork,
                               MessageKey::errorNotProfile, MessageKey::errorRevoked, MessageKey::errorStatus,
                               MessageKey::permissionDenied};
    for (const QString &lang : {u"en"_s, u"de"_s, u"ar"_s, u"ja"_s}) {
        HomeFixture f(lang);
        f.h.storeLink();
        f.start();
        const L10n &l10n = UiContext::of(f.page).l10n();
        for (MessageKey key : keys) {
            SCOPED_TRACE(utf8(lang) + " " + name(key));
            // Only errorStatus carries a number, here 503; the other keys are given none.
            const ControllerMessage message{key, key == MessageKey::errorStatus ? std::optional<qint64>(503) : std::nullopt};
            f.probe().errorMessage() = message;
            f.probe()._repaint();
            f.settle();
            // A Qt tooltip may be read as rich text, so the page escapes the message: an "&" in it
            // arrives as "&amp;". The expected text must be escaped in the same way.
            EXPECT_EQ(f.find(u"connection-notice-slot"_s)->toolTip(), messageText(l10n, message).toHtmlEscaped());
            EXPECT_EQ(statusText(f), l10n.statusError());
            auto *line = f.find<ConnectionStatusLine>(u"status"_s);
            EXPECT_EQ(line->props().style.color, UiContext::of(line).palette().danger);
            EXPECT_EQ(f.find<ConnectionSwitch>(u"connect-toggle"_s)->props().accessibleLabel,
                      l10n.switchLabel(l10n.statusError(), l10n.retry()));
            EXPECT_EQ(f.find<DesktopHeader>(u"desktop-header"_s)->props().dotColor, UiContext::of(line).palette().danger);
        }
        // A language change re-renders the error that is showing.
        f.setLanguage(u"ru"_s);
        f.pump();
        // The error still showing is the last key of the list, permissionDenied. The controller
        // holds it as a key and not as finished text, which is why it can be rendered again. The
        // strings are fetched anew here because l10n above was taken before the change.
        EXPECT_EQ(f.find(u"connection-notice-slot"_s)->toolTip(),
                  messageText(UiContext::of(f.page).l10n(), *f.page->controller()->currentError()).toHtmlEscaped());
    }
}

TEST(HomeScreen, StatisticsUpdateTheSameWidgets) {
    HomeFixture f;
    f.h.storeLink();
    f.start();
    f.connect();
    // Taken after connect(), so widgets that come with the connected state are already in the list
    // and only statistics and clock ticks lie between the two snapshots.
    const QList<QWidget *> before = f.page->findChildren<QWidget *>();
    auto *panel = f.find<SpeedPanel>(u"traffic-panel"_s);
    ASSERT_TRUE(panel);
    for (int i = 0; i < 3; ++i) {
        // Three readings that grow: up 2048, 4096, 6144 and down 65536, 131072, 196608. Different
        // values make a stale panel show up in the checks.
        f.h.core->emitStats(engine::EncodableMap{{"traffic", true}, {"up", 2048 * (i + 1)}, {"down", 65536 * (i + 1)}});
        f.settle();
        f.advance(1s);
    }
    EXPECT_TRUE(panel->props().traffic);
    // The panel shows the latest reading, 196608, and not the sum of the three, 393216.
    EXPECT_EQ(panel->props().stats.down, 65536 * 3);
    EXPECT_EQ(panel->props().sampleCount, f.page->controller()->currentSampleCount());
    EXPECT_EQ(panel->props().downloadHistory, f.page->controller()->currentSpeedHistory().down);
    // Compares the pointers and their order, so a widget replaced by an equal one fails too.
    EXPECT_EQ(f.page->findChildren<QWidget *>(), before) << "no widget made or destroyed by statistics or the clock";
}

TEST(HomeScreen, ANewLinkGivesTheStatefulViewsFreshKeys) {
    HomeFixture f;
    f.h.storeLink();
    f.start();
    f.connect();
    auto *sw = f.find<ConnectionSwitch>(u"connect-toggle"_s);
    const HomeViewKeys keys = f.page->controller()->currentViewKeys();
    // A link is already stored, so the import asks whether to replace it. The answer must be set
    // before importLink().
    f.h.dialogs->replaceAnswer = true;
    f.page->controller()->importLink(ControllerHarness::link(7));
    f.settle();
    // If the import had been refused, the key checks below would say nothing about a new link, so
    // the test stops here.
    ASSERT_EQ(f.page->controller()->storedLink(), ControllerHarness::link(7));
    const HomeViewKeys renewed = f.page->controller()->currentViewKeys();
    EXPECT_NE(renewed.mark, keys.mark);
    EXPECT_NE(renewed.connectionSwitch, keys.connectionSwitch);
    EXPECT_NE(renewed.trafficPanel, keys.trafficPanel);
    EXPECT_NE(renewed.statusLine, keys.statusLine);
    auto *fresh = f.find<ConnectionSwitch>(u"connect-toggle"_s);
    // The old switch may be gone by now: sw serves only as an address to compare and must not be
    // dereferenced after the import.
    EXPECT_NE(fresh, sw);
    // Ties the widget to the controller: the key it was built with is stored on it as a property,
    // and it must be the renewed one.
    EXPECT_EQ(fresh->property("viewKey").toULongLong(), renewed.connectionSwitch);
}

TEST(HomeScreen, SettingsAndDetailsButtonsCallTheirOpeners) {
    HomeFixture f;
    int details = 0;
    // The openers are part of the props the page is built from, so they are set before start().
    f.props.openDetails = [&](HomeController &) { ++details; };
    f.h.storeLink();
    f.start();
    f.find<QAbstractButton>(u"settings"_s)->click();
    f.settle();
    EXPECT_EQ(f.h.dialogs->settingsCalls, 1);
    f.find<QAbstractButton>(u"details-toggle"_s)->click();
    // No settle() is needed: click() emits its signal at once, and the opener runs before it
    // returns.
    EXPECT_EQ(details, 1);
}

// The keyboard's user presses Return on the switch again and again: the switch keeps the focus
// while it waits for the tunnel (disabled for a moment) and after, never handing it to Details.
TEST(HomeScreen, TheSwitchKeepsTheFocusThroughConnectAndDisconnect) {
    HomeFixture f;
    f.h.storeLink();
    f.start();
    auto *sw = f.find<ConnectionSwitch>(u"connect-toggle"_s);
    ASSERT_TRUE(sw);
    sw->setFocus(Qt::TabFocusReason);
    f.pump();
    ASSERT_TRUE(sw->hasFocus());
    f.connect();
    EXPECT_TRUE(sw->hasFocus()) << "after connecting";
    f.probe().phase() = Phase::disconnecting;
    f.probe()._repaint();
    f.settle();
    // Left to itself, Qt moves the focus on when the focused widget is disabled. This precondition
    // makes the next check meaningful: the switch really is disabled while it holds the focus.
    ASSERT_FALSE(sw->isEnabled()) << "the switch waits for the tunnel";
    EXPECT_EQ(QApplication::focusWidget(), sw) << "disabled for a moment, it keeps the focus";
    // Ends the phase forced through the probe by way of a real core event, so the switch becomes
    // usable again along the normal path.
    f.h.core->emitStatus("disconnected");
    f.settle();
    f.advance(1s);
    ASSERT_TRUE(sw->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), sw) << "and has it when it can be pressed again";
    // Guards the other side: keeping the focus must not turn into trapping it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    f.pump();
    EXPECT_NE(QApplication::focusWidget(), sw) << "Tab still moves on";
}

TEST(HomeScreen, APanelMutesTheAnimationsAndDeactivatesTheSurface) {
    HomeFixture f;
    // The fake dialogs only record that settings were asked for. This test needs a real panel over
    // the page, so they are not kept.
    f.keepFakeDialogs = false;
    f.h.storeLink();
    f.start();
    EXPECT_TRUE(UiContext::of(f.find(u"connect-toggle"_s)).foreground());
    f.page->controller()->openSettings();
    f.settle();
    ASSERT_TRUE(f.page->controller()->isPanelOpen());
    EXPECT_FALSE(UiContext::of(f.find(u"connect-toggle"_s)).foreground());
    EXPECT_FALSE(f.find<DesktopSurface>(u"desktop-surface"_s)->props().active);
    // Closing the panel through the navigator, and not through the controller, must still bring
    // the page back to the foreground.
    Navigator::of(f.page)->popToFirst();
    f.settle();
    EXPECT_TRUE(UiContext::of(f.find(u"connect-toggle"_s)).foreground());
    EXPECT_TRUE(f.find<DesktopSurface>(u"desktop-surface"_s)->props().active);
}

TEST(HomeScreen, TheUpdateGateReplacesEveryScreenAndStillOpensTheSettings) {
    // Run with and without a link, because the gate has to cover both the connection view and
    // enrollment, and dismissing it has to lead back to the right one.
    for (const bool withLink : {false, true}) {
        SCOPED_TRACE(withLink);
        HomeFixture f;
        MandatoryUpdate gate(f.h.clock);
        f.props.updateWatch = gate.app.get();
        int built = 0;
        f.props.updateGate = [&](const UpdateGateContext &context, QWidget *parent) -> QWidget * {
            ++built;
            EXPECT_EQ(&context.watch, gate.watch.get());
            auto *button = new TextButton({.label = u"settings"_s}, parent);
            button->setObjectName(u"gate-settings"_s);
            // connect() keeps its own copy of the opener, so it stays valid after the context
            // reference is gone. With the button as receiver, the connection ends when the button
            // does.
            QObject::connect(button, &QAbstractButton::clicked, button, context.openSettings);
            return button;
        };
        if (withLink) f.h.storeLink();
        f.start();
        // The update source alone changes nothing; the gate appears only after checkNow() has
        // found the update.
        EXPECT_NE(f.page->screen(), u"update-gate"_s);
        gate.watch->checkNow();
        f.settle();
        ASSERT_TRUE(gate.watch->view().showGate);
        EXPECT_EQ(f.page->screen(), u"update-gate"_s);
        EXPECT_FALSE(f.find(u"connect-toggle"_s));
        EXPECT_FALSE(f.find(u"desktop-enrollment"_s));
        // Built once, although the page settles several times: repaints must reuse the gate
        // widget.
        EXPECT_EQ(built, 1);
        f.find<QAbstractButton>(u"gate-settings"_s)->click();
        f.settle();
        EXPECT_EQ(f.h.dialogs->settingsCalls, 1);
        gate.watch->dismissGate();
        f.settle();
        EXPECT_EQ(f.page->screen(), withLink ? u"connection"_s : u"enrollment"_s);
    }
}

TEST(HomeScreen, ThePlainGateOffersTheInstallAndNoDismissForASecurityUpdate) {
    HomeFixture f;
    MandatoryUpdate gate(f.h.clock, true);
    // No updateGate builder is set here, so the page falls back to its own plain gate.
    f.props.updateWatch = gate.app.get();
    f.start();
    gate.watch->checkNow();
    f.settle();
    ASSERT_EQ(f.page->screen(), u"update-gate"_s);
    EXPECT_TRUE(f.find(u"update-install"_s));
    EXPECT_FALSE(f.find(u"update-dismiss"_s));
    EXPECT_TRUE(f.find<DesktopHeader>(u"desktop-header"_s)->badgeShown()) << "an offer badges the settings button";
}

// Calls the value functions directly, without a page, so a wrong word in the table is told apart
// from a widget that failed to update.
TEST(HomeScreenValues, StatusTableNoticeSlotAndSessionSummary) {
    auto l10n = l10nDelegate().load(u"en"_s);
    struct Case {
        Phase phase;
        bool error, reconnecting;
        const char16_t *status, *action, *key;
        bool pending;
    } cases[] = {
        {Phase::idle, false, false, u"Not connected", u"Connect", u"idle", false},
        {Phase::idle, true, false, u"No connection", u"Try again", u"error", false},
        {Phase::connecting, false, false, u"Connecting…", u"Cancel", u"connecting", true},
        {Phase::connecting, false, true, u"Restoring…", u"Disconnect", u"reconnecting", true},
        {Phase::connected, false, false, u"Connected", u"Disconnect", u"connected", false},
        {Phase::disconnecting, false, false, u"Disconnecting…", u"Disconnect", u"disconnecting", false},
        {Phase::disconnecting, false, true, u"Restoring…", u"Disconnect", u"reconnecting", true},
    };
    for (const Case &c : cases) {
        // The error text "x" only has to be present: it selects the error row and is never shown.
        // The last argument, the slow flag, stays false here and is tried below.
        const HomeStatus s = homeStatus(*l10n, c.phase, c.error ? std::optional(u"x"_s) : std::nullopt, c.reconnecting, false);
        SCOPED_TRACE(utf8(QString::fromUtf16(c.key)));
        EXPECT_EQ(s.statusText, QString::fromUtf16(c.status));
        EXPECT_EQ(s.actionText, QString::fromUtf16(c.action));
        EXPECT_EQ(s.stateKey, QString::fromUtf16(c.key));
        EXPECT_EQ(s.pending, c.pending);
    }
    // The slow flag yields the notice while connecting; the next line keeps the flag set and adds
    // an error.
    EXPECT_EQ(homeStatus(*l10n, Phase::connecting, std::nullopt, false, true).notice, l10n->connectSlow());
    EXPECT_EQ(homeStatus(*l10n, Phase::idle, u"boom"_s, false, true).notice, u"boom"_s) << "the error wins";
    // The height does not follow the scale in proportion: from 0.8 to 1.5 it grows from 44 to 54,
    // where plain scaling would give 82.5.
    EXPECT_EQ(noticeSlotHeight(0.8), 44);
    EXPECT_EQ(noticeSlotHeight(1.5), 54);

}

}  // namespace
