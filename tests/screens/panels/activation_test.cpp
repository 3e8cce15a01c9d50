// Pressing the views' buttons without a pointer: Enter and Return press every kind of button once,
// as Space does, and each button's accessibility action is a click.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/screens/update_controls.h"
#include "app/screens/settings_sheet.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/widgets/buttons.h"
#include "app/widgets/list_row.h"
#include "app/widgets/tv_focus.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using testing::ViewFixture;

// Builds a button from each entry of a table, drives it with synthetic key events and through its
// accessibility interface, and counts the clicks that come out. An entry pairs a trace name with a
// factory; the test body sizes, shows and focuses what the factory returns, then deletes it before
// the next entry. Key events go straight to the widget, so a press and its release are both
// handled before the count is read. The fixture makes the root the active window first, because a
// widget gets the focus only there. A second test puts a television frame through the same two
// routes.
struct Kind {
    const char *name;
    std::function<QAbstractButton *(QWidget *)> make;
};

// An entry whose button is checkable takes the toggle branch of the test and the others the press
// branch, so a new kind needs just a line here.
const Kind kKinds[] = {
    {"filled", [](QWidget *p) { return new FilledButton({.label = QStringLiteral("Send")}, p); }},
    {"outlined", [](QWidget *p) { return new OutlinedButton({.label = QStringLiteral("Manual")}, p); }},
    {"text", [](QWidget *p) { return new TextButton({.label = QStringLiteral("Later")}, p); }},
    {"icon", [](QWidget *p) { return new IconButton({.label = QStringLiteral("Close"), .glyph = Glyph::close}, p); }},
    {"segment", [](QWidget *p) { return new SegmentButton({.label = QStringLiteral("Dark")}, p); }},
    {"list row", [](QWidget *p) { return new ListRow({.title = QStringLiteral("Paste link")}, p); }},
    {"radio row", [](QWidget *p) { return new ListRow({.title = QStringLiteral("Light"), .radio = true}, p); }},
    {"desktop row", [](QWidget *p) { return new DesktopRow({.label = QStringLiteral("English"), .onTap = [] {}}, p); }},
    {"desktop icon button",
     [](QWidget *p) { return new DesktopIconButton({.label = QStringLiteral("Settings"), .action = [] {}}, p); }},
    {"settings row", [](QWidget *p) { return new SettingsRow({.label = QStringLiteral("Help"), .chevron = true}, p); }},
    {"update button", [](QWidget *p) { return new UpdateButton({.label = QStringLiteral("Update")}, p); }},
    {"check box", [](QWidget *p) { return new QCheckBox(QStringLiteral("Share"), p); }},
};

// Sends the release as well as the press, because Space clicks a QAbstractButton when the key
// comes up. With repeat set, both events are marked as auto-repeat, as for a held key.
void press(QWidget *w, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), repeat);
    QApplication::sendEvent(w, &up);
}

// Null when the widget has no accessible interface or its interface has no actions. Qt owns the
// result and drops it with the widget, so don't use it after deleting the widget.
QAccessibleActionInterface *actionsOf(QWidget *w) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
    return node ? node->actionInterface() : nullptr;
}

class ActivationTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        root()->resize(380, 620);
        root()->activateWindow();
        QApplication::setActiveWindow(root());
    }
};

TEST_F(ActivationTest, EveryKindOfButtonIsPressedOnceByEnterSpaceAndItsAccessibleAction) {
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QAbstractButton *button = kind.make(root());
        button->resize(button->sizeHint());
        button->show();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        const bool checked = button->isChecked();

        press(button, Qt::Key_Return);
        EXPECT_EQ(clicks.count(), 1);
        // Enter on the numeric keypad carries KeypadModifier, so that modifier must not block the
        // press the way Control does below.
        press(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks.count(), 2);
        press(button, Qt::Key_Return, {}, true);  // a held key presses once
        EXPECT_EQ(clicks.count(), 2);
        press(button, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks.count(), 2);
        press(button, Qt::Key_Space);
        EXPECT_EQ(clicks.count(), 3);

        // The default action is a click, at once: a checkable button changes and says so.
        QAccessibleActionInterface *actions = actionsOf(button);
        ASSERT_TRUE(actions);
        const QStringList names = actions->actionNames();
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.first(), button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                        : QAccessibleActionInterface::pressAction());
        actions->doAction(names.first());
        EXPECT_EQ(clicks.count(), 4);
        if (button->isCheckable()) {
            // An even number of toggles ends where it began: from off, Return gives on, Enter off,
            // Space on and the action off.
            EXPECT_EQ(button->isChecked(), checked);  // four clicks
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->state().checked, button->isChecked());

        // Disabled: nothing presses it, and it offers no action to press it.
        button->setEnabled(false);
        // A disabled widget doesn't take the focus, but press() sends to the button itself, so the
        // key event is still delivered to it.
        button->setFocus(Qt::TabFocusReason);
        press(button, Qt::Key_Return);
        // Both names are tried, whichever of them this kind offered while it was enabled.
        actions->doAction(QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(clicks.count(), 4);
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        delete button;
    }
}

// A television frame that is a stop of its own: its accessible press is the remote's select.
TEST_F(ActivationTest, ATelevisionFrameIsPressedByItsAccessibleActionAsByEnter) {
    installTvKeyRouter();
    ui().setTv(true);
    int activations = 0;
    // The callback holds activations by reference, so the frame is deleted before that local goes
    // away.
    auto *frame = new TvFocusFrame(new QWidget, {.onActivate = [&] { ++activations; }}, root());
    frame->show();
    frame->setFocus(Qt::TabFocusReason);
    QAccessibleActionInterface *actions = actionsOf(frame);
    ASSERT_TRUE(actions);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
    actions->doAction(actions->actionNames().first());
    EXPECT_EQ(activations, 1);
    press(frame, Qt::Key_Return);
    EXPECT_EQ(activations, 2);
    delete frame;
    ui().setTv(false);
}

}  // namespace
}  // namespace qorv
