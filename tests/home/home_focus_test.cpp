// The keyboard's and the screen reader's road through the desktop home page and its real panels:
// after every action one named control of the open page has the focus, in view, and the focus
// events name nothing else on the way (the unnamed box of a route, the page under a panel, a
// control that is being replaced); Tab follows the order the page shows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include "app/l10n/language_choice.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/panel.h"
#include "home_fixture.h"
#include "ui/focus_rule.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

QString nameOf(const QWidget *w) {
    QAccessibleInterface *node = w ? QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w)) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}

// The home page with the real panels, in a language; `link`: with a stored access.
struct FocusHome {
    HomeFixture f;
    explicit FocusHome(const QString &language, bool link) : f(language) {
        f.keepFakeDialogs = false;
        if (link) f.h.storeLink();
        f.start();
        f.advance(std::chrono::milliseconds(2500));  // past the loading screen
        f.settle();
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    // A key to the focused control, then everything it started.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = focused();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        f.settle();
        f.settle();
    }
    // The focus on `name` as Tab would put it there, and the recorder cleared.
    void focusOn(FocusRecorder &events, const QString &name) {
        QWidget *w = f.find(name);
        ASSERT_TRUE(w) << name.toStdString();
        w->setFocus(Qt::TabFocusReason);
        f.pump();
        ASSERT_EQ(focused(), w) << name.toStdString();
        events.clear();
    }
    Route *top() const { return f.nav->current(); }
};

class HomeFocus : public ::testing::TestWithParam<const char *> {
protected:
    QString language() const { return QString::fromLatin1(GetParam()); }
};

// At start one control has the focus and is the only node that says so: the switch with an
// access, the first-run page's main action without.
TEST_P(HomeFocus, AtStartTheMainControlHasTheFocusAndNoBoxSaysItIsFocused) {
    {
        FocusHome home(language(), true);
        FocusRecorder events(home.f.root.get());
        EXPECT_TRUE(events.restsOnOneControl("start with an access"));
        EXPECT_EQ(home.focused(), home.f.find(u"connect-toggle"_s));
    }
    FocusHome home(language(), false);
    FocusRecorder events(home.f.root.get());
    EXPECT_TRUE(events.restsOnOneControl("start without an access"));
    EXPECT_EQ(home.focused(), home.f.find(u"paste"_s));
}

// Settings, Details and the first-run page's help open on their page's first control (not the
// popup's unnamed box, not the header's Close), with one event; Escape gives it back to the
// opener with one event.
TEST_P(HomeFocus, EveryPanelOpensOnItsFirstControlAndClosesOnItsOpener) {
    struct Case {
        bool link;
        const char *opener;
        bool connected;
    };
    for (const Case c : {Case{true, "settings", false}, Case{true, "details-toggle", true}, Case{false, "noAccess", false},
                         Case{false, "settings", false}}) {
        SCOPED_TRACE(c.opener);
        FocusHome home(language(), c.link);
        if (c.connected) home.f.connect();
        FocusRecorder events(home.f.root.get());
        home.focusOn(events, QString::fromLatin1(c.opener));
        QWidget *opener = home.focused();
        home.press(Qt::Key_Return);
        ASSERT_TRUE(home.top()) << "a panel opened";
        EXPECT_TRUE(events.onOneControl("open")) << events.list();
        auto *panel = home.top()->findChild<ClientPanelState *>();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->currentPage()->isAncestorOf(home.focused())) << "on the page, not the header: " << describeFocus(home.focused());
        events.clear();
        home.press(Qt::Key_Escape);
        EXPECT_FALSE(home.top());
        EXPECT_TRUE(events.onOneControl("close")) << events.list();
        EXPECT_EQ(home.focused(), opener);
    }
}

// Details: Tab walks the controls in the order the page shows them (its probe button is made
// after the rows below it), round to the header's Close.
TEST_P(HomeFocus, TabFollowsTheOrderOfThePage) {
    FocusHome home(language(), true);
    home.f.connect();
    FocusRecorder events(home.f.root.get());
    home.focusOn(events, u"details-toggle"_s);
    home.press(Qt::Key_Return);
    ASSERT_TRUE(home.top());
    QWidget *first = home.focused();
    ASSERT_TRUE(home.f.find(u"details-probe"_s)->isAncestorOf(first)) << describeFocus(first);
    QList<QWidget *> walk{first};
    for (int i = 0; i < 12; ++i) {
        events.clear();
        home.press(Qt::Key_Tab);
        EXPECT_TRUE(events.onOneControl("Tab " + std::to_string(i))) << events.list();
        if (home.focused() == first) break;
        walk << home.focused();
    }
    ASSERT_EQ(home.focused(), first) << "Tab goes round";
    ASSERT_GE(walk.size(), 2);
    // Top to bottom on the page, then the header's Close, then the page again.
    auto y = [](const QWidget *w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
    for (qsizetype i = 1; i + 1 < walk.size(); ++i)
        EXPECT_LT(y(walk[i - 1]), y(walk[i])) << describeFocus(walk[i - 1]) << " then " << describeFocus(walk[i]);
    EXPECT_EQ(walk.last()->objectName(), u"panel-close"_s) << describeFocus(walk.last());
    // Shift+Tab comes back the same way.
    events.clear();
    home.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(home.focused(), walk.last());
}

// Enter manually from the first-run page: the sheet opens on its field; once the access is added
// the new home page's switch has the focus, and the first-run page being replaced is never named.
TEST_P(HomeFocus, AddingAnAccessFromTheFirstRunPageFocusesTheNewHomesSwitch) {
    FocusHome home(language(), false);
    FocusRecorder events(home.f.root.get());
    home.focusOn(events, u"manual"_s);
    QWidget *manual = home.focused();
    home.press(Qt::Key_Return);
    ASSERT_TRUE(home.top());
    EXPECT_TRUE(events.onOneControl("open the access sheet")) << events.list();
    auto *field = qobject_cast<QLineEdit *>(home.focused());
    ASSERT_TRUE(field) << describeFocus(home.focused());
    QTest::keyClicks(field, ControllerHarness::link(3));
    events.clear();
    home.press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        home.f.settle();
        return home.f.page->screen() == u"connection"_s && !home.top();
    }));
    home.f.settle();
    EXPECT_EQ(home.focused(), home.f.find(u"connect-toggle"_s)) << describeFocus(home.focused());
    EXPECT_TRUE(events.onOneControl("add the access")) << events.list();
    for (const auto &e : events.events()) EXPECT_NE(e.widget, manual) << "the first-run page's Enter manually was named";
}

// Reset access: the panel's row hands the focus straight to the dialog's Cancel (the page's
// Settings button under it is not named); Cancel gives it back to Settings.
TEST_P(HomeFocus, ResetAccessGoesStraightFromThePanelToTheDialog) {
    FocusHome home(language(), true);
    FocusRecorder events(home.f.root.get());
    home.focusOn(events, u"settings"_s);
    QWidget *settings = home.focused();
    home.press(Qt::Key_Return);
    ASSERT_TRUE(home.top());
    home.focusOn(events, u"settings-forget"_s);
    home.press(Qt::Key_Return);
    QWidget *cancel = home.f.find(u"confirmCancel"_s);
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(events.onOneControl("reset access")) << events.list();
    EXPECT_EQ(home.focused(), cancel) << describeFocus(home.focused());
    for (const auto &e : events.events()) EXPECT_NE(e.widget, settings) << "the page's Settings was named";
    events.clear();
    home.press(Qt::Key_Return);
    EXPECT_FALSE(home.top());
    EXPECT_TRUE(events.onOneControl("cancel")) << events.list();
    EXPECT_EQ(home.focused(), settings);
    EXPECT_TRUE(home.f.page->controller()->storedLink()) << "kept";
}

INSTANTIATE_TEST_SUITE_P(EnAndAr, HomeFocus, ::testing::Values("en", "ar"));

// A language chosen by Return, Space or the row's accessible action: the rows stay, the chosen
// one keeps the focus (no event) and says it is chosen; the view's language change that follows
// leaves it there, and Escape still closes the panel.
TEST(LanguageFocus, TheChosenRowKeepsTheFocusAndSaysItIsChosen) {
    enum class How { enter, space, action };
    for (const How how : {How::enter, How::space, How::action}) {
        SCOPED_TRACE(int(how));
        UiHarness ui;
        auto prefs = std::make_shared<MemoryPreferences>();
        DesktopLocale locale(u"desktopLocale"_s, [prefs]() -> Task<std::shared_ptr<Preferences>> { co_return prefs; });
        auto closed = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
            ui.home, [&locale](ClientPanelState &panel) { return new DesktopLanguagePage(&locale, &panel); },
            u"Language"_s));
        UiHarness::pump();
        FocusRecorder events(ui.root.get());
        EXPECT_TRUE(events.restsOnOneControl("open"));
        auto *row = ui.root->findChild<DesktopRow *>(u"language-de"_s);
        ASSERT_TRUE(row);
        row->setFocus(Qt::TabFocusReason);
        UiHarness::pump();
        events.clear();
        if (how == How::action) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
            node->actionInterface()->doAction(node->actionInterface()->actionNames().first());
        } else {
            QTest::keyClick(row, how == How::enter ? Qt::Key_Return : Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return locale.value() == u"de"_s; }));
        UiHarness::pump();
        // The view's language follows the choice: the texts change in place.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(ui.root.get(), &change);
        UiHarness::pump();
        EXPECT_TRUE(events.kept("choose", row)) << events.list();
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(node->role(), QAccessible::RadioButton);
        EXPECT_TRUE(node->state().checked);
        for (auto *other : ui.root->findChildren<DesktopRow *>())
            if (other != row) EXPECT_FALSE(QAccessible::queryAccessibleInterface(other)->state().checked) << other->objectName().toStdString();
        QTest::keyClick(row, Qt::Key_Escape);
        UiHarness::pump();
        EXPECT_FALSE(ui.nav->current()) << "Escape closes the panel";
    }
}

// The switch's focus outline (3 px outside its 48 px box) shows whole, at its top and bottom, in
// the home page as the popup lays it out.
TEST(SwitchOutline, TheWholeOutlineShowsAroundTheFocusedSwitch) {
    for (const char *language : {"en", "ar", "ja"}) {
        SCOPED_TRACE(language);
        FocusHome home(QString::fromLatin1(language), true);
        auto *sw = home.f.find<ConnectionSwitch>(u"connect-toggle"_s);
        ASSERT_TRUE(sw);
        sw->clearFocus();
        sw->setFocus(Qt::TabFocusReason);  // the keyboard's focus shows the outline
        home.f.pump();
        ASSERT_EQ(QApplication::focusWidget(), sw);
        const QImage shot = home.f.root->grab().toImage();
        const QColor accent = UiContext::of(sw).palette().accent;
        const QRect box(sw->mapTo(home.f.root.get(), sw->rect().topLeft()), sw->size());
        const QRectF inner = QRectF(box).adjusted((box.width() - 48.0) / 2, (box.height() - 48.0) / 2,
                                                  -(box.width() - 48.0) / 2, -(box.height() - 48.0) / 2);
        auto accentIn = [&](int y) {
            int n = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 60) ++n;
            }
            return n;
        };
        EXPECT_GT(accentIn(int(std::floor(inner.top())) - 3), 4) << "the outline's top";
        EXPECT_GT(accentIn(int(std::ceil(inner.bottom())) + 2), 4) << "the outline's bottom";
    }
}

}  // namespace
