// The remote never loses the focus: it returns to the page's control when the last route closes
// and to the opener when a panel over a panel closes, a dialog starts on the control it chose,
// nothing under an open route takes it, a control that disables itself keeps it (no focus event
// names a control outside the panel) and a hidden one hands it on inside its scope, the box that
// hosts the app cannot keep it, a scroll area is never a stop; a panel moves in view order (layout
// order, not the order the controls were made in), a text field at its top wraps; the ring follows
// a control that moves.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/widgets/buttons.h"
#include "app/ui/focus_order.h"
#include "app/widgets/tv_focus.h"
#include "tv_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

OutlinedButton *button(const QString &name, QWidget *parent = nullptr) {
    auto *b = new OutlinedButton({.label = name, .height = 48}, parent);
    b->setObjectName(name);
    return b;
}

// A home page of two framed buttons, "home-a" and "home-b".
struct TvHomePage {
    TvRoot tv;
    QWidget *home = new QWidget;
    OutlinedButton *a = button(u"home-a"_s);
    OutlinedButton *b = button(u"home-b"_s);

    TvHomePage() {
        auto *column = new QVBoxLayout(home);
        column->addWidget(new TvFocusFrame(a, {.followFocusedDescendant = true}));
        column->addWidget(new TvFocusFrame(b, {.followFocusedDescendant = true}));
        tv.show(home);
        b->setFocus();
        TvRoot::pump();
    }
};

// A side panel route whose page holds the given controls in this order.
struct TvSidePanel {
    Route *route;
    QWidget *content = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(content);
    SharedFuture<RouteResult> done;

    explicit TvSidePanel(Navigator *nav) : route(new Route(nav)) {
        auto *fill = new QVBoxLayout(route);
        fill->addWidget(new TvPanelFrame(content));
    }
    void open(Navigator *nav, QWidget *first) {
        done = nav->push(route);
        TvRoot::pump();
        if (first) first->setFocus();
        TvRoot::pump();
    }
};

TEST(TvRemoteFocus, ClosingTheLastRouteGivesTheFocusBackToThePage) {
    TvHomePage page;
    ASSERT_EQ(QApplication::focusWidget(), page.b);
    TvSidePanel panel(page.tv.nav);
    auto *inside = button(u"inside"_s);
    panel.column->addWidget(inside);
    panel.open(page.tv.nav, inside);
    ASSERT_EQ(QApplication::focusWidget(), inside);
    TvRoot::press(Qt::Key_Back);
    ASSERT_TRUE(waitUntil([&] { return panel.done.isReady(); }));
    EXPECT_EQ(QApplication::focusWidget(), page.b) << "the control that had it before the panel";
    TvRoot::press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), page.a) << "the remote moves on from there";
}

// A dialog that marks its default button for the first focus while it is built.
class DefaultButtonDialog : public Route {
public:
    explicit DefaultButtonDialog(Navigator *nav) : Route(nav) {
        auto *column = new QVBoxLayout(this);
        cancel = button(u"cancel"_s, this);
        action = button(u"action"_s, this);
        column->addWidget(cancel);
        column->addWidget(action);
        markFirstFocus(action);
    }
    OutlinedButton *cancel;
    OutlinedButton *action;
};

TEST(TvRemoteFocus, ADialogOpensOnItsDefaultButtonAndClosesBackOntoThePage) {
    TvHomePage page;
    auto *dialog = new DefaultButtonDialog(page.tv.nav);
    auto done = page.tv.nav->push(dialog);
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), dialog->action);
    dialog->pop();
    ASSERT_TRUE(waitUntil([&] { return done.isReady(); }));
    EXPECT_EQ(QApplication::focusWidget(), page.b) << "the page's control, although the dialog took the focus first";
}

TEST(TvRemoteFocus, NothingUnderAnOpenPanelTakesTheFocus) {
    TvHomePage page;
    TvSidePanel panel(page.tv.nav);
    auto *first = button(u"first"_s);
    auto *second = button(u"second"_s);
    panel.column->addWidget(first);
    panel.column->addWidget(second);
    panel.open(page.tv.nav, second);
    page.a->setFocus(Qt::OtherFocusReason);
    TvRoot::pump();
    EXPECT_TRUE(panel.route->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(QApplication::focusWidget(), first) << "the next control of the panel";
}

// Every widget that takes the focus from now on.
struct FocusLog {
    QList<QPointer<QWidget>> seen;
    QMetaObject::Connection c = QObject::connect(qApp, &QApplication::focusChanged, qApp,
                                                 [this](QWidget *, QWidget *now) { seen.append(now); });
    ~FocusLog() { QObject::disconnect(c); }
};

TEST(TvRemoteFocus, AButtonThatDisablesItselfKeepsTheFocusAndNothingOutsideThePanelIsNamed) {
    TvHomePage page;
    TvSidePanel panel(page.tv.nav);
    auto *first = button(u"first"_s);
    auto *check = button(u"check"_s);  // the last in the panel: the next in Qt's chain is on the page
    panel.column->addWidget(first);
    panel.column->addWidget(check);
    QObject::connect(check, &QAbstractButton::clicked, check, [check] { check->setEnabled(false); });
    panel.open(page.tv.nav, check);
    FocusLog log;
    TvRoot::press(Qt::Key_Select);
    ASSERT_FALSE(check->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), check) << "on itself while it works";
    TvRoot::press(Qt::Key_Select);  // a second OK does nothing, and certainly does not leave
    EXPECT_FALSE(panel.done.isReady());
    check->setEnabled(true);
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), check) << "and still there once enabled";
    for (QWidget *w : log.seen) EXPECT_TRUE(!w || panel.route->isAncestorOf(w)) << w->objectName().toStdString();
    // From a disabled control the remote moves on from its place.
    check->setEnabled(false);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), first) << "round the end of the panel";
    TvRoot::press(Qt::Key_Back);
    ASSERT_TRUE(waitUntil([&] { return panel.done.isReady(); }));
    EXPECT_EQ(QApplication::focusWidget(), page.b);
}

// A control that disabled itself is still a place in the panel's order: an arrow goes the way it
// points from there, straight to the stop (nothing else is named on the way); Left and Right swap
// in right-to-left text.
TEST(TvRemoteFocus, AnArrowFromAControlThatDisabledItselfGoesTheWayItPoints) {
    struct Case {
        const char *language;
        int key;
        bool forward;
    };
    for (const Case c : {Case{"en", Qt::Key_Up, false}, Case{"en", Qt::Key_Down, true}, Case{"en", Qt::Key_Left, false},
                         Case{"en", Qt::Key_Right, true}, Case{"ar", Qt::Key_Up, false}, Case{"ar", Qt::Key_Down, true},
                         Case{"ar", Qt::Key_Left, true}, Case{"ar", Qt::Key_Right, false}}) {
        SCOPED_TRACE(std::string(c.language) + " key " + std::to_string(c.key));
        TvHomePage page;
        page.tv.setLanguage(QString::fromLatin1(c.language));
        TvSidePanel panel(page.tv.nav);
        auto *first = button(u"first"_s);
        auto *solved = button(u"solved"_s);
        auto *after = button(u"after"_s);
        for (QWidget *w : {first, solved, after}) panel.column->addWidget(w);
        panel.open(page.tv.nav, solved);
        solved->setEnabled(false);
        TvRoot::pump();
        ASSERT_EQ(QApplication::focusWidget(), solved);
        FocusLog log;
        TvRoot::press(c.key);
        QWidget *expected = c.forward ? after : first;
        EXPECT_EQ(QApplication::focusWidget(), expected);
        for (QWidget *w : log.seen) EXPECT_EQ(w, expected) << "on the way: " << (w ? w->objectName().toStdString() : "none");
    }
}

TEST(TvRemoteFocus, AControlThatIsHiddenHandsTheFocusOnInsideItsScope) {
    TvHomePage page;
    TvSidePanel panel(page.tv.nav);
    auto *first = button(u"first"_s);
    auto *check = button(u"check"_s);
    panel.column->addWidget(first);
    panel.column->addWidget(check);
    panel.open(page.tv.nav, check);
    FocusLog log;
    check->hide();
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), first);
    for (QWidget *w : log.seen) EXPECT_TRUE(!w || panel.route->isAncestorOf(w)) << w->objectName().toStdString();
}

TEST(TvRemoteFocus, AButtonThatDisablesItselfOnThePageKeepsTheFocus) {
    TvRoot tv;
    auto *home = new QWidget;
    auto *column = new QVBoxLayout(home);
    auto *a = button(u"a"_s), *b = button(u"b"_s), *c = button(u"c"_s);
    for (QWidget *w : {a, b, c}) column->addWidget(new TvFocusFrame(w, {.followFocusedDescendant = true}));
    tv.show(home);
    b->setFocus();
    TvRoot::pump();
    b->setEnabled(false);
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), b);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), c);
}

TEST(TvRemoteFocus, ClosingAPanelOverAPanelReturnsToTheControlThatOpenedIt) {
    TvHomePage page;
    TvSidePanel outer(page.tv.nav);
    auto *first = button(u"first"_s);
    auto *reply = button(u"reply"_s);
    outer.column->addWidget(first);
    outer.column->addWidget(reply);
    outer.open(page.tv.nav, reply);
    TvSidePanel inner(page.tv.nav);
    auto *send = button(u"send"_s);
    inner.column->addWidget(send);
    inner.open(page.tv.nav, send);
    ASSERT_EQ(QApplication::focusWidget(), send);
    TvRoot::press(Qt::Key_Back);
    ASSERT_TRUE(waitUntil([&] { return inner.done.isReady(); }));
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), reply);
}

TEST(TvRemoteFocus, AScrollAreaIsNeverAStop) {
    TvRoot tv;
    tv.show(new QWidget);
    TvSidePanel panel(tv.nav);
    auto *back = button(u"back"_s);
    auto *area = new QScrollArea;  // takes the focus by default
    area->setFixedHeight(120);
    area->setWidgetResizable(true);
    panel.column->addWidget(back);
    panel.column->addWidget(area);
    auto *list = new QWidget(area);
    auto *cards = new QVBoxLayout(list);
    QList<OutlinedButton *> inside;
    for (int i = 0; i < 6; ++i) inside.append(button(u"card-"_s + QString::number(i), list));
    for (OutlinedButton *b : inside) cards->addWidget(b);
    area->setWidget(list);
    panel.open(tv.nav, back);
    EXPECT_FALSE(focusStops(panel.content).contains(area));
    for (OutlinedButton *card : inside) {
        TvRoot::press(Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), card);
        const QRect shown(card->mapTo(area->viewport(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "scrolled into view";
    }
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), back) << "round the end";
}

TEST(TvRemoteFocus, TheBoxHostingTheAppCannotKeepTheFocus) {
    // The window's activation gives the focus to the view that hosts the app.
    TvHomePage page;
    page.tv.root->setFocusPolicy(Qt::StrongFocus);
    page.tv.root->setFocus(Qt::ActiveWindowFocusReason);
    TvRoot::pump();
    EXPECT_EQ(QApplication::focusWidget(), page.b);
}

TEST(TvRemoteFocus, APanelMovesInViewOrderNotInTheOrderControlsWereMade) {
    TvRoot tv;
    tv.show(new QWidget);
    TvSidePanel panel(tv.nav);
    auto *check = button(u"check"_s);
    auto *report = button(u"report"_s);
    auto *tcp = button(u"tcp"_s);  // made last, shown second
    panel.column->addWidget(check);
    panel.column->addWidget(report);
    panel.column->insertWidget(1, tcp);
    panel.open(tv.nav, check);
    EXPECT_EQ(focusStops(panel.content), (QList<QWidget *>{check, tcp, report}));
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tcp);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), report);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), check) << "round to the top";
}

TEST(TvRemoteFocus, UpFromATextFieldAtThePanelsTopWrapsToTheLastControl) {
    TvRoot tv;
    tv.show(new QWidget);
    TvSidePanel panel(tv.nav);
    auto *field = new QLineEdit;
    auto *save = button(u"save"_s);
    panel.column->addWidget(tvFocusable(tv.root.get(), field));
    panel.column->addWidget(save);
    panel.open(tv.nav, field);
    ASSERT_EQ(QApplication::focusWidget(), field);
    TvRoot::press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), save);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(TvRemoteFocus, TheRingFollowsAControlThatMovesAfterTheFocusArrived) {
    TvRoot tv;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    auto *caption = new QWidget;
    caption->setFixedHeight(20);
    auto *start = button(u"start"_s);
    column->addWidget(caption);
    column->addWidget(start);
    column->addStretch(1);
    auto *frame = new TvFocusFrame(box, {.followFocusedDescendant = true});
    tv.show(frame);
    start->setFocus();
    TvRoot::pump();
    auto rectOf = [frame](QWidget *w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
    ASSERT_EQ(frame->ringRect(), rectOf(start));
    // The caption above grows (a result arrived): the button moves down, the frame keeps its size.
    caption->setFixedHeight(140);
    ASSERT_TRUE(waitUntil([&] { return rectOf(start).top() > 140; }));
    TvRoot::pump();
    EXPECT_EQ(frame->ringRect(), rectOf(start));
}

}  // namespace
