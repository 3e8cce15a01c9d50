// The stored theme choice and the appearance row that sets it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/screens/theme_row.h"
#include "app/ui/haptics.h"
#include "app/ui/theme_choice.h"
#include "app/widgets/buttons.h"
#include "app/widgets/list_row.h"
#include "app/widgets/panel.h"
#include "support/run_task.h"
#include "ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// Runs ThemeChoice::load to its end with an opener that either hands out the given preferences or
// throws. The caller keeps its own shared pointer to them, so a test can still flip the failure
// flags and read the writes after the load.
std::shared_ptr<ThemeChoice> loadWith(std::shared_ptr<MemoryPreferences> prefs, bool failOpen = false) {
    ThemeChoice::StoreOpener open = [prefs, failOpen]() -> Task<std::shared_ptr<Preferences>> {
        // The co_return below makes this lambda a coroutine, so the exception ends up in the
        // returned task and is met where that task is awaited, not where the opener is called.
        if (failOpen) throw std::runtime_error("no store");
        co_return prefs;
    };
    return runTask(ThemeChoice::load(open));
}

TEST(ThemeChoice, LoadTakesOnlyTheExactNames) {
    struct Case {
        const char *label;
        // nullopt leaves the key out of the store altogether, which is a different case from a
        // stored value of the wrong type or spelling.
        std::optional<PreferenceValue> stored;
        ThemeMode expected;
    } cases[] = {
        {"light", PreferenceValue(u"light"_s), ThemeMode::light},
        {"dark", PreferenceValue(u"dark"_s), ThemeMode::dark},
        {"system", PreferenceValue(u"system"_s), ThemeMode::system},
        {"other case", PreferenceValue(u"Light"_s), ThemeMode::system},
        {"other word", PreferenceValue(u"foo"_s), ThemeMode::system},
        {"number", PreferenceValue(std::int64_t{2}), ThemeMode::system},
        {"absent", std::nullopt, ThemeMode::system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto prefs = std::make_shared<MemoryPreferences>();
        if (c.stored) prefs->values.insert(u"theme_mode"_s, *c.stored);
        auto choice = loadWith(prefs);
        EXPECT_EQ(choice->mode(), c.expected);
        // True for the rejected and the absent values too: it tells that the store could be opened
        // and read, not that a usable name was found in it. The next test covers the false side.
        EXPECT_TRUE(choice->stored());
    }
}

TEST(ThemeChoice, AnUnreadableStoreGivesSystemAndKeepsChoicesInMemory) {
    // The first round fails in the opener, the second opens the store but fails in get. Both must
    // end in the same state.
    for (bool failOpen : {true, false}) {
        auto prefs = std::make_shared<MemoryPreferences>();
        // A valid "dark" is in the store, so getting system back shows that the value was not
        // reached.
        prefs->values.insert(u"theme_mode"_s, PreferenceValue(u"dark"_s));
        prefs->failReads = !failOpen;
        auto choice = loadWith(prefs, failOpen);
        EXPECT_EQ(choice->mode(), ThemeMode::system);
        EXPECT_FALSE(choice->stored());
        // Reads work again from here on, and writes never failed. The empty write list at the end
        // therefore shows that a choice made after a failed load is kept from the store even once
        // the store has recovered.
        prefs->failReads = false;
        choice->choose(ThemeMode::light);
        runTask(choice->flush());
        EXPECT_EQ(choice->mode(), ThemeMode::light);
        EXPECT_TRUE(prefs->writes.isEmpty());
    }
}

TEST(ThemeChoice, ListenersHearOnlyRealChangesAndTheLastQuickChoiceIsStored) {
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    // The spy is attached after the load, so it counts only what the choose calls emit.
    QSignalSpy changed(choice.get(), &ThemeChoice::changed);
    choice->choose(ThemeMode::dark);
    choice->choose(ThemeMode::dark);
    choice->choose(ThemeMode::light);
    choice->choose(ThemeMode::system);
    runTask(choice->flush());
    // system to dark, dark to light and light to system make three changes; the second dark
    // changes nothing and emits nothing.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(prefs->values.value(u"theme_mode"_s), PreferenceValue(u"system"_s));
    // The repeated dark is written although it is not announced, so there is one write for each of
    // the four calls.
    EXPECT_EQ(prefs->writes.size(), 4);
}

TEST(ThemeChoice, AFailedWriteKeepsTheChoiceInMemory) {
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    // MemoryPreferences::set throws before it inserts, so the key stays absent and mode() is the
    // only place left that holds dark.
    prefs->failWrites = true;
    choice->choose(ThemeMode::dark);
    runTask(choice->flush());
    EXPECT_EQ(choice->mode(), ThemeMode::dark);
    EXPECT_FALSE(prefs->values.contains(u"theme_mode"_s));
}

// Counts the clicks that reach the installed Haptics object, so a test can tell a pick that was
// acted on from one that was ignored.
class RecordingHaptics : public Haptics {
public:
    int clicks = 0;
    void selectionClick() override { ++clicks; }
};

TEST(ThemeRow, DesktopSegmentsChooseAlsoTheSelectedMode) {
    UiHarness h;
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    auto *row = new ThemeRow(choice.get(), h.home);
    // The home page has no layout, so the row gets its size here; the mouse clicks below need
    // segments with a real area.
    row->resize(300, 60);
    row->show();
    auto *system = row->findChild<PaintedButton *>(u"theme-system"_s);
    auto *dark = row->findChild<PaintedButton *>(u"theme-dark"_s);
    ASSERT_TRUE(system && dark && row->findChild<QWidget *>(u"theme-light"_s));
    EXPECT_TRUE(system->props().selected);
    EXPECT_EQ(system->props().label, u"System"_s);
    QTest::mouseClick(system, Qt::LeftButton);
    QTest::mouseClick(dark, Qt::LeftButton);
    runTask(choice->flush());
    // System was selected from the start, yet clicking it is stored as well, and in click order.
    // The television page below differs: there, picking the current mode writes nothing.
    EXPECT_EQ(prefs->writes, (QStringList{u"theme_mode=system"_s, u"theme_mode=dark"_s}));
    EXPECT_TRUE(dark->props().selected);
    EXPECT_FALSE(system->props().selected);
}

// The segments are check boxes to a screen reader; toggling one chooses its mode as a click does.
TEST(ThemeRow, ASegmentsAccessibleToggleChoosesItsMode) {
    UiHarness h;
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    auto *row = new ThemeRow(choice.get(), h.home);
    row->show();
    QAccessibleInterface *dark = QAccessible::queryAccessibleInterface(row->findChild<QWidget *>(u"theme-dark"_s));
    ASSERT_TRUE(dark && dark->actionInterface());
    EXPECT_EQ(dark->role(), QAccessible::CheckBox);
    // Goes through the accessibility action, with no mouse event involved, and must end in the
    // same stored write.
    dark->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    runTask(choice->flush());
    EXPECT_EQ(choice->mode(), ThemeMode::dark);
    EXPECT_EQ(prefs->writes, (QStringList{u"theme_mode=dark"_s}));
    EXPECT_TRUE(dark->state().checked);
}

TEST(ThemeRow, TelevisionRadioPageIgnoresTheCurrentModeAndClicksForAnother) {
    UiHarness h;
    // Television mode is set before the row is built, so the row takes its television form from
    // the start.
    h.ui->setTv(true);
    RecordingHaptics haptics;
    Haptics::install(&haptics);
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    ThemeChoice *c = choice.get();
    // The panel's task is held as a future and not waited for, because the test has to go on
    // working with the panel while it is open.
    auto future = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
        h.home, [c](ClientPanelState &panel) -> QWidget * { return new ThemeRow(c, &panel); }, u"Settings"_s));
    UiHarness::pump();
    ClientPanelState *panel = h.nav->current()->findChild<ClientPanelState *>();
    ASSERT_TRUE(panel);
    auto *row = panel->findChild<ListRow *>();
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    UiHarness::pump();
    // The click opens the list of modes as an inner page of the same panel, which also changes the
    // panel's title.
    EXPECT_EQ(panel->innerPages(), 1);
    EXPECT_EQ(panel->resolvedTitle(), u"Appearance"_s);
    auto *same = panel->findChild<ListRow *>(u"theme-system"_s);
    ASSERT_TRUE(same);
    QTest::mouseClick(same, Qt::LeftButton);
    runTask(c->flush());
    EXPECT_EQ(haptics.clicks, 0);
    EXPECT_TRUE(prefs->writes.isEmpty());
    QTest::mouseClick(panel->findChild<ListRow *>(u"theme-light"_s), Qt::LeftButton);
    runTask(c->flush());
    EXPECT_EQ(haptics.clicks, 1);
    EXPECT_EQ(prefs->writes, QStringList{u"theme_mode=light"_s});
    // The recorder lives on this test's stack, so the installed pointer is cleared before it goes
    // out of scope.
    Haptics::install(nullptr);
    // Closes the panel while the theme choice it points to still exists; pump then carries out the
    // deferred deletions.
    h.nav->popToFirst();
    UiHarness::pump();
}

TEST(ThemeRow, TelevisionRowOutsideAPanelDoesNothing) {
    UiHarness h;
    h.ui->setTv(true);
    auto prefs = std::make_shared<MemoryPreferences>();
    auto choice = loadWith(prefs);
    auto *row = new ThemeRow(choice.get(), h.home);
    row->resize(300, 64);
    row->show();
    auto *item = row->findChild<ListRow *>();
    ASSERT_TRUE(item);
    QTest::mouseClick(item, Qt::LeftButton);
    UiHarness::pump();
    // The row's parent is the plain home page, not a panel, so there is nowhere to open the inner
    // page and the navigator must stay empty.
    EXPECT_EQ(h.nav->depth(), 0);
}

}  // namespace
