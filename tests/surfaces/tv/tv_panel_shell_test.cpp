// The television side panel's shell: the theme override (list rows, buttons, text buttons and
// their labels at the sizes read at a distance, also when a page asks for desktop sizes), the
// surface as tall as the panel (not the whole box) whose height change animates and with
// animations off follows at once, the corner rules, no desktop scroll bar; the TV toast inside
// the screen's outer insets at the bottom start corner and clear of every focus stop; the confirm
// dialogs (Cancel first for remove, on the desktop too) walked with every arrow, in both directions.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/home/home_dialogs.h"
#include "app/screens/no_access.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_row.h"
#include "app/widgets/panel.h"
#include "app/widgets/toast.h"
#include "tv_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

struct TvShellPanel {
    TvRoot tv{QSize(1920, 1080)};
    QWidget *context = tv.show(new QWidget);
    ClientPanelState *state = nullptr;
    QWidget *page = nullptr;
    SharedFuture<std::optional<int>> done;

    explicit TvShellPanel(std::function<void(QVBoxLayout *)> fill, bool animations = false) {
        tv.ui->setReduceMotion(!animations);
        done = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
            context,
            [this, fill](ClientPanelState &panel) {
                state = &panel;
                page = new QWidget;
                fill(new QVBoxLayout(page));
                return page;
            },
            u"Panel"_s));
        waitUntil([&] { return state && QApplication::focusWidget() && state->isAncestorOf(QApplication::focusWidget()); });
        TvRoot::pump();
    }
    ClientPanelRoute *route() const { return tv.nav->findChild<ClientPanelRoute *>(); }
};

TEST(TvPanelShell, ListRowsAndButtonsTakeTheTelevisionSizes) {
    ListRow *row = nullptr;
    FilledButton *add = nullptr;
    OutlinedButton *check = nullptr;
    TextButton *more = nullptr;
    TvShellPanel p([&](QVBoxLayout *column) {
        // What the pages ask for on the desktop.
        row = new ListRow({.title = u"Language"_s, .subtitle = u"English"_s, .titleSize = 15, .minHeight = 36});
        add = new FilledButton({.label = u"Add"_s, .pixelSize = 14, .height = 33});
        check = new OutlinedButton({.label = u"Check connection"_s, .pixelSize = 13, .height = 34});
        more = new TextButton({.label = u"More"_s, .pixelSize = 13, .height = 30});
        for (QWidget *w : std::initializer_list<QWidget *>{row, add, check, more}) column->addWidget(w);
    });
    ASSERT_NE(p.route(), nullptr);
    EXPECT_GE(row->height(), 64);
    EXPECT_GE(add->height(), 52);
    EXPECT_GE(add->width(), 48);
    EXPECT_GE(check->height(), 52);
    EXPECT_GE(more->height(), 48);
    EXPECT_GE(more->width(), 48);
    // 18 px labels, with the panel's text scale on top like every other text.
    const double scale = UiContext::of(add).textScale();
    for (PaintedButton *b : std::initializer_list<PaintedButton *>{add, check, more})
        EXPECT_NEAR(QFontInfo(b->labelFont()).pixelSize(), 18 * scale, 1.0) << b->text().toStdString();
    // The same controls outside a panel keep their own sizes.
    auto *plain = new FilledButton({.label = u"Add"_s, .pixelSize = 14, .height = 33}, p.context);
    EXPECT_EQ(plain->sizeHint().height(), 33);
    EXPECT_NEAR(QFontInfo(plain->labelFont()).pixelSize(), 14, 1.0);
}

TEST(TvPanelShell, TheSurfaceIsAsTallAsThePanelAndItsHeightChangeAnimates) {
    QWidget *grow = nullptr;
    TvShellPanel p(
        [&](QVBoxLayout *column) {
            column->addWidget(new OutlinedButton({.label = u"Start test"_s, .height = 48}));
            grow = new QWidget;
            grow->setFixedHeight(10);
            column->addWidget(grow);
        },
        true);
    ClientPanelRoute *route = p.route();
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !route->graphicsEffect(); }));  // faded in
    TvRoot::pump();
    QWidget *box = route->tvBox();
    const int before = box->height();
    EXPECT_LT(before, int(1080 * 0.9) - 100) << "a short panel is not the whole box";
    EXPECT_EQ(box->y(), 54) << "anchored at the top";
    grow->setFixedHeight(300);
    TvRoot::pump();
    EXPECT_LT(box->height(), before + 290) << "not there at once";
    ASSERT_TRUE(waitUntil([&] { return box->height() >= before + 290; }));
    const int grown = box->height();
    EXPECT_LT(grown, before + 320);

    // With animations off the height follows at once.
    p.tv.ui->setReduceMotion(true);
    grow->setFixedHeight(40);
    TvRoot::pump();
    EXPECT_LE(box->height(), before + 40);
}

TEST(TvPanelShell, CornerRulesAndNoDesktopScrollBar) {
    struct Case {
        QSize window;
        PanelCorners corners;
    };
    for (const Case &c : {Case{{1920, 1080}, {22, 22}}, Case{{700, 900}, {22, 22}}, Case{{540, 900}, {28, 0}},
                          Case{{900, 900}, {22, 22}}}) {
        EXPECT_EQ(tvPanelCorners(c.window), c.corners) << c.window.width() << "x" << c.window.height();
    }
    TvShellPanel p([](QVBoxLayout *column) {
        for (int i = 0; i < 30; ++i) column->addWidget(new ListRow({.title = QString::number(i)}));
    });
    EXPECT_EQ(p.route()->corners(), (PanelCorners{22, 22}));
    EXPECT_EQ(p.state->body()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_LE(p.route()->tvBox()->height(), int(1080 * 0.9));
}

TEST(TvPanelShell, ToastsKeepTheScreensOuterInsetsAndTelevisionText) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "ar" : "en");
        TvRoot tv{QSize(1920, 1080), rtl ? u"ar"_s : u"en"_s};
        QWidget *context = tv.show(new QWidget);
        QorvToast *toast = showQorvToast(context, u"Access added"_s);
        TvRoot::pump();
        ASSERT_NE(toast, nullptr);
        // The toast paints its 4 px shadow inside its own rectangle; it stands at the bottom
        // start corner.
        if (rtl) EXPECT_EQ(toast->geometry().right() - 4 + 1, 1920 - 64);
        else EXPECT_EQ(toast->geometry().left() + 4, 64);
        EXPECT_LE(toast->width(), 1920 / 2);
        EXPECT_EQ(toast->geometry().bottom() - 4 + 1, 1080 - 44);
        auto *text = toast->findChild<Label *>(u"toast-text"_s);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->props().pixelSize, 18);
    }
}

TEST(TvPanelShell, AToastNeverCoversAControlTheRemoteCanReach) {
    // A wide control at the bottom, where the toast would stand (the Details capsule on a
    // narrower screen, a panel's last button).
    TvRoot tv{QSize(1280, 720)};
    auto *home = new QWidget;
    auto *column = new QVBoxLayout(home);
    column->setContentsMargins(64, 0, 64, 40);
    column->addStretch(1);
    auto *details = new TvFocusFrame(new OutlinedButton({.label = u"Details"_s, .height = 56}), {});
    column->addWidget(details);
    tv.show(home);
    details->setFocus();
    QorvToast *toast = showQorvToast(home, u"Access added"_s);
    TvRoot::pump();
    ASSERT_NE(toast, nullptr);
    const QRect ring = QRect(details->mapTo(tv.nav, QPoint(0, 0)), details->size()).adjusted(-6, -6, 6, 6);
    EXPECT_FALSE(toast->geometry().intersects(ring)) << "the ring stays in sight";
    EXPECT_GE(toast->geometry().top(), 0);
}

TEST(TvPanelShell, ConfirmDialogsWalkTheirButtonsWithTheRingAndNeverStopOnTheCard) {
    struct Case {
        bool remove;
        const char *language;
        bool tv;
    };
    for (const Case c : {Case{true, "en", true}, Case{false, "en", true}, Case{true, "ar", true},
                         Case{false, "ar", true}, Case{true, "en", false}, Case{false, "en", false}}) {
        SCOPED_TRACE(std::string(c.remove ? "remove " : "replace ") + c.language + (c.tv ? " tv" : " desktop"));
        TvRoot tv{QSize(1920, 1080), QString::fromLatin1(c.language)};
        tv.ui->setTv(c.tv);
        QWidget *context = tv.show(new QWidget);
        auto dialogs = std::make_shared<PageDialogs>(context);
        auto answer = SharedFuture<bool>::fromTask(c.remove ? dialogs->confirmRemove() : dialogs->confirmReplace());
        ASSERT_TRUE(waitUntil([&] { return tv.root->findChild<QWidget *>(u"confirmAction"_s) != nullptr; }));
        TvRoot::pump();
        auto *action = tv.root->findChild<FilledButton *>(u"confirmAction"_s);
        auto *cancel = tv.root->findChild<TextButton *>(u"confirmCancel"_s);
        ASSERT_TRUE(action && cancel);
        // A destructive question starts on Cancel, on the desktop too.
        EXPECT_EQ(QApplication::focusWidget(), c.remove ? static_cast<QWidget *>(cancel) : action);
        if (!c.tv) continue;
        EXPECT_GE(action->height(), 52);
        EXPECT_GE(cancel->height(), 48);
        // Every arrow from every button: the focus stays on a button with its ring; forward in
        // reading order (Right, mirrored right to left) goes from Cancel to the action.
        const bool rtl = QString::fromLatin1(c.language) == u"ar"_s;
        const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
        const int backward = rtl ? Qt::Key_Right : Qt::Key_Left;
        struct Step {
            QWidget *from;
            int key;
            QWidget *to;
        };
        for (const Step s : {Step{cancel, forward, action}, Step{action, backward, cancel}, Step{cancel, backward, cancel},
                             Step{action, forward, action}, Step{cancel, Qt::Key_Up, cancel},
                             Step{cancel, Qt::Key_Down, cancel}, Step{action, Qt::Key_Up, action},
                             Step{action, Qt::Key_Down, action}}) {
            s.from->setFocus(Qt::OtherFocusReason);
            TvRoot::pump();
            TvRoot::press(s.key);
            QWidget *now = QApplication::focusWidget();
            EXPECT_EQ(now, s.to) << s.from->objectName().toStdString() << " " << s.key;
            TvFocusFrame *frame = now ? TvFocusFrame::enclosing(now) : nullptr;
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->ringRect(), QRect(now->mapTo(frame, QPoint(0, 0)), now->size()));
        }
        TvRoot::press(Qt::Key_Back);
        ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
        EXPECT_FALSE(answer.get());
    }
}

}  // namespace

namespace {

TEST(TvPanelShell, TheNoAccessButtonsShowTheirFocus) {
    TvRoot tv{QSize(1920, 1080)};
    QWidget *context = tv.show(new QWidget);
    spawn(showNoAccess(context));
    ASSERT_TRUE(waitUntil([] {
        QWidget *f = QApplication::focusWidget();
        return f && f->objectName() == u"openBot"_s;
    }));
    TvRoot::pump();
    for (const QString &name : {u"openBot"_s, u"openSite"_s}) {
        SCOPED_TRACE(name.toStdString());
        QWidget *button = QApplication::focusWidget();
        ASSERT_EQ(button->objectName(), name);
        TvFocusFrame *frame = TvFocusFrame::enclosing(button);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->ringRect(), QRect(button->mapTo(frame, QPoint(0, 0)), button->size()));
        TvRoot::press(Qt::Key_Down);
    }
}

}  // namespace
