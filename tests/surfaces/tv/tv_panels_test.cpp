// The client panel on a television: every page in one remote-control page, the control that
// opened a subpage focused again when it closes (by the remote's back key or the header's back
// control, named itself or by an ancestor, two levels deep), a page's own first focus kept; the
// focused painted button, update button, report chip and check box without a second outline
// inside the ring, the add-access field and button in frames of their own; and screenshots of the
// TV settings sheet and of a subpage closed back onto its opener at 1920 × 1080 and 1280 × 720 in
// English, German and Arabic, and of the version page, the report sheet and the add-access sheet
// at 1280 × 720 in English and Arabic, in <build>/screens/tv.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/home/home_dialogs.h"
#include "app/screens/add_access_sheet.h"
#include "app/screens/no_access.h"
#include "app/screens/report_sheet.h"
#include "app/screens/settings_sheet.h"
#include "app/screens/settings_version.h"
#include "app/screens/update_controls.h"
#include "app/ui/focus_order.h"
#include "app/ui/theme_choice.h"
#include "app/updates/update_watch.h"
#include "app/widgets/buttons.h"
#include "app/widgets/panel.h"
#include "app/widgets/toast.h"
#include "app/widgets/tv_focus.h"
#include "tv_home_fixture.h"
#include "tv_test_support.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// A key from the remote, as QTest sends it to the focused control.
void click(int key) {
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key));
    TvRoot::pump();
}

// A widget for a failure message: its class and its name, else its nearest named ancestor's.
std::string describe(const QWidget *w) {
    std::string out = w->metaObject()->className();
    for (const QWidget *a = w; a; a = a->parentWidget()) {
        if (!a->objectName().isEmpty()) return out + " in " + a->objectName().toStdString();
    }
    return out;
}

// The control that holds the focus: its own name, else its nearest named ancestor's.
QString focusedKey() {
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) return w->objectName();
    }
    return {};
}

// A page of three rows "<prefix>-0" … "-2"; each opens `next`. With `byAncestor` the rows are
// unnamed buttons inside named boxes.
QWidget *rowsPage(ClientPanelState &panel, const QString &prefix, PageBuilder next, bool byAncestor = false) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    for (int i = 0; i < 3; ++i) {
        auto *row = new OutlinedButton({.label = prefix + u' ' + QString::number(i), .height = 48});
        const QString key = prefix + u'-' + QString::number(i);
        if (byAncestor) {
            auto *box = new QWidget;
            box->setObjectName(key);
            (new QVBoxLayout(box))->addWidget(row);
            column->addWidget(box);
        } else {
            row->setObjectName(key);
            column->addWidget(row);
        }
        if (next) QObject::connect(row, &QAbstractButton::clicked, &panel, [&panel, next] { panel.push(next); });
    }
    return page;
}

struct TvPanel {
    TvRoot tv{QSize(1280, 720)};
    QWidget *context = tv.show(new QWidget);
    ClientPanelState *state = nullptr;
    SharedFuture<std::optional<int>> done;

    explicit TvPanel(PageBuilder first, ClientPanelOptions options = {}) {
        done = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
            context,
            [this, first](ClientPanelState &panel) {
                state = &panel;
                return first(panel);
            },
            u"Panel"_s, std::move(options)));
        waitUntil([&] { return state && state->currentPage() && QApplication::focusWidget() &&
                               state->isAncestorOf(QApplication::focusWidget()); });
    }
    TvPanelPage *page() const { return qobject_cast<TvPanelPage *>(state->currentPage()); }
    int wrappers() const { return int(state->findChildren<TvPanelPage *>().size()); }
    // Waits for the page on top to take its first focus.
    bool settled(int innerPages) const {
        return waitUntil([&] {
            return state->innerPages() == innerPages && page() && QApplication::focusWidget() &&
                   page()->isAncestorOf(QApplication::focusWidget());
        });
    }
};

TEST(TvPanels, BackFocusesTheRowThatOpenedTheSubpage) {
    for (bool byAncestor : {false, true}) {
        SCOPED_TRACE(byAncestor ? "named by an ancestor" : "named itself");
        PageBuilder inner = [](ClientPanelState &panel) { return rowsPage(panel, u"inner"_s, {}); };
        TvPanel f([inner, byAncestor](ClientPanelState &panel) { return rowsPage(panel, u"row"_s, inner, byAncestor); });
        ASSERT_TRUE(f.page()) << "a television page";
        EXPECT_EQ(focusedKey(), u"row-0"_s);
        click(Qt::Key_Down);
        click(Qt::Key_Down);
        ASSERT_EQ(focusedKey(), u"row-2"_s);
        click(Qt::Key_Select);
        ASSERT_TRUE(f.settled(1));
        EXPECT_EQ(focusedKey(), u"inner-0"_s) << "a subpage starts at its first control";
        EXPECT_FALSE(f.page()->props().openerKey);
        click(Qt::Key_Back);
        ASSERT_TRUE(f.settled(0));
        EXPECT_EQ(f.state->refocusKey(), u"row-2"_s);
        EXPECT_EQ(f.page()->props().openerKey, u"row-2"_s);
        EXPECT_EQ(focusedKey(), u"row-2"_s);
        EXPECT_FALSE(f.done.isReady());
    }
}

TEST(TvPanels, EachLevelReturnsToItsOwnOpenerAlsoThroughTheHeadersBack) {
    PageBuilder third = [](ClientPanelState &panel) { return rowsPage(panel, u"third"_s, {}); };
    PageBuilder second = [third](ClientPanelState &panel) { return rowsPage(panel, u"second"_s, third); };
    TvPanel f([second](ClientPanelState &panel) { return rowsPage(panel, u"first"_s, second); });
    click(Qt::Key_Down);
    click(Qt::Key_Return);
    ASSERT_TRUE(f.settled(1));
    click(Qt::Key_Down);
    click(Qt::Key_Down);
    ASSERT_EQ(focusedKey(), u"second-2"_s);
    click(Qt::Key_Select);
    ASSERT_TRUE(f.settled(2));
    // The header's back control on the way: Up from the first row reaches it.
    click(Qt::Key_Up);
    ASSERT_EQ(focusedKey(), u"panel-back"_s);
    click(Qt::Key_Select);
    ASSERT_TRUE(f.settled(1));
    EXPECT_EQ(focusedKey(), u"second-2"_s);
    click(Qt::Key_Escape);
    ASSERT_TRUE(f.settled(0));
    EXPECT_EQ(focusedKey(), u"first-1"_s);
    click(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return f.done.isReady(); }));
}

TEST(TvPanels, APageIsWrappedOnceAndKeepsItsOwnFirstFocus) {
    // A builder that wraps its page itself: the panel hands that page the opener, no second wrap.
    TvPanelPage *own = nullptr;
    PageBuilder inner = [](ClientPanelState &panel) { return rowsPage(panel, u"inner"_s, {}); };
    TvPanel f([&own, inner](ClientPanelState &panel) {
        own = new TvPanelPage(rowsPage(panel, u"row"_s, inner), {});
        return own;
    });
    EXPECT_EQ(f.page(), own);
    EXPECT_EQ(f.wrappers(), 1);
    click(Qt::Key_Down);
    click(Qt::Key_Select);
    ASSERT_TRUE(f.settled(1));
    EXPECT_EQ(f.wrappers(), 1) << "the old page is gone with its wrapper";
    click(Qt::Key_Back);
    ASSERT_TRUE(f.settled(0));
    EXPECT_EQ(f.wrappers(), 1);
    EXPECT_EQ(focusedKey(), u"row-1"_s);

    // A control marked for first focus takes it when no opener is named.
    TvPanel marked([](ClientPanelState &panel) {
        QWidget *page = rowsPage(panel, u"row"_s, {});
        markFirstFocus(page->findChild<QWidget *>(u"row-1"_s));
        return page;
    });
    EXPECT_EQ(focusedKey(), u"row-1"_s);

    // Read from the top: only the first page.
    TvPanel reading([inner](ClientPanelState &panel) { return rowsPage(panel, u"row"_s, inner); },
                    {.tvReadFromTop = true});
    ASSERT_TRUE(reading.page());
    EXPECT_TRUE(reading.page()->props().remoteScroll);
    reading.state->push(inner);
    ASSERT_TRUE(reading.settled(1));
    EXPECT_FALSE(reading.page()->props().remoteScroll);
}

// A page read from the top is the first focus stop itself; a screen reader names it by the panel.
TEST(TvPanels, APageReadFromTheTopIsNamedByItsPanel) {
    TvPanel reading([](ClientPanelState &panel) { return rowsPage(panel, u"row"_s, {}); }, {.tvReadFromTop = true});
    ASSERT_TRUE(reading.page());
    ASSERT_EQ(QApplication::focusWidget(), reading.page());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(reading.page());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), u"Panel"_s);
    EXPECT_TRUE(node->state().focused);
}

TEST(TvPanels, NoAccessAndLanguagePanelsHaveOneTelevisionPage) {
    TvRoot tv(QSize(1280, 720));
    QWidget *context = tv.show(new QWidget);
    auto count = [&] { return tv.root->findChildren<TvPanelPage *>().size(); };
    spawn(showNoAccess(context));
    ASSERT_TRUE(waitUntil([&] { return count() > 0; }));
    TvRoot::pump();
    EXPECT_EQ(count(), 1);
    tv.nav->popToFirst();
    TvRoot::pump();
    auto dialogs = std::make_shared<PageDialogs>(context);
    spawn(dialogs->openLanguage());
    ASSERT_TRUE(waitUntil([&] { return count() > 0; }));
    TvRoot::pump();
    EXPECT_EQ(count(), 1);
    tv.nav->popToFirst();
    TvRoot::pump();
}

// A page that reads its UI context whenever it moves, as the version row does.
class ContextProbe : public QWidget {
public:
    using QWidget::QWidget;
    int moves = 0, withoutContext = 0;

protected:
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::ParentChange) {
            ++moves;
            if (!UiContext::find(this)) ++withoutContext;
        }
        QWidget::changeEvent(event);
    }
};

TEST(TvPanels, WrappingNeverLeavesAControlWithoutItsContext) {
    ContextProbe *framed = nullptr, *page = nullptr;
    TvPanel f([&](ClientPanelState &panel) -> QWidget * {
        page = new ContextProbe(&panel);
        auto *column = new QVBoxLayout(page);
        framed = new ContextProbe(page);
        framed->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(tvFocusable(page, framed));
        return page;
    });
    ASSERT_TRUE(page && framed);
    EXPECT_GT(page->moves, 0);
    EXPECT_GT(framed->moves, 0);
    EXPECT_EQ(page->withoutContext, 0) << "into the panel's page";
    EXPECT_EQ(framed->withoutContext, 0) << "into its focus frame";
}

// The focus ring alone marks a focused painted button on a television; the desktop keeps the
// button's own outline.
TEST(TvFocusOutline, OnlyTheRingOnATelevision) {
    for (bool tvMode : {true, false}) {
        SCOPED_TRACE(tvMode ? "television" : "desktop");
        TvRoot tv(QSize(400, 300));
        tv.ui->setTv(tvMode);
        auto *page = tv.show(new QWidget);
        auto *column = new QVBoxLayout(page);
        auto *button = new OutlinedButton({.label = u"Focused"_s, .height = 48});
        column->addWidget(tvFocusable(page, button));
        column->addStretch();
        TvRoot::pump();
        button->setFocus(Qt::OtherFocusReason);
        TvRoot::pump();
        ASSERT_TRUE(button->hasFocus());
        // The button alone, without the frame's ring around it.
        const QImage image = button->grab().toImage();
        const QColor accent = tv.ui->palette().accent;
        int accentPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) < 40)
                    ++accentPixels;
            }
        if (tvMode) {
            EXPECT_EQ(accentPixels, 0);
            auto *frame = TvFocusFrame::enclosing(button);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(waitUntil([&] { return frame->ringRect().has_value(); })) << "the ring is there";
        } else {
            EXPECT_GT(accentPixels, 20);
        }
    }
}

ReportSheet *reportSheet(QWidget *parent) {
    return new ReportSheet({.submitAction = {}, .initialDomain = u"blocked.example"_s}, parent);
}
QWidget *addAccessSheet(QWidget *parent) { return new AddSubscriptionSheet(parent); }

// The update buttons, the report sheet's chips and check box, and the add-access sheet: focused
// from the keyboard on a television they look as they do unfocused (the ring alone marks them),
// where the desktop marks them itself; the add-access field and button sit in frames of their own.
TEST(TvFocusOutline, UpdateReportAndAddAccessControlsLeaveTheMarkToTheRing) {
    struct Case {
        const char *name;
        std::function<QWidget *(QWidget *)> make;  // the page, made under its parent
        QString control;                  // its object name on the page
        bool ownFrame;                    // the page wraps the control in a focus frame itself
    };
    const std::vector<Case> cases = {
        {"filled update button", [](QWidget *parent) { return new UpdateButton({.label = u"Install"_s}, parent); }, {}, false},
        {"text update button",
         [](QWidget *parent) {
             return new UpdateButton({.kind = UpdateButton::Kind::text, .label = u"Later"_s, .foreground = Tone::accent},
                                     parent);
         },
         {}, false},
        {"report chip", reportSheet, u"category-slow"_s, false},
        {"report check box", reportSheet, u"report-domain-diagnostics"_s, false},
        {"add-access field", addAccessSheet, u"subscription-input"_s, true},
        {"add-access button", addAccessSheet, u"subscription-save"_s, true},
    };
    for (const Case &c : cases) {
        for (bool tvMode : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (tvMode ? ", television" : ", desktop"));
            TvRoot tv(QSize(600, 600));
            tv.ui->setTv(tvMode);
            auto *page = tv.show(new QWidget);
            auto *column = new QVBoxLayout(page);
            QWidget *content = c.make(page);
            QWidget *control = c.control.isEmpty() ? content : content->findChild<QWidget *>(c.control);
            ASSERT_TRUE(control);
            // A panel holds the sheets in a following frame; the sheet with frames of its own alone.
            column->addWidget(c.ownFrame ? content : tvFocusable(page, content));
            column->addStretch();
            TvRoot::pump();
            if (c.ownFrame) {
                TvFocusFrame *frame = TvFocusFrame::enclosing(control);
                if (!tvMode) {
                    EXPECT_FALSE(frame);
                    continue;
                }
                ASSERT_TRUE(frame);
                EXPECT_TRUE(content->isAncestorOf(frame)) << "a frame of the sheet's own";
                EXPECT_TRUE(frame->child() == control || frame->child()->isAncestorOf(control));
                control->setFocus(Qt::TabFocusReason);
                EXPECT_TRUE(waitUntil([&] { return frame->ringRect().has_value(); })) << "the ring is there";
                continue;
            }
            page->setFocus(Qt::OtherFocusReason);
            TvRoot::pump();
            const QImage unfocused = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            // As after Tab: styles draw their focus marks only once the keyboard moved the focus.
            control->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            TvRoot::pump();
            ASSERT_TRUE(control->hasFocus());
            const QImage focused = control->grab().toImage();
            if (tvMode) {
                EXPECT_EQ(focused, unfocused) << "no outline of its own";
                ASSERT_TRUE(TvFocusFrame::enclosing(control));
            } else {
                EXPECT_NE(focused, unfocused) << "the desktop marks the focus";
            }
        }
    }
}

// ---- screenshots

const QString kPanelsDir = QStringLiteral(QORV_SCREENS_DIR);

void savePanel(QWidget *w, const QString &name) {
    TvRoot::pump();
    QDir().mkpath(kPanelsDir);
    ASSERT_TRUE(w->grab().save(kPanelsDir + u'/' + name + u".png"_s)) << name.toStdString();
}

TEST(TvPanelScreens, SettingsSheetAndASubpageBackOnItsOpener) {
    ThemeChoice theme(ThemeMode::dark, nullptr);
    for (const QString &lang : {u"en"_s, u"de"_s, u"ar"_s}) {
        for (QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            const QString tag = lang + (size.width() == 1920 ? QString() : u"-720"_s);
            TvRoot tv(size, lang);
            QWidget *context = tv.show(new QWidget);
            PageDialogs::Options options;
            options.theme = &theme;
            options.reportPage = [](ClientPanelState &, std::int64_t) -> QWidget * { return new QWidget; };
            auto dialogs = std::make_shared<PageDialogs>(context, options);
            spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{u"https://sub.test/sub/AbCdEfGh"_s, 0}));
            ASSERT_TRUE(waitUntil([] { return focusedKey() == u"settings-access"_s; }));
            savePanel(tv.root.get(), u"tv-settings-"_s + tag);
            // Down to "Help", into its page and back: the ring is on "Help" again.
            for (int i = 0; i < 3; ++i) click(Qt::Key_Down);
            ASSERT_EQ(focusedKey(), u"settings-help"_s);
            click(Qt::Key_Select);
            ASSERT_TRUE(waitUntil([] { return focusedKey() == u"settings-report"_s; }));
            savePanel(tv.root.get(), u"tv-settings-help-"_s + tag);
            click(Qt::Key_Back);
            ASSERT_TRUE(waitUntil([] { return focusedKey() == u"settings-help"_s; }));
            savePanel(tv.root.get(), u"tv-settings-back-"_s + tag);
            tv.nav->popToFirst();
            TvRoot::pump();
        }
    }
}

// The version page, the report sheet and the add-access sheet in a TV panel, the remote on one of
// their controls.
TEST(TvPanelScreens, VersionReportAndAddAccessSheets) {
    for (const QString &lang : {u"en"_s, u"ar"_s}) {
        TvRoot tv(QSize(1280, 720), lang);
        UpdateWatch watch(UpdateWatch::Deps{
            .preferences = std::make_shared<MemoryPreferences>(),
            .clock = &tv.clock,
            .fetch = [](std::optional<QString>) -> Task<Fetched> { co_return Fetched{}; },
            .install = [](UpdateOffer, std::int64_t) -> Task<std::optional<UpdateProblem>> { co_return std::nullopt; },
        });
        struct Sheet {
            QString name;
            PageBuilder page;
            QString focus;
        };
        const std::vector<Sheet> sheets = {
            {u"version"_s, [&](ClientPanelState &panel) -> QWidget * { return new VersionPage(watch, &panel); },
             u"settings-check-update"_s},
            {u"report"_s, [](ClientPanelState &panel) -> QWidget * { return reportSheet(&panel); },
             u"category-domain"_s},
            {u"add-access"_s, [](ClientPanelState &panel) -> QWidget * { return addAccessSheet(&panel); },
             u"subscription-save"_s},
        };
        for (const Sheet &sheet : sheets) {
            SCOPED_TRACE(sheet.name.toStdString() + ' ' + lang.toStdString());
            QWidget *context = tv.show(new QWidget);
            spawn(showClientPanel<int>(context, sheet.page, u"Panel"_s));
            QWidget *control = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                control = tv.root->findChild<QWidget *>(sheet.focus);
                return control && control->isVisible();
            }));
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }));
            savePanel(tv.root.get(), u"tv-"_s + sheet.name + u"-focus-720-"_s + lang);
            tv.nav->popToFirst();
            TvRoot::pump();
        }
    }
}

}  // namespace

namespace {

// The remove question on Cancel and on Remove, and a toast over the home with its Details
// capsule, in English and Arabic, light and dark, at 1920 × 1080.
TEST(TvPanelScreens, RemoveQuestionAndAToastOverTheHome) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QString &lang : {u"en"_s, u"ar"_s}) {
            const QString tag = (b == Brightness::dark ? u"dark-"_s : u"light-"_s) + lang;
            TvHomeFixture f;
            f.start(true, QSize(1920, 1080), lang, b);
            showQorvToast(f.home, l10nDelegate().load(lang)->accessAdded());
            savePanel(f.tv->root.get(), u"tv-toast-"_s + tag);
            auto dialogs = std::make_shared<PageDialogs>(f.home);
            spawn(dialogs->confirmRemove());
            ASSERT_TRUE(waitUntil([&] {
                QWidget *w = QApplication::focusWidget();
                return w && w->objectName() == u"confirmCancel"_s;
            }));
            savePanel(f.tv->root.get(), u"tv-remove-cancel-"_s + tag);
            TvRoot::press(lang == u"ar"_s ? Qt::Key_Left : Qt::Key_Right);
            savePanel(f.tv->root.get(), u"tv-remove-action-"_s + tag);
            f.tv->nav->popToFirst();
            TvRoot::pump();
        }
    }
}

}  // namespace


namespace {

// Every dialog and panel of the television, opened as the home page opens it: from every stop,
// every arrow leaves the focus on a control of the open route (never on the route, a page, a box
// that scrolls or anything under it), and Back closes it.
TEST(TvPanelScreens, EveryArrowFromEveryStopStaysOnAControlOfTheOpenRoute) {
    for (const QString &lang : {u"en"_s, u"ar"_s}) {
        TvRoot tv(QSize(1920, 1080), lang);
        UpdateWatch watch(UpdateWatch::Deps{
            .preferences = std::make_shared<MemoryPreferences>(),
            .clock = &tv.clock,
            .fetch = [](std::optional<QString>) -> Task<Fetched> { co_return Fetched{}; },
            .install = [](UpdateOffer, std::int64_t) -> Task<std::optional<UpdateProblem>> { co_return std::nullopt; },
        });
        // A home with controls all round, which the remote must not reach while a route is open.
        auto *context = new QWidget;
        auto *grid = new QGridLayout(context);
        for (auto [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 2}, std::pair{2, 1}}) {
            auto *b = new OutlinedButton({.label = u"home"_s, .height = 48});
            b->setObjectName(u"home-"_s + QString::number(row) + QString::number(column));
            grid->addWidget(new TvFocusFrame(b, {.followFocusedDescendant = true}), row, column);
        }
        tv.show(context);
        auto dialogs = std::make_shared<PageDialogs>(context);
        struct View {
            const char *name;
            std::function<void()> open;
        };
        auto panel = [&](PageBuilder page) { spawn(showClientPanel<int>(context, std::move(page), u"Panel"_s)); };
        const View views[] = {
            {"settings", [&] { spawn(dialogs->openSettings(HomeDialogs::SettingsRequest{u"https://sub.qorv.example/sub/abc"_s, 0})); }},
            {"version", [&] { panel([&](ClientPanelState &p) -> QWidget * { return new VersionPage(watch, &p); }); }},
            {"report", [&] { panel([](ClientPanelState &p) -> QWidget * { return reportSheet(&p); }); }},
            {"manual", [&] { spawn(dialogs->enterManually()); }},
            {"no-access", [&] { spawn(dialogs->openNoAccess()); }},
            {"language", [&] { spawn(dialogs->openLanguage()); }},
            {"remove", [&] { spawn(dialogs->confirmRemove()); }},
            {"replace", [&] { spawn(dialogs->confirmReplace()); }},
        };
        for (const View &view : views) {
            SCOPED_TRACE(std::string(view.name) + ' ' + lang.toStdString());
            view.open();
            Route *route = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                route = tv.nav->current();
                QWidget *f = QApplication::focusWidget();
                return route && !route->graphicsEffect() && f && route->isAncestorOf(f);
            }));
            TvRoot::pump();
            const QList<QWidget *> stops = focusStops(route);
            ASSERT_FALSE(stops.isEmpty());
            for (QWidget *from : stops) {
                for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
                    if (!from->isVisible() || !from->isEnabled()) continue;
                    from->setFocus(Qt::OtherFocusReason);
                    TvRoot::pump();
                    // A text field keeps Left and Right for its caret.
                    if (qobject_cast<QLineEdit *>(from) && (key == Qt::Key_Left || key == Qt::Key_Right)) continue;
                    TvRoot::press(key);
                    QWidget *now = QApplication::focusWidget();
                    ASSERT_NE(now, nullptr);
                    EXPECT_TRUE(route->isAncestorOf(now)) << describe(from) << " " << key << " -> " << describe(now);
                    EXPECT_TRUE(isFocusStop(route, now) || now == from)
                        << describe(from) << " " << key << " -> not a control: " << describe(now);
                }
            }
            tv.nav->popToFirst();
            TvRoot::pump();
            ASSERT_TRUE(waitUntil([&] { return !tv.nav->current(); }));
        }
    }
}

}  // namespace
