// Remote-control focus: the home surface's D-pad map, the ring that follows the focus (and a
// nested frame taking it over), text fields that let the D-pad out, a page read from the top in
// 75 % steps, zoom only with animations on, back and select in a side panel.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/surfaces/tv/tv_surface.h"
#include "app/ui/focus_order.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/tv_focus.h"
#include "tv_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// A home surface whose toggle is a plain frame labelled "tv-toggle".
TvHomeSurface *homeSurface(TvRoot &tv, int *settingsOpened = nullptr) {
    auto toggle = [](const QString &node, TvKeyHandler keys) -> QWidget * {
        // The surface hands in the node name and its key handler; passing that handler on as onKey
        // is what puts the D-pad map to work on this plain frame.
        auto *face = new OutlinedButton({.label = u"toggle"_s, .height = 80, .minWidth = 160});
        auto *frame = new TvFocusFrame(face, {.focusNode = node, .autofocus = true, .scaleOnFocus = false,
                                              .ringRadius = 40, .onKey = std::move(keys)});
        frame->setObjectName(u"tv-main-focus"_s);
        return frame;
    };
    // The counter is optional, and null turns the counting off. Only its address is kept, so the
    // int has to be alive whenever Settings is activated.
    auto settings = [settingsOpened]() -> Task<> {
        if (settingsOpened) ++*settingsOpened;
        co_return;
    };
    auto details = []() -> Task<> { co_return; };
    return tv.show(new TvHomeSurface({.toggleBuilder = toggle, .onDetails = details, .onSettings = settings}, nullptr,
                                     tv.root.get()));
}

TEST(TvHomeKeys, TheMapAsATable) {
    struct Case {
        const char *focused;
        int key;
        // Empty means the map names no target, as for Return, for an unknown node, or at an edge
        // such as Right from Settings.
        std::optional<QString> to;
    } cases[] = {
        {"tv-toggle", Qt::Key_Up, u"tv-settings"_s},   {"tv-toggle", Qt::Key_Right, u"tv-settings"_s},
        {"tv-toggle", Qt::Key_Down, u"tv-details"_s},  {"tv-toggle", Qt::Key_Left, u"tv-details"_s},
        {"tv-settings", Qt::Key_Up, u"tv-toggle"_s},   {"tv-settings", Qt::Key_Right, std::nullopt},
        {"tv-settings", Qt::Key_Down, u"tv-toggle"_s}, {"tv-settings", Qt::Key_Left, u"tv-toggle"_s},
        {"tv-details", Qt::Key_Up, u"tv-toggle"_s},    {"tv-details", Qt::Key_Right, u"tv-settings"_s},
        {"tv-details", Qt::Key_Down, std::nullopt},    {"tv-details", Qt::Key_Left, std::nullopt},
        {"tv-toggle", Qt::Key_Return, std::nullopt},   {"elsewhere", Qt::Key_Up, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tvHomeKeyTarget(QString::fromLatin1(c.focused), c.key), c.to) << c.focused << " " << c.key;
    }
}

TEST(TvHomeKeys, KeysMoveTheFocusOnTheSurface) {
    // Walk the map with real key events; each step starts where the last ended. Right to left,
    // where the settings capsule stands top left, Left and Right trade places.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "ar" : "en");
        TvRoot tv(QSize(1920, 1080), rtl ? u"ar"_s : u"en"_s);
        homeSurface(tv);
        ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"tv-toggle"_s; }));
        const int right = rtl ? Qt::Key_Left : Qt::Key_Right;
        const int left = rtl ? Qt::Key_Right : Qt::Key_Left;
        // The start is the toggle, which the wait above has made sure of. The second step presses
        // towards an edge: the map has no target there, so the focus has to stay on Settings. In
        // Arabic the same step sends Key_Left.
        const std::pair<int, const char *> walk[] = {
            {Qt::Key_Up, "tv-settings"}, {right, "tv-settings"}, {left, "tv-toggle"},
            {Qt::Key_Down, "tv-details"}, {right, "tv-settings"}, {Qt::Key_Down, "tv-toggle"},
            {left, "tv-details"}, {Qt::Key_Up, "tv-toggle"},     {right, "tv-settings"},
        };
        for (auto [key, expected] : walk) {
            TvRoot::press(key);
            EXPECT_EQ(TvRoot::focusedNode(), QString::fromLatin1(expected)) << key;
        }
    }
}

TEST(TvHomeKeys, SettingsTakesTheFocusBackAfterItsPanel) {
    TvRoot tv;
    int opened = 0;
    TvHomeSurface *surface = homeSurface(tv, &opened);
    ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"tv-toggle"_s; }));
    TvRoot::press(Qt::Key_Up);
    TvRoot::press(Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(TvRoot::focusedNode(), u"tv-settings"_s);
    // The capsule's ring is the whole capsule.
    auto *capsule = qobject_cast<TvFocusFrame *>(surface->node(u"tv-settings"_s));
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->ringRect(), capsule->child()->geometry());
    // Qt clips a widget's painting to its own rectangle, so the frame must keep 6 px free on each
    // side of the ring's rectangle for the ring drawn outside the capsule.
    EXPECT_TRUE(capsule->rect().contains(capsule->ringRect()->adjusted(-6, -6, 6, 6)));
}

// Three buttons share one column, the third in a frame of its own inside the outer one. Down walks
// a, b, c: the outer ring moves from a to b, then gives way to the inner ring.
TEST(TvFocusFrame, RingFollowsTheFocusAndANestedFrameTakesItOver) {
    TvRoot tv;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    auto *a = new OutlinedButton({.label = u"a"_s, .height = 48});
    auto *b = new OutlinedButton({.label = u"b"_s, .height = 48});
    auto *c = new OutlinedButton({.label = u"c"_s, .height = 48});
    column->addWidget(a);
    column->addWidget(b);
    auto *inner = new TvFocusFrame(c, {.followFocusedDescendant = true, .ringRadius = 16});
    column->addWidget(inner);
    auto *outer = new TvFocusFrame(box, {.followFocusedDescendant = true, .ringRadius = 16});
    tv.show(outer);

    auto rectOf = [outer](QWidget *w) { return QRect(w->mapTo(outer, QPoint(0, 0)), w->size()); };
    a->setFocus();
    TvRoot::pump();
    EXPECT_EQ(outer->ringRect(), rectOf(a));
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), b);
    EXPECT_EQ(outer->ringRect(), rectOf(b));
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), c);
    // The outer frame drops its ring altogether here; keeping it would show two rings for one
    // focused control.
    EXPECT_EQ(outer->ringRect(), std::nullopt);
    EXPECT_EQ(inner->ringRect(), QRect(c->mapTo(inner, QPoint(0, 0)), c->size()));
    // The ring is painted in the accent colour just outside the focused control.
    const QImage shot = tv.root->grab().toImage();
    // The sample lies 6 px above the middle of the top edge, away from the rounded corners, where
    // the ring runs straight.
    const QPoint edge = c->mapTo(tv.root.get(), QPoint(c->width() / 2, -6));
    const QColor seen = shot.pixelColor(edge);
    const QColor accent = Palette::dark().accent;
    // The three channel differences are added up and must stay below 90, which leaves room for
    // blended edge pixels: 29 off in each channel gives 87 and passes, 30 gives 90 and fails.
    EXPECT_LT(std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                  std::abs(seen.blue() - accent.blue()),
              90)
        << seen.name().toStdString();
}

TEST(TvFocusFrame, ZoomsOnlyWithAnimationsOn) {
    for (bool reduce : {true, false}) {
        TvRoot tv;
        // Set before the frame is built and focused, so the focus change below already runs under
        // this setting.
        tv.ui->setReduceMotion(reduce);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *frame = new TvFocusFrame(new OutlinedButton({.label = u"x"_s, .height = 48}), {.ringRadius = 999});
        column->addWidget(frame);
        column->addWidget(new OutlinedButton({.label = u"y"_s, .height = 48}));
        tv.show(page);
        frame->setFocus();
        TvRoot::pump();
        if (reduce) {
            EXPECT_DOUBLE_EQ(frame->scale(), 1.0);
        } else {
            // The zoom takes time to build up, so the scale is polled; with reduced motion it is
            // read once after the pump and must be exactly 1.
            EXPECT_TRUE(waitUntil([&] { return frame->scale() > 1.029; }));
        }
        EXPECT_TRUE(frame->ringRect().has_value());
    }
}

TEST(TvFocus, ArrowDownLeavesATextField) {
    TvRoot tv;
    auto *page = new QWidget(tv.root.get());
    auto *column = new QVBoxLayout(page);
    auto *above = new OutlinedButton({.label = u"above"_s, .height = 48});
    auto *field = new QLineEdit;
    field->setText(u"qorv://"_s);
    auto *below = new OutlinedButton({.label = u"below"_s, .height = 48});
    column->addWidget(above);
    column->addWidget(tvFocusable(tv.root.get(), field));
    column->addWidget(below);
    tv.show(page);
    field->setFocus();
    // Position 3 is inside the seven characters of the text, so Left has room to move the cursor
    // to 2 and must not leave the field.
    field->setCursorPosition(3);
    TvRoot::press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->cursorPosition(), 2);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), below);
    field->setFocus();
    TvRoot::press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), above);
}

// A control that scrolls its own content with the arrows and lets Left/Right go.
class ArrowTaker : public QWidget {
public:
    // A bare QWidget takes no focus and has no size hint, so both are set here to let it receive
    // keys and keep a height in the layout.
    ArrowTaker() { setFocusPolicy(Qt::StrongFocus); setFixedHeight(48); }
    int lines = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            ++lines;
            e->accept();
        } else {
            // An ignored key event can go on to the parent widget, which gives Left and Right a
            // way out; the accepted arrows above stop here.
            e->ignore();
        }
    }
};

TEST(TvFocus, AControlWithArrowsOfItsOwnKeepsThem) {
    TvRoot tv;
    auto *page = new QWidget(tv.root.get());
    auto *row = new QHBoxLayout(page);
    auto *taker = new ArrowTaker;
    auto *beside = new OutlinedButton({.label = u"beside"_s, .height = 48});
    row->addWidget(taker);
    row->addWidget(beside);
    tv.show(page);
    taker->setFocus();
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(taker->lines, 1);
    EXPECT_EQ(QApplication::focusWidget(), taker);
    // QHBoxLayout mirrors its order right to left, so the key that points at the second widget
    // depends on the layout direction.
    TvRoot::press(tv.root->layoutDirection() == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), beside);
}

// The limit is the first control's bottom minus the viewport height, kept between 0 and the scroll
// maximum: 1000 - 600 = 400, while 300 - 600 falls below 0 and gives 0. An empty bottom gives 0
// too. A step is 75 % of the viewport height, so 0 + 450 = 450, 1800 + 450 stops at the limit of
// 1900, and 300 - 450 stops at 0.
TEST(RemoteScroll, StepsAndLimit) {
    EXPECT_DOUBLE_EQ(RemoteScroll::limit(2500, 600, 1900), 1900);
    EXPECT_DOUBLE_EQ(RemoteScroll::limit(1000, 600, 1900), 400);
    EXPECT_DOUBLE_EQ(RemoteScroll::limit(300, 600, 1900), 0);
    EXPECT_DOUBLE_EQ(RemoteScroll::limit(std::nullopt, 600, 1900), 0);
    EXPECT_DOUBLE_EQ(RemoteScroll::step(0, 600, 1900, true), 450);
    EXPECT_DOUBLE_EQ(RemoteScroll::step(1800, 600, 1900, true), 1900);
    EXPECT_DOUBLE_EQ(RemoteScroll::step(300, 600, 1900, false), 0);
}

// A long text, then the page's first control, in a scroll view 600 px high.
struct LongPage {
    // Declared before area, whose initializer reads tv.root; members are initialized in
    // declaration order.
    TvRoot tv{QSize(460, 600)};
    QScrollArea *area = new QScrollArea(tv.root.get());
    OutlinedButton *first = new OutlinedButton({.label = u"first"_s, .height = 48});
    TvPanelPage *page = nullptr;

    LongPage() {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *text = new QWidget;
        text->setFixedHeight(2000);
        column->addWidget(text);
        column->addWidget(first);
        column->addWidget(new OutlinedButton({.label = u"second"_s, .height = 48}));
        page = new TvPanelPage(content, {.remoteScroll = true});
        // Without this the scroll area would leave the page at its own size instead of fitting its
        // width to the viewport.
        area->setWidgetResizable(true);
        area->setWidget(page);
        auto *frame = new TvPanelFrame(area);
        tv.show(frame);
    }
    int value() const { return area->verticalScrollBar()->value(); }
};

TEST(TvPanelPage, ReadsFromTheTopInStepsThenFocusesTheFirstControl) {
    LongPage p;
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == p.page; }));
    const int viewport = p.area->viewport()->height();
    const int firstBottom = p.first->mapTo(p.area->widget(), QPoint(0, p.first->height())).y();
    // The last reading position puts the first control's bottom at the viewport's lower edge,
    // unless the scroll bar ends sooner. For a viewport of 600 and a bottom at 2048 the limit is
    // 1448, and the loop expects 450, 900, 1350 and 1448.
    const int limit = std::min(firstBottom - viewport, p.area->verticalScrollBar()->maximum());
    int expected = 0;
    int steps = 0;
    while (expected < limit) {
        TvRoot::press(Qt::Key_Down);
        // Rounded to whole pixels at each step because the scroll bar holds integers, so the next
        // step starts from the rounded value.
        expected = std::min(int(std::lround(expected + 0.75 * viewport)), limit);
        EXPECT_EQ(p.value(), expected);
        EXPECT_EQ(QApplication::focusWidget(), p.page);
        ASSERT_LT(++steps, 20);
    }
    EXPECT_GE(steps, 3);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), p.first);
    // Up from the first control scrolls back up, the page holding the focus again.
    TvRoot::press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), p.page);
    // One step back from the limit: with 1448 and a viewport of 600 that is 1448 - 450 = 998.
    EXPECT_EQ(p.value(), std::max(0, int(std::lround(limit - 0.75 * viewport))));
}

// On the first page b is marked for the first focus, yet c wins because its object name equals the
// opener key. The second page has no opener key, so the marked y wins over x, which comes earlier.
TEST(TvPanelPage, FirstFocusOnTheOpenerThenAutofocus) {
    TvRoot tv(QSize(460, 600));
    auto *content = new QWidget(tv.root.get());
    auto *column = new QVBoxLayout(content);
    auto *a = new OutlinedButton({.label = u"a"_s, .height = 48});
    auto *b = new OutlinedButton({.label = u"b"_s, .height = 48});
    auto *c = new OutlinedButton({.label = u"c"_s, .height = 48});
    c->setObjectName(u"settings-language"_s);
    markFirstFocus(b);
    for (auto *w : {a, b, c}) column->addWidget(tvFocusable(tv.root.get(), w));
    auto *page = tv.show(new TvPanelPage(content, {.openerKey = u"settings-language"_s}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c; }));
    // The focused control's key is its object name, the same string the page was given as
    // openerKey.
    EXPECT_EQ(page->focusedControlKey(), u"settings-language"_s);

    TvRoot other(QSize(460, 600));
    auto *content2 = new QWidget(other.root.get());
    auto *column2 = new QVBoxLayout(content2);
    auto *x = new OutlinedButton({.label = u"x"_s, .height = 48});
    auto *y = new OutlinedButton({.label = u"y"_s, .height = 48});
    markFirstFocus(y);
    column2->addWidget(x);
    column2->addWidget(y);
    other.show(new TvPanelPage(content2, {}));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == y; }));
}

// A route holding a side panel frame with two buttons; the first ignores the Select key.
struct PanelRoute {
    TvRoot tv{QSize(1280, 720)};
    Route *route = new Route;
    OutlinedButton *a = new OutlinedButton({.label = u"a"_s, .height = 48});
    OutlinedButton *b = new OutlinedButton({.label = u"b"_s, .height = 48});
    SharedFuture<RouteResult> done;

    PanelRoute() {
        // The page beneath the panel; it does not count towards the navigator's depth, which is
        // expected to be 0 once the panel is gone.
        tv.show(new QWidget);
        auto *content = new QWidget(tv.root.get());
        auto *column = new QVBoxLayout(content);
        column->addWidget(a);
        column->addWidget(b);
        auto *fill = new QVBoxLayout(route);
        fill->addWidget(new TvPanelFrame(content));
        done = tv.nav->push(route);
        TvRoot::pump();
        // An explicit start on the first button, after the pushed route has been pumped, so the
        // tests do not rely on where the push puts the focus.
        a->setFocus();
        TvRoot::pump();
    }
};

TEST(TvPanelFrame, ArrowsWrapInViewOrderAndSelectActivates) {
    PanelRoute p;
    int clicks = 0;
    QObject::connect(p.a, &QAbstractButton::clicked, [&] { ++clicks; });
    TvRoot::press(Qt::Key_Up);  // from the first, round to the last
    EXPECT_EQ(QApplication::focusWidget(), p.b);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), p.a);
    TvRoot::press(Qt::Key_Select);
    // Exactly one: a key acted on by both the frame and the button would count twice.
    EXPECT_EQ(clicks, 1);
}

TEST(TvPanelFrame, BackPopsThePanel) {
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Back)}) {
        PanelRoute p;
        TvRoot::press(key);
        EXPECT_TRUE(waitUntil([&] { return p.done.isReady(); })) << key;
        EXPECT_EQ(p.tv.nav->depth(), 0);
    }
}

}  // namespace

namespace {

// A frame with an onActivate action is announced as a button, one without as a graphic. The name
// is gathered from the wrapped content: the button's label, or the texts of both labels joined
// with a space in layout order.
TEST(TvFocusFrame, AFrameThatIsAStopTakesTheRoleAndNameOfWhatItWraps) {
    TvRoot tv;
    auto *home = new QWidget;
    auto *column = new QVBoxLayout(home);
    auto *button = new TvFocusFrame(new OutlinedButton({.label = u"Settings"_s, .height = 48}), {.onActivate = [] {}});
    auto *codeBox = new QWidget;
    auto *texts = new QVBoxLayout(codeBox);
    texts->addWidget(new Label({.text = u"Scan the code"_s}));
    texts->addWidget(new Label({.text = u"t.me/qorv_bot"_s}));
    auto *code = new TvFocusFrame(codeBox, {});
    auto *following = new TvFocusFrame(new OutlinedButton({.label = u"Back"_s, .height = 48}),
                                       {.followFocusedDescendant = true});
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(code), static_cast<QWidget *>(following)})
        column->addWidget(w);
    tv.show(home);
    struct Case {
        QWidget *frame;
        QAccessible::Role role;
        QString name;
    };
    for (const Case &c : {Case{button, QAccessible::Button, u"Settings"_s},
                          Case{code, QAccessible::Graphic, u"Scan the code t.me/qorv_bot"_s}}) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(c.frame);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(i->text(QAccessible::Name), c.name);
    }
    // A frame that only follows the focus is no stop and keeps the plain box's role.
    EXPECT_NE(QAccessible::queryAccessibleInterface(following)->role(), QAccessible::Button);
}

}  // namespace
