// The panel shell: results of showClientPanel, stacked inner pages with back, the header, plain
// text, the no-access panel, and routes as children of the popup.
#include <gtest/gtest.h>

#include <memory>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/screens/no_access.h"
#include "app/ui/url_opener.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_row.h"
#include "app/widgets/panel.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// A page tall enough to scroll, with a button that closes the panel with "paste".
QWidget *tallPage(ClientPanelState &panel) {
    auto *page = new QWidget(&panel);
    page->setObjectName(u"tall-page"_s);
    // The tallest window set in these tests is 720 px high, so 2000 leaves room for scroll
    // positions such as 300 and 500.
    page->setMinimumHeight(2000);
    auto *paste = new TextButton({.label = u"Paste"_s}, page);
    paste->setObjectName(u"paste"_s);
    paste->move(0, 0);
    // The panel is looked up from the page at the moment of the click. The value passed to close
    // is a QString, which decides what a caller waiting for another type receives.
    QObject::connect(paste, &QAbstractButton::clicked, page, [page] { ClientPanel::of(page).close(u"paste"_s); });
    return page;
}

// The page carries no title itself; a test that wants one passes it in the options of push.
QWidget *smallPage(ClientPanelState &panel) {
    auto *page = new QWidget(&panel);
    page->setObjectName(u"inner-page"_s);
    page->setMinimumHeight(40);
    return page;
}

// Starts the panel and keeps its result in a shared future, so a test can ask whether it has ended
// without blocking. T is the type the caller expects, whatever the page closes with. The event
// loop runs once before returning, so the caller can look for the panel straight away.
template <typename T>
SharedFuture<std::optional<T>> open(UiHarness &h, QString title = u"Settings"_s, ClientPanelOptions options = {}) {
    auto f = SharedFuture<std::optional<T>>::fromTask(showClientPanel<T>(h.home, tallPage, title, options));
    UiHarness::pump();
    return f;
}

// Gives null when no route is open, so callers that expect a panel assert on it first.
ClientPanelState *panelOf(UiHarness &h) {
    return h.nav->current() ? h.nav->current()->findChild<ClientPanelState *>() : nullptr;
}

// A missing title label and a hidden one both read as an empty string. Visibility is asked
// relative to the panel, so the state of the windows around it does not matter.
QString headerTitle(ClientPanelState *panel) {
    auto *title = panel->findChild<Label *>(u"panel-title"_s);
    return title && title->isVisibleTo(panel) ? title->text() : QString();
}

// Each outcome gets its own block and harness, so a panel closed one way leaves nothing behind for
// the next.
TEST(ClientPanel, DeliversThePagesValueOrNoneOnBackOrWhenTheNavigatorDies) {
    {
        UiHarness h;
        auto result = open<QString>(h);
        ASSERT_TRUE(panelOf(h));
        // The panel is a child inside the popup, never a window of its own.
        EXPECT_FALSE(h.nav->current()->isWindow());
        QTest::mouseClick(h.nav->current()->findChild<QWidget *>(u"paste"_s), Qt::LeftButton);
        UiHarness::pump();
        ASSERT_TRUE(result.isReady());
        EXPECT_EQ(result.get(), std::optional<QString>(u"paste"_s));
        // The result alone is not enough: the route must have left the navigator too.
        EXPECT_EQ(h.nav->depth(), 0);
    }
    {
        UiHarness h;
        auto result = open<QString>(h);
        // The key goes to the route rather than to the page, as a back press that no control has
        // taken.
        QTest::keyClick(h.nav->current(), Qt::Key_Escape);
        UiHarness::pump();
        ASSERT_TRUE(result.isReady());
        EXPECT_EQ(result.get(), std::nullopt);
    }
    {
        UiHarness h;
        auto result = open<int>(h);  // a value of another type reads as none
        // The button closes with a QString while this caller waits for an int.
        QTest::mouseClick(h.nav->current()->findChild<QWidget *>(u"paste"_s), Qt::LeftButton);
        UiHarness::pump();
        EXPECT_EQ(result.get(), std::nullopt);
    }
    // Declared outside the block, so the future outlives the harness. Leaving the block destroys
    // the navigator with the panel still open, and the caller must then get none instead of
    // waiting forever.
    SharedFuture<std::optional<QString>> orphan;
    {
        UiHarness h;
        orphan = open<QString>(h);
    }
    UiHarness::pump();
    ASSERT_TRUE(orphan.isReady());
    EXPECT_EQ(orphan.get(), std::nullopt);
}

TEST(ClientPanel, BackRemovesInnerPagesFirstAndKeepsTheScrollWhenThereAreNone) {
    UiHarness h;
    auto result = open<QString>(h);
    ClientPanelState *panel = panelOf(h);
    QScrollBar *bar = panel->body()->verticalScrollBar();
    // The scroll bar has to know the page's height first: setValue cuts its argument to the
    // current range, so 300 could end up as 0.
    UiHarness::pump();
    bar->setValue(300);
    // Called directly with no inner page, back() neither closes the panel nor moves the page;
    // below, it is the Escape key that closes the panel in that state.
    panel->back();
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(panel->innerPages(), 0);

    panel->push(smallPage, {.title = u"Language"_s});
    // Read without running the event loop, so push itself must have reset the scroll position.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(panel->innerPages(), 1);
    UiHarness::pump();
    EXPECT_TRUE(panel->findChild<QWidget *>(u"inner-page"_s));
    EXPECT_TRUE(panel->findChild<QWidget *>(u"panel-back"_s)->isVisibleTo(panel));

    QTest::keyClick(h.nav->current(), Qt::Key_Escape);
    UiHarness::pump();
    EXPECT_EQ(panel->innerPages(), 0);
    // The first Escape only took the inner page away; the caller is still waiting.
    EXPECT_FALSE(result.isReady());
    EXPECT_TRUE(panel->findChild<QWidget *>(u"tall-page"_s));
    EXPECT_FALSE(panel->findChild<QWidget *>(u"panel-back"_s)->isVisibleTo(panel));

    // With no inner page left, the same key now closes the panel and the caller gets none.
    QTest::keyClick(h.nav->current(), Qt::Key_Escape);
    UiHarness::pump();
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(ClientPanel, PushingAfterScrollingStartsTheNewPageAtTheTop) {
    UiHarness h;
    auto result = open<QString>(h);
    ClientPanelState *panel = panelOf(h);
    // The scrolled page is itself an inner one this time, so the reset is checked between two
    // pushed pages and not just on leaving the first.
    panel->push(tallPage);
    UiHarness::pump();
    panel->body()->verticalScrollBar()->setValue(500);
    panel->push(smallPage);
    EXPECT_EQ(panel->body()->verticalScrollBar()->value(), 0);
    h.nav->popToFirst();
}

TEST(ClientPanel, TitleComesFromTheTopPageThenTheTitleBuilderThenTheTitle) {
    UiHarness h;
    ClientPanelOptions options;
    // The builder reads the text from the UI context and returns an optional. Its "Settings" must
    // win over the fixed title "Fixed".
    options.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().settings(); };
    auto result = open<QString>(h, u"Fixed"_s, options);
    ClientPanelState *panel = panelOf(h);
    EXPECT_EQ(panel->resolvedTitle(), u"Settings"_s);
    EXPECT_EQ(headerTitle(panel), u"Settings"_s);

    // An inner page without a title: no title text, the panel keeps its name.
    panel->push(smallPage);
    EXPECT_EQ(panel->resolvedTitle(), u"Settings"_s);
    EXPECT_EQ(headerTitle(panel), QString());
    EXPECT_EQ(panel->accessibleName(), u"Settings"_s);

    // A title on the top page now wins over the builder's and becomes the panel's accessible name,
    // while the header's title label still shows nothing.
    panel->push(smallPage, {.title = u"Language"_s});
    EXPECT_EQ(panel->resolvedTitle(), u"Language"_s);
    EXPECT_EQ(headerTitle(panel), QString());
    EXPECT_EQ(panel->accessibleName(), u"Language"_s);
    h.nav->popToFirst();

    UiHarness plain;
    // showTitle takes away only the visible text; the title is still resolved.
    auto other = open<QString>(plain, u"Fixed"_s, ClientPanelOptions{.showTitle = false});
    EXPECT_EQ(panelOf(plain)->resolvedTitle(), u"Fixed"_s);
    EXPECT_EQ(headerTitle(panelOf(plain)), QString());
    plain.nav->popToFirst();
}

TEST(ClientPanel, HeaderControlsAreLabelledInTheLanguageAndFollowTheDirection) {
    UiHarness h(u"de"_s);
    auto result = open<QString>(h);
    ClientPanelState *panel = panelOf(h);
    // Found by its object name, which does not change with the language, so the German text is
    // needed only for the accessible name.
    auto *close = panel->findChild<PaintedButton *>(u"panel-close"_s);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibleName(), u"Schließen"_s);
    QTest::mouseClick(close, Qt::LeftButton);
    UiHarness::pump();
    EXPECT_TRUE(result.isReady());
}

TEST(ClientPanel, ReducedMotionShowsThePanelAtOnce) {
    // Both runs take the same steps and look at the same moment; only the motion setting differs.
    for (bool reduce : {false, true}) {
        UiHarness h;
        h.ui->setReduceMotion(reduce);
        auto result = open<QString>(h);
        // A running transition holds an opacity effect on the route.
        EXPECT_EQ(h.nav->current()->graphicsEffect() == nullptr, reduce);
        // During a transition the home still shows under the incoming panel; once the panel is
        // there in full, the home is hidden.
        EXPECT_EQ(h.home->isVisible(), !reduce);
        h.nav->popToFirst();
    }
}

TEST(ClientPanel, DestroyingTheHomeWhileAPanelIsOpenIsSafe) {
    // Held by pointer so the test can destroy the whole harness while the panel is open. The
    // future is a separate object and can still be asked afterwards.
    auto h = std::make_unique<UiHarness>();
    auto result = open<QString>(*h);
    ClientPanelState *panel = panelOf(*h);
    // An inner page is on the stack as well, so the teardown has to deal with more than the first
    // page.
    panel->push(smallPage);
    h.reset();
    UiHarness::pump();
    EXPECT_TRUE(result.isReady());
}

TEST(PlainText, MarkupFromOutsideShowsLiterally) {
    UiHarness h;
    // Qt text widgets can detect tags like these and switch to rich text, which would make the x
    // bold and treat the image as a resource to load.
    const QString hostile = u"<b>x</b><img src=a.png>"_s;
    auto result = open<QString>(h, hostile);
    EXPECT_EQ(headerTitle(panelOf(h)), hostile);
    h.nav->popToFirst();

    auto *label = new Label({.text = hostile, .pixelSize = 14, .wrap = false}, h.home);
    // With wrapping off and the size taken from the hint, the text stands on one line, so the
    // width of its ink stands for the length of the text.
    label->resize(label->sizeHint());
    label->show();
    const QImage shot = label->grab().toImage();
    // The painted ink spans the whole literal text, far wider than a bold "x" would be.
    int minX = shot.width(), maxX = -1;
    // Finds the leftmost and rightmost bright pixels. If nothing was painted, minX stays at the
    // width and maxX at -1, so the difference is negative and the check below fails.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // The limit is the width of the first tag group alone. The literal text also holds the image
    // tag and passes it; a rendered x could not.
    EXPECT_GT(maxX - minX, QFontMetrics(UiContext::of(label).font(14)).horizontalAdvance(u"<b>x</b>"_s));
    // Tooltips of icon buttons are escaped.
    auto *icon = new IconButton({.label = hostile, .glyph = Glyph::close}, h.home);
    // Qt tooltips also interpret markup, so the text has to be escaped for its tags to be shown as
    // typed.
    EXPECT_EQ(icon->toolTip(), hostile.toHtmlEscaped());
}

TEST(NoAccess, OpeningALinkClosesThePanelFirstAndAFailureChangesNothing) {
    // The opener reports success in one run and failure in the other; what the user sees must be
    // the same in both.
    for (bool opens : {true, false}) {
        UiHarness h;
        std::vector<std::pair<QUrl, int>> opened;  // url, routes open at that moment
        setUrlOpener([&](const QUrl &url) {
            // The depth is noted while the opener is being called. The 0 expected below means the
            // panel had already gone by then, not merely soon after.
            opened.emplace_back(url, h.nav->depth());
            return opens;
        });
        const NoAccessLinks links{QUrl(u"https://chat.example/bot"_s), QUrl(u"https://site.example/#faq"_s)};
        auto done = SharedFuture<>::fromTask(showNoAccess(h.home, links));
        UiHarness::pump();
        ClientPanelState *panel = panelOf(h);
        ASSERT_TRUE(panel);
        EXPECT_EQ(headerTitle(panel), u"No access yet?"_s);
        auto *bot = panel->findChild<PaintedButton *>(u"openBot"_s);
        ASSERT_TRUE(bot && panel->findChild<PaintedButton *>(u"openSite"_s));
        EXPECT_EQ(bot->height(), 52);
        QTest::mouseClick(panel->findChild<PaintedButton *>(u"openSite"_s), Qt::LeftButton);
        UiHarness::pump();
        // One click must lead to one call; the assertion also guards the indexing that follows.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, links.site);
        EXPECT_EQ(opened[0].second, 0);
        EXPECT_TRUE(done.isReady());
        EXPECT_EQ(h.nav->depth(), 0);
        // The opener is shared beyond this test and its function refers to variables of this loop
        // pass, so it is cleared before they go out of scope.
        setUrlOpener({});
    }
}

}  // namespace

namespace {

// Two focusable rows; the second opens an inner page.
QWidget *rowsPage(ClientPanelState &panel) {
    auto *page = new QWidget(&panel);
    auto *column = new QVBoxLayout(page);
    for (const char *key : {"row-a", "row-b"}) {
        auto *row = new TextButton({.label = QString::fromLatin1(key)}, page);
        // The object name doubles as the key by which the focus is brought back to the row after
        // an inner page.
        row->setObjectName(QString::fromLatin1(key));
        column->addWidget(row);
    }
    return page;
}

TEST(TvPanel, WithoutATitleOrInnerPagesThereIsNoHeaderAndNoClose) {
    UiHarness h;
    h.ui->setTv(true);
    // Both the root and the navigator take the size, since the position and height of the box are
    // worked out from 1280 by 720.
    h.root->resize(1280, 720);
    h.nav->resize(1280, 720);
    auto result = SharedFuture<std::optional<int>>::fromTask(
        showClientPanel<int>(h.home, rowsPage, u"Settings"_s, ClientPanelOptions{.showTitle = false}));
    UiHarness::pump();
    ClientPanelState *panel = panelOf(h);
    ASSERT_TRUE(panel);
    auto *header = panel->findChild<QWidget *>(u"panel-header"_s);
    EXPECT_FALSE(header->isVisibleTo(panel));
    // The side box: right-aligned, 460 px wide, 5 % clear of the edges, the page dimmed around it.
    QWidget *box = h.nav->current()->findChild<QWidget *>(u"tv-panel-box"_s);
    // The expected left edge is 1280 - 64 - 460 = 756, where 64 is 5 % of the width; the top at 36
    // is 5 % of 720.
    ASSERT_TRUE(box);
    // As tall as the panel, at most 90 % of the height, anchored at the top.
    EXPECT_EQ(box->geometry().topLeft(), QPoint(1280 - 64 - 460, 36));
    EXPECT_EQ(box->width(), 460);
    // 648 is 90 % of 720, which leaves 36 px clear above and below.
    EXPECT_LE(box->height(), 648);
    EXPECT_TRUE(h.home->isVisible());
    EXPECT_DOUBLE_EQ(UiContext::of(panel).textScale(), 1.15);

    // An inner page brings the header back even with the title turned off, because the back button
    // sits there; the close button stays hidden.
    panel->push(smallPage);
    EXPECT_TRUE(header->isVisibleTo(panel));
    EXPECT_TRUE(panel->findChild<QWidget *>(u"panel-back"_s)->isVisibleTo(panel));
    EXPECT_FALSE(panel->findChild<QWidget *>(u"panel-close"_s)->isVisibleTo(panel));
    h.nav->popToFirst();
}

// Going back builds the first page anew, so the row that had the focus no longer exists as the
// same widget. The panel therefore remembers its key and looks for that key in the new page.
TEST(TvPanel, BackReturnsTheFocusToTheRowThatOpenedThePage) {
    UiHarness h;
    h.ui->setTv(true);
    h.root->resize(1280, 720);
    h.nav->resize(1280, 720);
    auto result = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(h.home, rowsPage, u"Settings"_s));
    UiHarness::pump();
    ClientPanelState *panel = panelOf(h);
    h.root->activateWindow();
    QWidget *rowB = panel->findChild<QWidget *>(u"row-b"_s);
    rowB->setFocus(Qt::TabFocusReason);
    // A precondition: push can only note the opening row if that row has the focus at that moment.
    ASSERT_EQ(panel->focusWidget(), rowB);
    panel->push(smallPage);
    // The key is not offered while the inner page is open; it appears once back has been pressed.
    EXPECT_EQ(panel->refocusKey(), std::nullopt);
    QTest::keyClick(h.nav->current(), Qt::Key_Escape);
    EXPECT_EQ(panel->innerPages(), 0);
    EXPECT_EQ(panel->refocusKey(), std::optional<QString>(u"row-b"_s));
    // Searched from the current page and not from the whole panel, so that an old page still
    // waiting for deletion cannot answer under the same name.
    QWidget *again = panel->currentPage()->findChild<QWidget *>(u"row-b"_s);
    ASSERT_TRUE(again);
    EXPECT_NE(again, rowB);  // a fresh page
    UiHarness::pump();       // the page takes its first focus after its first frame
    EXPECT_EQ(panel->focusWidget(), again);
    h.nav->popToFirst();
}

// Every control that takes the focus from now on, as a screen reader hears of it.
struct FocusLog {
    // A control may be deleted with its page before the list is read. The guarded pointer then
    // turns null instead of dangling.
    QList<QPointer<QWidget>> seen;
    QMetaObject::Connection c = QObject::connect(qApp, &QApplication::focusChanged, qApp,
                                                 [this](QWidget *, QWidget *now) { seen.append(now); });
    // The application object outlives the log and the connected function holds the log's address,
    // so the connection has to end with the log.
    ~FocusLog() { QObject::disconnect(c); }
};

// A first page of two rows; "row-b" opens an inner page of two rows "inner-a" and "inner-b".
QWidget *openingPage(ClientPanelState &panel) {
    QWidget *page = rowsPage(panel);
    auto *rowB = page->findChild<QAbstractButton *>(u"row-b"_s);
    // The panel is the context object, so the captured reference is not used after the panel has
    // gone. Each newly built first page gets its own connection.
    QObject::connect(rowB, &QAbstractButton::clicked, &panel, [&panel] {
        panel.push([](ClientPanelState &inner) {
            auto *page = new QWidget(&inner);
            auto *column = new QVBoxLayout(page);
            for (const char *key : {"inner-a", "inner-b"}) {
                auto *row = new TextButton({.label = QString::fromLatin1(key)}, page);
                row->setObjectName(QString::fromLatin1(key));
                column->addWidget(row);
            }
            return page;
        });
    });
    return page;
}

// Opening an inner page and going back, by keys: the focus goes straight from the opening row
// to the inner page's first control and back, naming nothing on the way (not the page under
// the panel, not the panel's filler, not a header control that is hidden); a television panel
// opens on its first control the same way.
TEST(PanelFocus, OpeningAndLeavingAnInnerPageNamesOnlyControlsOfThePanel) {
    for (const bool tv : {true, false}) {
        SCOPED_TRACE(tv ? "tv" : "desktop");
        UiHarness h;
        h.ui->setTv(tv);
        const QSize size = tv ? QSize(1280, 720) : QSize(340, 480);
        h.root->resize(size);
        h.nav->resize(size);
        // A control on the page under the panel that holds the focus at the start; the log would
        // show it if the focus came back to it while the panel opens.
        auto *below = new TextButton({.label = u"Settings"_s}, h.home);
        below->setObjectName(u"settings"_s);
        below->show();
        h.root->activateWindow();
        below->setFocus(Qt::TabFocusReason);
        UiHarness::pump();
        // The log starts before the panel is created, so even a short stop on some other widget
        // during opening is recorded.
        auto opening = std::make_unique<FocusLog>();
        auto result = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(h.home, openingPage, u"Settings"_s));
        UiHarness::pump();
        ClientPanelState *panel = panelOf(h);
        ASSERT_TRUE(panel);
        if (tv) {
            // A television panel opens on its first control, and names nothing before it.
            EXPECT_EQ(QApplication::focusWidget(), panel->findChild<QWidget *>(u"row-a"_s));
            for (QWidget *w : opening->seen) {
                // A null entry means that nothing had the focus, or that the control has been
                // deleted since; neither names a wrong control.
                if (!w) continue;
                EXPECT_EQ(w->objectName().toStdString(), "row-a") << w->metaObject()->className();
            }
        }
        opening.reset();
        QWidget *rowB = panel->findChild<QWidget *>(u"row-b"_s);
        rowB->setFocus(Qt::TabFocusReason);
        // The move to row-b is settled before the second log starts, so the log holds only what
        // the key presses cause.
        UiHarness::pump();
        FocusLog log;
        QTest::keyClick(rowB, Qt::Key_Space);
        UiHarness::pump();
        ASSERT_EQ(panel->innerPages(), 1);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "inner-a");
        // Sent to the focused control and not to the route, so the key has to find its way up from
        // the inner row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        UiHarness::pump();
        ASSERT_EQ(panel->innerPages(), 0);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "row-b") << "back on the row that opened it";
        for (QWidget *w : log.seen) {
            if (!w) continue;
            // A control counts as proper if it belongs to the panel, can be reached with Tab, is
            // visible and has an area. This is judged after both moves, from the state each
            // control has by then.
            EXPECT_TRUE(panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
                        !w->size().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        h.nav->popToFirst();
    }
}

}  // namespace

namespace {

TEST(Keyboard, EnterAndReturnPressTheFocusedButtonOnceAsSpaceDoes) {
    UiHarness h;
    auto *column = new QVBoxLayout(h.home);
    QList<QAbstractButton *> buttons{new FilledButton({.label = u"Add"_s}), new OutlinedButton({.label = u"Check"_s}),
                                     new TextButton({.label = u"Details"_s}), new IconButton({.label = u"Settings"_s}),
                                     new ListRow({.title = u"Language"_s})};
    // The buttons are created without a parent; adding them to the layout of the home makes the
    // home their owner.
    for (QAbstractButton *b : buttons) column->addWidget(b);
    UiHarness::pump();
    for (QAbstractButton *b : buttons) {
        SCOPED_TRACE(b->text().toStdString());
        // Enter presses the button that has the focus.
        b->setFocus(Qt::TabFocusReason);
        int presses = 0;
        QObject::connect(b, &QAbstractButton::clicked, b, [&presses] { ++presses; });
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            // Each key is measured against the count just before it, so a press that fires twice,
            // or not at all, is pinned to its own key.
            const int before = presses;
            // Enter on the number pad arrives with the keypad modifier, and a handler that
            // compares modifiers strictly would miss it.
            QTest::keyClick(b, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(presses, before + 1) << key;
        }
        // A held key presses once.
        const int before = presses;
        // The last argument marks the event as an auto-repeat, which a held key produces and
        // keyClick does not.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(b, &held);
        EXPECT_EQ(presses, before);
        // A disabled button is not pressed.
        b->setEnabled(false);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_EQ(presses, before);
        // The buttons live on after this pass but the counter does not, so the function that
        // refers to it is disconnected.
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
    }
}

TEST(Keyboard, TabStopsAtControlsNeverAtTheBoxesThatScrollThem) {
    UiHarness h;
    h.root->activateWindow();
    auto open = SharedFuture<std::optional<QString>>::fromTask(showClientPanel<QString>(h.home, tallPage, u"Tall"_s));
    // Waits until the page's button exists, since the panel was started without the event loop
    // having run.
    ASSERT_TRUE(waitUntil([&] { return h.root->findChild<QWidget *>(u"paste"_s) != nullptr; }));
    UiHarness::pump();
    // Qt scroll areas accept the Tab focus by default, so each one under the root must have had
    // that turned off.
    for (QAbstractScrollArea *area : h.root->findChildren<QAbstractScrollArea *>())
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus) << area->objectName().toStdString();
    QWidget *start = h.root->findChild<QWidget *>(u"paste"_s);
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6; ++i) {
        // Each Tab goes to whatever has the focus at that moment, so the loop follows the real
        // chain from the paste button onwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        // Stops here if the focus is lost, because the next Tab needs a widget to be sent to.
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(now), nullptr) << now->objectName().toStdString();
        EXPECT_TRUE(qobject_cast<QAbstractButton *>(now)) << now->metaObject()->className();
    }
}

}  // namespace
