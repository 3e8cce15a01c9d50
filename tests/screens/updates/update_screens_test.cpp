// The update gate, the version row and page and the release notes over a real watcher whose
// checks and installations are scripted.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>

#include "app/screens/release_notes.h"
#include "app/screens/settings_version.h"
#include "app/screens/update_controls.h"
#include "app/screens/update_gate.h"
#include "app/screens/update_texts.h"
#include "app/widgets/label.h"
#include "screens_fixture.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// Shown: visible as far as its own flags go (the popup itself may be offscreen).
bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

// A label that is not there gives text such as "<missing update-status>", so the comparison fails
// with the key in its message instead of crashing on a null pointer.
QString labelText(const ScreensFixture &f, const QString &key) {
    auto *label = f.key<Label>(key);
    return label ? label->text() : u"<missing "_s + key + u'>';
}

struct GateFixture : ScreensFixture {
    using ScreensFixture::ScreensFixture;
    UpdateGateView *gate = nullptr;
    int settingsOpened = 0;

    // The check comes first, so the gate is built over a watcher that already holds the offer. The
    // layout of `home` then gives the gate its size.
    void showGate(Release r) {
        findRelease(std::move(r));
        gate = new UpdateGateView({.watch = watch.get(), .openSettings = [this] { ++settingsOpened; }}, home);
        home->layout()->addWidget(gate);
        pump();
    }
    UpdateButton *button(const QString &name) const { return key<UpdateButton>(name); }
};

// The cases climb from the weakest state to the strongest: checked, offer, ready, problem, failed
// check, checking, busy. Most set a weaker state beside the stronger one, which shows who wins:
// with `checkFailed`, an offer and a problem together, the line is about the failed check. A new
// state needs a place in this order.
TEST(UpdateTexts, VersionStatusFollowsItsPrecedence) {
    auto l10n = l10nDelegate().load(u"en"_s);
    UpdateOffer offer;
    offer.version = u"0.1.60"_s;
    struct Case {
        UpdateView view;
        // No value means that there is no status line at all, as for a view where nothing has
        // happened yet.
        std::optional<QString> status;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{.checked = true}, u"Latest version"_s},
        {{.offer = offer, .checked = true}, u"Version 0.1.60 is available"_s},
        {{.ready = true, .offer = offer}, u"Ready to install"_s},
        {{.ready = true, .offer = offer, .problem = UpdateProblem::manualInstall},
         u"Archive downloaded. Extract it and run sudo ./install.sh."_s},
        {{.checkFailed = true, .offer = offer, .problem = UpdateProblem::failed},
         u"Could not check for updates. Try again."_s},
        {{.checking = true, .checkFailed = true}, u"Checking for updates…"_s},
        {{.checking = true, .busy = true}, u"Downloading the update…"_s},
        {{.problem = UpdateProblem::permission}, u"Allow QORV to install updates, then tap Update again."_s},
    };
    for (const Case &c : cases) EXPECT_EQ(versionStatusText(*l10n, c.view), c.status) << c.status.value_or(u"none"_s).toStdString();
    EXPECT_EQ(updateStatusText(*l10n, {.busy = true}), u"Downloading the update…"_s);
    // The gate's text keeps the same order here: a running check hides the earlier problem.
    EXPECT_EQ(updateStatusText(*l10n, {.checking = true, .problem = UpdateProblem::failed}), u"Checking for updates…"_s);
    EXPECT_EQ(installedVersionName(), u"0.1.58"_s);
}

// Security is what takes "Not now" away: the next test has a mandatory offer without it, and there
// the button is shown.
TEST(UpdateGateScreen, ASecurityOfferCannotBeDismissedAndAFailedAttemptCanBeRetried) {
    GateFixture f;
    f.showGate(offeredRelease(true, true, u"Fixes a leak."_s));
    ASSERT_TRUE(f.gate->gate());
    EXPECT_EQ(f.key<UpdateIconView>(u"update-gate-icon"_s)->tone(), Tone::danger);
    EXPECT_EQ(labelText(f, u"update-gate-title"_s), u"The app needs an update"_s);
    EXPECT_EQ(labelText(f, u"update-gate-body"_s), u"Update to version 0.1.60."_s);
    EXPECT_TRUE(shown(f.key(u"update-security"_s)));
    EXPECT_EQ(f.key<Label>(u"update-security"_s)->props().tone, Tone::danger);
    EXPECT_FALSE(shown(f.button(u"update-not-now"_s)));
    EXPECT_FALSE(shown(f.key(u"update-status"_s)));

    f.button(u"update-now"_s)->click();
    // Waits for the first attempt to end as well as to start. The button is disabled while the
    // watcher is busy, so an earlier second click would be lost.
    ASSERT_TRUE(waitUntil([&] { return f.installs == 1 && !f.watch->view().busy; }));
    // The first attempt ended without a problem; the outcome is read as an installation runs, so
    // this one applies to the second click.
    f.installOutcome = UpdateProblem::failed;
    f.button(u"update-now"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return f.watch->view().problem.has_value(); }));
    f.pump();
    // The failure leaves the button enabled with its plain text, which is what makes a retry
    // possible.
    EXPECT_TRUE(f.button(u"update-now"_s)->isEnabled());
    EXPECT_EQ(f.button(u"update-now"_s)->text(), u"Update"_s);
    EXPECT_TRUE(shown(f.key(u"update-status"_s)));
    EXPECT_EQ(labelText(f, u"update-status"_s), u"The update could not be installed."_s);
    EXPECT_EQ(f.key<Label>(u"update-status"_s)->props().tone, Tone::danger);

    // The settings button of the header.
    f.key<QAbstractButton>(u"settings"_s)->click();
    EXPECT_EQ(f.settingsOpened, 1);
}

// A check and an installation block different things. A check disables only the install button,
// and "Not now" still works; an installation disables both.
TEST(UpdateGateScreen, ChecksAndInstallationsDisableWhatTheyMust) {
    GateFixture f;
    f.showGate(offeredRelease(true));
    EXPECT_EQ(f.key<UpdateIconView>(u"update-gate-icon"_s)->tone(), Tone::accent);
    EXPECT_TRUE(shown(f.button(u"update-not-now"_s)));
    EXPECT_FALSE(shown(f.key(u"update-security"_s)));

    f.holdCheck();
    EXPECT_FALSE(f.button(u"update-now"_s)->isEnabled());
    EXPECT_TRUE(f.button(u"update-not-now"_s)->isEnabled());
    EXPECT_EQ(labelText(f, u"update-status"_s), u"Checking for updates…"_s);
    EXPECT_EQ(f.key<Label>(u"update-status"_s)->props().tone, Tone::muted);
    // A click on a disabled button must start nothing. The pump gives a wrongly started
    // installation the time to be counted.
    f.button(u"update-now"_s)->click();
    f.pump();
    EXPECT_EQ(f.installs, 0);
    // The held check finds the same release again, so the gate stays and only its status line
    // goes.
    f.releaseCheck();
    EXPECT_TRUE(f.button(u"update-now"_s)->isEnabled());
    EXPECT_FALSE(shown(f.key(u"update-status"_s)));

    // Comes last, as the installation stays open until the fixture is destroyed.
    f.holdInstall();
    EXPECT_EQ(f.button(u"update-now"_s)->text(), u"Downloading the update…"_s);
    EXPECT_FALSE(f.button(u"update-now"_s)->isEnabled());
    EXPECT_FALSE(f.button(u"update-not-now"_s)->isEnabled());
    EXPECT_EQ(labelText(f, u"update-status"_s), u"Downloading the update…"_s);
}

TEST(UpdateGateScreen, NotNowHidesTheGateUntilRestart) {
    GateFixture f;
    f.showGate(offeredRelease(true));
    f.button(u"update-not-now"_s)->click();
    f.pump();
    EXPECT_FALSE(f.watch->view().showGate);
    // The outer view is still there; only the gate inside it has gone.
    EXPECT_EQ(f.gate->gate(), nullptr) << "the view is empty once the gate is not wanted";
    // The decision can be read from the watcher's view alone, without a gate widget.
    EXPECT_FALSE(UpdateGateView::wanted(f.watch->view()));
}

TEST(UpdateGateScreen, NotesInTheLocalesLanguageLeftToRightAsPlainText) {
    struct Case {
        const char *language;
        const char *en;
        const char *ru;
        const char *shown;  // none: no notes and no button
    };
    // Russian gets the Russian notes and other languages the English ones. When English is empty
    // the Russian text stands in, even for Arabic. Markup is shown letter for letter, and notes of
    // nothing but spaces count as none.
    const Case cases[] = {
        {"ru", "Faster start.", "Быстрее старт.", "Быстрее старт."},
        {"de", "Faster start.", "Быстрее старт.", "Faster start."},
        {"ar", "", "Быстрее старт.", "Быстрее старт."},
        {"en", "<b>x</b> &amp; more", "", "<b>x</b> &amp; more"},
        {"de", "  ", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        GateFixture f(QString::fromLatin1(c.language));
        f.showGate(offeredRelease(true, false, QString::fromUtf8(c.en), QString::fromUtf8(c.ru)));
        auto *notes = f.key<NotesText>(u"update-gate-notes"_s);
        // The notes widget exists even when there is nothing to show, so its presence proves
        // nothing and visibility is checked apart.
        ASSERT_TRUE(notes);
        if (!c.shown) {
            EXPECT_FALSE(shown(notes));
            EXPECT_FALSE(shown(f.key(u"release-notes-open"_s)));
            continue;
        }
        EXPECT_TRUE(shown(notes));
        EXPECT_EQ(notes->shownText(), QString::fromUtf8(c.shown));
        // Holds for the Arabic case too, where the page around the notes runs right to left.
        EXPECT_EQ(notes->layoutDirection(), Qt::LeftToRight);
        EXPECT_TRUE(shown(f.key(u"release-notes-open"_s)));
    }
}

TEST(UpdateGateScreen, LongNotesStopAtThreeLinesAndTheButtonOpensThemWhole) {
    // Arabic makes the direction check below mean something: the page is right to left, the notes
    // are not.
    GateFixture f(u"ar"_s);
    QString notes;
    for (int i = 1; i <= 12; ++i) notes += u"Line %1 of the notes with some words.\n"_s.arg(i);
    // Drops the newline after the twelfth line, because the panel's text is compared with this
    // string as a whole.
    notes = notes.trimmed();
    f.showGate(offeredRelease(true, false, notes));
    auto *clamped = f.key<NotesText>(u"update-gate-notes"_s);
    // Counted at the width the layout gave the widget, since wrapping depends on it.
    EXPECT_EQ(clamped->lineCount(clamped->width()), 3);
    // U+2026 is the ellipsis, the sign that text was cut.
    EXPECT_TRUE(clamped->shownText().endsWith(QChar(0x2026)));

    f.key<QAbstractButton>(u"release-notes-open"_s)->click();
    f.pump();
    // The panel opens over later turns of the event loop, so its body may not be there right after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return f.key(u"release-notes-body"_s) != nullptr; }));
    f.pump();
    auto *body = f.key<NotesText>(u"release-notes-body"_s);
    EXPECT_EQ(body->shownText(), notes) << "the whole text, plain";
    EXPECT_EQ(body->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(body->props().lineHeight, 1.5);
    EXPECT_EQ(f.panel()->resolvedTitle(), l10nDelegate().load(u"ar"_s)->releaseNotes());
}

TEST(UpdateGateScreen, TheGateIsAsTallAsItsWholeColumnInAWordyLanguage) {
    GateFixture f(u"ja"_s, Brightness::light);
    // Far taller than the fixture's usual 520, so that a scroll bar could only come from a wrong
    // height. The navigator is resized along with the root, as in the fixture's constructor.
    f.root->resize(340, 900);
    f.nav->resize(340, 900);
    f.showGate(offeredRelease(true, false, u"Faster reconnection after sleep.\nThe tray icon no longer blurs on wide screens.\nNew languages."_s));
    QWidget *column = f.key(u"update-gate"_s);
    ASSERT_TRUE(column);
    // A scroll area puts its widget inside a viewport, so the area itself is two parents up from
    // the column.
    auto *scroll = qobject_cast<QScrollArea *>(column->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "room to spare: nothing to scroll";
    EXPECT_GE(scroll->viewport()->height(), column->height());
    QWidget *notNow = f.button(u"update-not-now"_s);
    ASSERT_TRUE(shown(notNow));
    // Takes the bottom edge of the last button in viewport coordinates; beyond the viewport's
    // height the button would be cut off.
    EXPECT_LE(notNow->mapTo(scroll->viewport(), QPoint(0, notNow->height())).y(), scroll->viewport()->height());
}

TEST(UpdateGateScreen, OnATelevisionTheInstallButtonTakesTheFocus) {
    GateFixture f;
    // Set before the gate is built, so that it is laid out for a television from the start.
    f.ui->setTv(true);
    f.showGate(offeredRelease(true));
    // The focus may arrive some turns after the gate is shown, hence a wait with a limit.
    ASSERT_TRUE(waitUntil([&] { return f.button(u"update-now"_s)->hasFocus(); }, std::chrono::seconds(2)));
    // Here the name belongs to the scroll area itself, while on the desktop it belongs to the
    // column inside one.
    EXPECT_TRUE(qobject_cast<QScrollArea *>(f.key(u"update-gate"_s))) << "a scrolling page on a television";
}

TEST(UpdateGateScreen, OnATelevisionTheNotesTakeTheFocusAndTheArrowsScrollOneLine) {
    GateFixture f;
    f.ui->setTv(true);
    QString notes;
    // Sixty lines are more than the panel can show, which the check of the bar's maximum confirms;
    // without a range the arrows would move nothing.
    for (int i = 1; i <= 60; ++i) notes += u"Line %1\n"_s.arg(i);
    f.showGate(offeredRelease(true, false, notes.trimmed()));
    f.key<QAbstractButton>(u"release-notes-open"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *body = f.key(u"release-notes-body"_s);
        return body && body->hasFocus();
    }, std::chrono::seconds(2)));
    auto *body = f.key<NotesText>(u"release-notes-body"_s);
    QScrollBar *bar = f.panel()->body()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The scroll bar holds whole pixels, so each press moves by the rounded line step. With a step
    // of 19.5, two presses give 2 * 20 = 40 and not 39.
    const int step = int(std::lround(body->lineStep()));
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_Down);
    EXPECT_EQ(bar->value(), 2 * step);
    // One line back from two leaves exactly one step, so both directions use the same distance.
    QTest::keyClick(body, Qt::Key_Up);
    EXPECT_EQ(bar->value(), step);
}

struct VersionFixture : ScreensFixture {
    using ScreensFixture::ScreensFixture;
    // The version page takes the row's place, and a QPointer turns null if the row is deleted with
    // it.
    QPointer<SettingsVersion> row;
    // Read before the row is activated, so tests can check them whatever becomes of the row.
    QString rowTitle, rowSubtitle;

    // The settings panel with the version row, the row activated (the panel then shows the
    // version page in place of the row's page).
    void openVersionPage() {
        // The builder makes the row with the panel as its parent and keeps it, so that the code
        // after it can press it.
        openPanel(
            [this](ClientPanelState &panel) -> QWidget * {
                row = new SettingsVersion(*watch, &panel);
                return row;
            },
            u"Settings"_s);
        rowTitle = row->text();
        rowSubtitle = row->subtitle();
        row->click();
        pump();
    }
    VersionPage *page() const { return key<VersionPage>(u"version-page"_s); }
    UpdateButton *button(const QString &name) const { return key<UpdateButton>(name); }
};

TEST(VersionScreen, TheRowOpensThePageInsideTheSettingsPanel) {
    VersionFixture f;
    f.findRelease(offeredRelease(false));
    f.openVersionPage();
    EXPECT_EQ(f.rowTitle, u"Version and updates"_s);
    ASSERT_TRUE(f.page());
    // The version page lies inside the settings panel; no second panel is opened for it.
    EXPECT_EQ(f.panel()->innerPages(), 1);
    EXPECT_EQ(f.panel()->resolvedTitle(), u"Version and updates"_s);
    EXPECT_EQ(labelText(f, u"update-version-status"_s), u"Version 0.1.60 is available"_s);
    EXPECT_TRUE(shown(f.button(u"settings-update"_s)));
    // With an offer, installing is the main action and the check steps back to a text button.
    // Without one it is filled, as the test of a failed check shows.
    EXPECT_EQ(f.button(u"settings-check-update"_s)->props().kind, UpdateButton::Kind::text) << "with an offer";

    // "Later" snoozes and closes the panel.
    ASSERT_TRUE(shown(f.button(u"update-later"_s)));
    f.button(u"update-later"_s)->click();
    // The navigator has no current page once the panel has closed.
    ASSERT_TRUE(waitUntil([&] { return f.nav->current() == nullptr; })) << "the panel is closed";
    // Only the presence of the entry is checked, not its value.
    EXPECT_TRUE(f.prefs->values.contains(QString::fromLatin1(kPrefUpdateSnoozeBuild)));
}

// On a television the ring drawn 6 px around the focused button (2.5 px wide) must stay clear of
// its neighbour: "Later" stands apart from "Update"; the desktop keeps them together.
TEST(VersionScreen, OnATelevisionLaterStandsClearOfUpdatesRing) {
    // Each round builds its own fixture, because the mode has to be set before the page is made.
    for (const bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "desktop");
        VersionFixture f;
        f.ui->setTv(tv);
        f.findRelease(offeredRelease(false));
        f.openVersionPage();
        UpdateButton *update = f.button(u"settings-update"_s);
        UpdateButton *later = f.button(u"update-later"_s);
        ASSERT_TRUE(shown(update) && shown(later));
        // Distance from the lower edge of "Update" to the upper edge of "Later", in global
        // coordinates so that the buttons need not share a parent.
        const int gap = later->mapToGlobal(QPoint(0, 0)).y() - update->mapToGlobal(QPoint(0, update->height())).y();
        // The ring reaches 6 + 2.5 = 8.5 px out, rounded up to 9. Twice that, 18 px, keeps the
        // rings of both buttons apart.
        if (tv) EXPECT_GE(gap, 2 * 9) << "room for the ring of either";
        else EXPECT_EQ(gap, 0);
    }
}

TEST(VersionScreen, AMandatoryOfferHasNoLater) {
    VersionFixture f;
    // The installed build 59 is below the 61 this release demands, so it cannot be put off on this
    // page.
    f.findRelease(offeredRelease(true));
    f.openVersionPage();
    EXPECT_TRUE(shown(f.button(u"settings-update"_s)));
    EXPECT_FALSE(shown(f.button(u"update-later"_s)));
}

TEST(VersionScreen, ACheckHidesTheStatusAndShowsTheRingOrTheIconWithoutMotion) {
    VersionFixture f;
    // A failed check with no earlier offer, so the check button is the page's only action and is
    // filled.
    f.findRelease(std::nullopt);
    f.openVersionPage();
    EXPECT_EQ(labelText(f, u"update-version-status"_s), u"Could not check for updates. Try again."_s);
    EXPECT_EQ(f.button(u"settings-check-update"_s)->props().kind, UpdateButton::Kind::filled);
    EXPECT_EQ(f.button(u"settings-check-update"_s)->props().icon, UpdateIcon::refresh);

    f.holdCheck();
    // This pointer is used through all the states below, so the page has to update its button in
    // place; a page that rebuilt it would leave the pointer dangling.
    auto *check = f.button(u"settings-check-update"_s);
    // During a check the button itself carries the text, so a status line would say it twice.
    EXPECT_FALSE(shown(f.key(u"update-version-status"_s)));
    EXPECT_EQ(check->text(), u"Checking for updates…"_s);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->props().icon, UpdateIcon::progress);
    EXPECT_EQ(check->props().iconSize, 18);
    // Switched in the middle of the check: the page must follow the setting at once and show the
    // still icon, not only from the next check on.
    f.ui->setReduceMotion(true);
    f.pump();
    EXPECT_EQ(check->props().icon, UpdateIcon::refresh);

    // Must come before the release of the check, which answers with this value.
    f.release = offeredRelease(false);
    f.releaseCheck();
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(check->text(), u"Check for updates"_s);
    EXPECT_EQ(labelText(f, u"update-version-status"_s), u"Version 0.1.60 is available"_s);

    // Unlike a check, an installation keeps the status line and disables all three buttons.
    f.holdInstall();
    EXPECT_FALSE(f.button(u"settings-update"_s)->isEnabled());
    EXPECT_FALSE(f.button(u"update-later"_s)->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(labelText(f, u"update-version-status"_s), u"Downloading the update…"_s);
}

// The page must react to a change of the text scale while it is open, not only when it is built;
// the pump gives it the turn to do so.
TEST(VersionScreen, ALargeTextScaleStacksTheInstalledVersion) {
    VersionFixture f;
    f.findRelease(std::nullopt);
    f.openVersionPage();
    EXPECT_FALSE(f.page()->stacked());
    EXPECT_TRUE(shown(f.key(u"installed-version"_s)));
    f.ui->setTextScale(1.3);
    f.pump();
    EXPECT_TRUE(f.page()->stacked());
    // The separate label goes when the page stacks.
    EXPECT_FALSE(shown(f.key(u"installed-version"_s)));
}

TEST(VersionScreen, OnATelevisionTheRowCarriesTheVersionLineAndStatus) {
    VersionFixture f;
    f.ui->setTv(true);
    f.findRelease(offeredRelease(false));
    f.openVersionPage();
    // On the desktop the same row is titled "Version and updates"; here it names the app and its
    // version.
    EXPECT_EQ(f.rowTitle, u"QORV Client 0.1.58"_s);
    EXPECT_EQ(f.rowSubtitle, u"Version 0.1.60 is available"_s);
    // The install button takes the focus when there is an offer, so that the remote can press it
    // straight away.
    ASSERT_TRUE(waitUntil([&] { return f.button(u"settings-update"_s)->hasFocus(); }, std::chrono::seconds(2)));
}

// Each state's line on the version page, and a failure in the palette's error colour; after a
// failed check the earlier offer stays installable.
TEST(VersionScreen, EachStateShowsItsLineAndFailuresReadAsErrors) {
    VersionFixture f;
    // Opened before any check, so each line below arrives through an update of the open page.
    f.openVersionPage();
    EXPECT_FALSE(shown(f.key(u"update-version-status"_s))) << "nothing checked yet";
    // Looks the label up anew on each use, so no pointer is kept from one state to the next.
    const auto status = [&] { return f.key<Label>(u"update-version-status"_s); };
    // ASSERT_TRUE leaves only this lambda, not the test: it guards the two lines after it, and the
    // later states are still tried.
    const auto expectLine = [&](const QString &text, Tone tone) {
        ASSERT_TRUE(shown(status()));
        EXPECT_EQ(status()->text(), text);
        EXPECT_EQ(status()->props().tone, tone);
    };

    f.findRelease(std::nullopt);
    expectLine(u"Could not check for updates. Try again."_s, Tone::danger);
    EXPECT_FALSE(shown(f.button(u"settings-update"_s)));

    f.findRelease(offeredRelease(false, false, u"Faster start"_s));
    expectLine(u"Version 0.1.60 is available"_s, Tone::muted);

    // This failure follows a success. The line reports the failed check, yet the offer and its
    // notes from before are kept.
    f.findRelease(std::nullopt);
    expectLine(u"Could not check for updates. Try again."_s, Tone::danger);
    EXPECT_TRUE(shown(f.key(u"update-notes"_s)));
    EXPECT_TRUE(f.button(u"settings-update"_s)->isEnabled());

    // Clears the failed check first, because its line would win over the problem of the
    // installation that follows.
    f.findRelease(offeredRelease(false));
    f.install(UpdateProblem::failed);
    expectLine(u"The update could not be installed."_s, Tone::danger);

    // A successful installation removes the problem of the one before, and the ready state then
    // wins over the offer.
    f.install(std::nullopt);
    expectLine(u"Ready to install"_s, Tone::muted);

    // Busy wins over ready. It stands last because the held installation stays open to the end of
    // the test.
    f.holdInstall();
    expectLine(u"Downloading the update…"_s, Tone::muted);
}

// A failure stays on the page only until a check gets through: the success before it does not
// hold back the check that the app's return to the front or a new connection starts.
TEST(VersionScreen, AFailedCheckClearsOnceALaterCheckSucceeds) {
    VersionFixture f;
    f.openVersionPage();
    const auto status = [&] { return f.key<Label>(u"update-version-status"_s); };
    // Both ways to start a check by itself are tried on one fixture, so the second round also
    // begins after a success.
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "back to the front" : "connected");
        // A success and then a failure: the state in which the earlier success could wrongly hold
        // the next check back.
        f.findRelease(offeredRelease(false));
        f.findRelease(std::nullopt);
        ASSERT_EQ(status()->text(), u"Could not check for updates. Try again."_s);
        ASSERT_TRUE(f.button(u"settings-update"_s)->isEnabled());

        f.release = offeredRelease(false);
        // Taken after both checks above, so only the check started below can raise the count: from
        // 2, say, to exactly 3.
        const int before = f.fetches;
        if (road == 0) f.watch->didChangeAppLifecycleState(Qt::ApplicationActive);
        else f.watch->noteConnected();
        // The result is not tested here; if the check never starts, the wait runs out and the
        // count below fails.
        waitUntil([&] { return f.fetches > before && !f.watch->view().checking; });
        f.pump();
        EXPECT_EQ(f.fetches, before + 1);
        EXPECT_EQ(status()->text(), u"Version 0.1.60 is available"_s);
        EXPECT_EQ(status()->props().tone, Tone::muted);
        // That success holds back the next one again.
        f.watch->noteConnected();
        f.pump();
        // Still one more than before: after a success, a new connection starts no check.
        EXPECT_EQ(f.fetches, before + 1);
    }
}

TEST(VersionScreen, OnATelevisionAFailedCheckReadsAsAnError) {
    VersionFixture f;
    f.ui->setTv(true);
    f.findRelease(std::nullopt);
    // Declared after the fixture, so it is destroyed first and leaves its parent before the root
    // goes.
    SettingsVersion row(*f.watch, f.root.get());
    EXPECT_EQ(row.subtitle(), u"Could not check for updates. Try again."_s);
    // No layout manages this row, so it has to be given its size before it can be grabbed.
    row.resize(340, row.sizeHint().height());
    row.show();
    // The subtitle is painted in the error colour.
    const QImage image = row.grab().toImage();
    const QColor danger = f.ui->palette().danger;
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the differences of the three channels, since smoothed glyph edges mix with
            // the background and may miss the exact colour. Differences of 10, 12 and 15 make 37
            // and match; 20 in each make 60 and do not. One such pixel is enough and ends both
            // loops.
            found = std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) +
                        std::abs(c.blue() - danger.blue()) < 40;
        }
    EXPECT_TRUE(found);
}

}  // namespace
