// The connection switch: knob position per phase, ring or disc, keyboard and pointer handling,
// the outline, instant resize, reduced motion and its one accessible node.
#include "app/widgets/connection_switch.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "app/l10n/lookup.h"
#include "tests/widgets/view_fixture.h"

namespace qorv {
namespace {

using testing::near;

// Exercises the connection switch through its props, its input events, its drawn pixels and its
// accessible node, and separately the label joined from a status and an action. Switch tests build
// a state with props(), apply it with setProps(), and usually advance the clock until the knob
// rests before they measure. The action passed in raises toggles, which is not reset within a
// test, so expected counts are running totals. The label tests need no widget, only a catalogue.
class SwitchTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        sw = new ConnectionSwitch(root());
        sw->setProps(props(Phase::idle));
        // The props carry the geometry, so they are set before the size hint is read.
        sw->resize(sw->sizeHint());
        sw->move(20, 20);
        sw->show();
    }
    ConnectionSwitch::Props props(Phase phase, bool withAction = true, double size = 112) {
        ConnectionSwitch::Props p;
        p.geometry = {size};
        p.phase = phase;
        // Idle and ready normally go together; the error picture at the end switches ready off
        // while staying idle.
        p.ready = phase == Phase::idle;
        p.accessibleLabel = QStringLiteral("Not connected. Connect");
        // Leaving toggle empty is how a test asks for a switch that cannot be operated.
        if (withAction) p.toggle = [this] { ++toggles; };
        return p;
    }
    // Measured from the track's left edge, so the result can be compared with inset() and travel()
    // wherever the track lies in the widget.
    double knobLeft() const { return sw->knobRect().left() - sw->trackRect().left(); }

    ConnectionSwitch *sw = nullptr;
    int toggles = 0;
};

TEST(SwitchLabel, StatusAndActionReadAsTwoSentencesWithoutADoubledStop) {
    const struct {
        const char16_t *status, *action, *label;
    } cases[] = {
        {u"Not connected", u"Connect", u"Not connected. Connect"},
        {u"Connecting…", u"Cancel", u"Connecting… Cancel"},
        {u"Could not connect. Try again.", u"Try again", u"Could not connect. Try again. Try again"},
        {u"Is it on?", u"Connect", u"Is it on? Connect"},
        {u"接続しています…", u"キャンセル", u"接続しています… キャンセル"},
        {u"未接続。", u"接続", u"未接続。 接続"},
        {u"متصل نیست؟", u"اتصال", u"متصل نیست؟ اتصال"},
        {u"کنیکٹ نہیں ہوا۔", u"کنیکٹ", u"کنیکٹ نہیں ہوا۔ کنیکٹ"},
        {u"कनेक्ट नहीं है।", u"कनेक्ट", u"कनेक्ट नहीं है। कनेक्ट"},
        {u"", u"Connect", u"Connect"},
    };
    const auto en = lookupL10n(QStringLiteral("en"));
    // English joins with ". ", giving "Not connected" + ". " + "Connect". A status that already
    // ends in a stop, question mark or ellipsis of any listed script gets just the space. An empty
    // status leaves the action alone, without a leading joiner.
    for (const auto &c : cases)
        EXPECT_EQ(switchAccessibleLabel(*en, QString::fromUtf16(c.status), QString::fromUtf16(c.action)),
                  QString::fromUtf16(c.label));
}

TEST(SwitchLabel, StateAndActionJoinWithTheLanguagesOwnPunctuation) {
    const struct {
        const char *code;
        const char16_t *label;
    } cases[] = {
        {"en", u"Not connected. Connect"},
        {"ja", u"未接続。接続"},
        {"zh", u"未连接。连接"},
        {"hi", u"कनेक्ट नहीं है। कनेक्ट करें"},
        {"ur", u"کنیکٹ نہیں ہے۔ کنیکٹ کریں"},
        {"ar", u"غير متصل، اتصال"},
    };
    // Status and action come from the catalogue itself, so rewording a translation means changing
    // the expected label too. Japanese and Chinese join without a space, and Arabic uses its comma
    // instead of a full stop.
    for (const auto &c : cases) {
        const auto l10n = lookupL10n(QString::fromLatin1(c.code));
        EXPECT_EQ(switchAccessibleLabel(*l10n, l10n->statusIdle(), l10n->connect()), QString::fromUtf16(c.label))
            << c.code;
    }
}

// A state that ends its own sentence ("Connecting…") is followed by the language's joiner without
// its stop: a space, or nothing in a script written without spaces.
TEST(SwitchLabel, AStateThatEndsItsSentenceTakesTheJoinerWithoutItsStop) {
    const struct {
        const char *code;
        const char16_t *connecting, *disconnecting;
    } cases[] = {
        {"en", u"Connecting… Cancel", u"Disconnecting… Disconnect"},
        {"ja", u"接続中…キャンセル", u"切断中…切断"},
        {"zh", u"正在连接…取消", u"正在断开…断开连接"},
        {"ar", u"جارٍ الاتصال… إلغاء", u"جارٍ قطع الاتصال… قطع الاتصال"},
        {"hi", u"कनेक्ट हो रहा है… रद्द करें", u"डिस्कनेक्ट हो रहा है… डिस्कनेक्ट करें"},
    };
    // Arabic's joiner "، " loses its comma and leaves a space; the Chinese "。" leaves nothing, so
    // the action follows the ellipsis directly.
    for (const auto &c : cases) {
        const auto l10n = lookupL10n(QString::fromLatin1(c.code));
        EXPECT_EQ(switchAccessibleLabel(*l10n, l10n->statusConnecting(), l10n->cancel()),
                  QString::fromUtf16(c.connecting))
            << c.code;
        EXPECT_EQ(switchAccessibleLabel(*l10n, l10n->statusDisconnecting(), l10n->disconnect()),
                  QString::fromUtf16(c.disconnecting))
            << c.code;
    }
}

TEST_F(SwitchTest, KnobSitsAtTheFarEndWhileConnectingOrConnected) {
    // Must match the default size in props(), or the expected positions belong to another switch.
    // The knob rests at inset() on the near end and at inset() + travel() on the far end.
    const ConnectionControlGeometry g{112};
    EXPECT_NEAR(knobLeft(), g.inset(), 1e-9);
    sw->setProps(props(Phase::connecting));
    advance(160);
    // At 160 ms the knob must be strictly between both ends, which shows that it slides; by 360 ms
    // in all it has arrived.
    EXPECT_GT(knobLeft(), g.inset());
    EXPECT_LT(knobLeft(), g.inset() + g.travel());
    advance(200);
    EXPECT_NEAR(knobLeft(), g.inset() + g.travel(), 1e-9);
    sw->setProps(props(Phase::connected));
    advance(400);
    // Going from connecting to connected must not move the knob, as both phases rest at the far
    // end.
    EXPECT_NEAR(knobLeft(), g.inset() + g.travel(), 1e-9);
    sw->setProps(props(Phase::disconnecting, false));
    advance(400);
    EXPECT_NEAR(knobLeft(), g.inset(), 1e-9);
}

TEST_F(SwitchTest, KnobTravelsLeftToRightInRightToLeftLayouts) {
    setLanguage("ar");
    sw->setProps(props(Phase::connected));
    advance(400);
    const ConnectionControlGeometry g{112};
    // The expected value is the same as in English: the position is still counted from the left
    // and not mirrored.
    EXPECT_NEAR(knobLeft(), g.inset() + g.travel(), 1e-9);
}

TEST_F(SwitchTest, ReadyKnobIsARingOtherwiseADisc) {
    const auto centre = [&] {
        const QPointF c = sw->knobRect().center();
        // Each call draws the switch again and samples the knob's present centre, so the phase
        // must have settled before it is used.
        return picture(sw).pixelColor(c.toPoint());
    };
    const SwitchColors ready = switchColors(SwitchTone::ready, false, true, ui().palette().success);
    EXPECT_TRUE(near(centre(), ready.track)) << centre().name().toStdString();  // the hole shows the track
    sw->setProps(props(Phase::connecting));
    advance(400);
    const SwitchColors other = switchColors(SwitchTone::other, false, true, ui().palette().success);
    EXPECT_TRUE(near(centre(), other.knob)) << centre().name().toStdString();
    // The track turns green only once connected.
    const QPoint trackProbe = (sw->trackRect().topLeft() + QPointF(sw->trackRect().height() / 2, 2)).toPoint();
    // The probe lies near the track's left end, 2 px below its top edge. The knob is at the other
    // end in both phases checked, so the probe sees the bare track.
    EXPECT_TRUE(near(picture(sw).pixelColor(trackProbe), other.track));
    sw->setProps(props(Phase::connected));
    advance(400);
    const SwitchColors connected = switchColors(SwitchTone::connected, false, true, ui().palette().success);
    EXPECT_TRUE(near(picture(sw).pixelColor(trackProbe), connected.track));
    EXPECT_TRUE(near(centre(), connected.knob));
}

TEST_F(SwitchTest, KeysToggleOnceWithOutlineAndRepeatsAreIgnored) {
    // Focus is given with the Tab reason, as keyboard use would, before the outline is expected.
    sw->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sw, Qt::Key_Return);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(sw->highlighted());
    // The outline in the accent colour just outside the box.
    const QRectF box = sw->boxRect();
    const QPoint outline(static_cast<int>(box.center().x()), static_cast<int>(box.top() - 3));
    // The probe is 3 px above the box, so an outline drawn inside the box would not satisfy it.
    // The tolerance is wide because a thin line may be blended at its edges.
    EXPECT_TRUE(near(picture(sw).pixelColor(outline), ui().palette().accent, 60));

    QTest::keyClick(sw, Qt::Key_Enter);  // numeric keypad Enter
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_EQ(toggles, 3);

    // A held Space: one press, then repeats.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    QCoreApplication::sendEvent(sw, &press);
    for (int i = 0; i < 5; ++i) {
        // The final true marks the event as an auto-repeat, which is the only difference from the
        // first press.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QCoreApplication::sendEvent(sw, &repeat);
    }
    // Six key presses arrived, but only the one that was not a repeat counts: 3 + 1 = 4.
    EXPECT_EQ(toggles, 4);

    // A pointer press clears the highlight; the tap toggles.
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    // A click is a press and a release, yet it may add only one.
    EXPECT_EQ(toggles, 5);
    EXPECT_FALSE(sw->highlighted());
}

TEST_F(SwitchTest, WithoutAnActionNothingHappensAndNoOutline) {
    sw->setProps(props(Phase::disconnecting, false));
    // An empty toggle disables the widget as a whole, which also changes the cursor.
    EXPECT_FALSE(sw->isEnabled());
    EXPECT_EQ(sw->cursor().shape(), Qt::ArrowCursor);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Sent straight to the widget, so the event arrives without depending on keyboard focus.
    QCoreApplication::sendEvent(sw, &space);
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    EXPECT_EQ(toggles, 0);
    EXPECT_FALSE(sw->highlighted());
    sw->setProps(props(Phase::idle));
    EXPECT_TRUE(sw->isEnabled());
    // Handing the action back must undo both effects; a switch that stayed disabled after
    // disconnecting could not connect again.
    EXPECT_EQ(sw->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SwitchTest, ResizeWhileConnectedPutsTheKnobInPlaceAtOnce) {
    sw->setProps(props(Phase::connected));
    advance(400);
    sw->setProps(props(Phase::connected, true, 160));
    // The far end moves when the size goes from 112 to 160. Without the instant mode the knob
    // would slide there from its old place, although the phase has not changed.
    EXPECT_TRUE(sw->instant());
    const ConnectionControlGeometry g{160};
    EXPECT_NEAR(knobLeft(), g.inset() + g.travel(), 1e-9);
    QCoreApplication::processEvents();  // the next frame
    // The mode has to end by itself after one pass of the event loop, or later phase changes would
    // jump too.
    EXPECT_FALSE(sw->instant());
}

TEST_F(SwitchTest, CreatedConnectedStartsAtTheFarEnd) {
    auto *fresh = new ConnectionSwitch(root());
    fresh->setProps(props(Phase::connected));
    const ConnectionControlGeometry g{112};
    // No time has passed since creation: the first props set the starting position and do not
    // start a slide from the near end.
    EXPECT_NEAR(fresh->knobRect().left() - fresh->trackRect().left(), g.inset() + g.travel(), 1e-9);
}

TEST_F(SwitchTest, ReducedMotionChangesAtOnce) {
    ui().setReduceMotion(true);
    sw->setProps(props(Phase::connecting));
    const ConnectionControlGeometry g{112};
    // The clock is not advanced, so any slide at all would fail this.
    EXPECT_NEAR(knobLeft(), g.inset() + g.travel(), 1e-9);
}

TEST_F(SwitchTest, OneAccessibleNodeWithTheLabelCheckedWhileConnecting) {
    // Fetched once and used for the whole test, so the later checks also show that the node
    // follows new props. Qt owns the interface, and the test must not delete it.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Not connected. Connect"));
    // Track and knob are not exposed as separate children, so a screen reader meets a single
    // control.
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_FALSE(node->state().checked);
    sw->setProps(props(Phase::connecting));
    // Checked follows the knob's position, not the finished connection, so it is already true
    // while connecting.
    EXPECT_TRUE(node->state().checked);
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(toggles, 1);
    // Its toggle action is the same tap; without an action there is nothing to tap.
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(toggles, 2);
    sw->setProps(props(Phase::disconnecting, false));
    EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());
    // Invoked even though no action is listed, since a client may still hold the old name; the
    // total must stay at 2.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(toggles, 2);
}

TEST_F(SwitchTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        setBrightness(b);
        const QString suffix = nameOf(b);
        // The element type is deduced from the first entry, the only one that spells out
        // std::pair, so that entry has to keep it.
        for (auto [phase, name] : {std::pair{Phase::idle, "idle"}, {Phase::connecting, "connecting"},
                                   {Phase::connected, "connected"}, {Phase::disconnecting, "disconnecting"}}) {
            auto p = props(phase, phase != Phase::disconnecting);
            sw->setProps(p);
            // Each phase slides on from the previous one; 400 ms is longer than the slide, so the
            // picture shows the knob at rest.
            advance(400);
            screenshot(root(), QStringLiteral("switch-%1-%2").arg(QLatin1String(name), suffix));
        }
        auto error = props(Phase::idle);
        // There is no error phase: the look after a failure is idle without ready, which draws the
        // disc instead of the ring.
        error.ready = false;
        sw->setProps(error);
        sw->setFocus(Qt::TabFocusReason);
        advance(400);
        screenshot(root(), QStringLiteral("switch-error-focused-%1").arg(suffix));
        // Without this the second brightness would start with the switch still focused, and the
        // outline could show in its plain pictures.
        sw->clearFocus();
    }
}

}  // namespace
}  // namespace qorv
