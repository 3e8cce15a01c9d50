// Toasts: a new one replaces the current one at once, each lasts 4 s on the context's clock, and
// they show above open panels.
#include <gtest/gtest.h>

#include "app/widgets/panel.h"
#include "app/widgets/toast.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QList<QorvToast *> visibleToasts(QWidget *host) {
    QList<QorvToast *> out;
    for (auto *t : host->findChildren<QorvToast *>())
        if (t->isVisible()) out << t;
    return out;
}

TEST(Toast, ASecondToastReplacesTheFirstAtOnceAndEndsAfterFourSeconds) {
    UiHarness h;
    showQorvToast(h.home, u"first"_s);
    h.clock.advance(1000ms);
    showQorvToast(h.home, u"second"_s);
    UiHarness::pump();
    auto shown = visibleToasts(h.nav);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), u"second"_s);

    h.clock.advance(3999ms);
    EXPECT_EQ(visibleToasts(h.nav).size(), 1);
    h.clock.advance(1ms);
    UiHarness::pump();
    EXPECT_TRUE(visibleToasts(h.nav).isEmpty());
    EXPECT_TRUE(h.nav->findChildren<QorvToast *>().isEmpty());
}

TEST(Toast, SitsAtTheBottomInsideThePopupAndAbovePanels) {
    UiHarness h;
    auto panel = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
        h.home, [](ClientPanelState &p) { return new QWidget(&p); }, u"Panel"_s));
    UiHarness::pump();
    QorvToast *toast = showQorvToast(h.home, u"on top"_s);
    UiHarness::pump();
    EXPECT_FALSE(toast->isWindow());
    // The panel opened later still stays under the toast.
    auto second = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
        h.nav->current(), [](ClientPanelState &p) { return new QWidget(&p); }, u"Another"_s));
    UiHarness::pump();
    // Children paint in their order: the toast comes after every route.
    const auto siblings = h.nav->children();
    for (auto *route : h.nav->findChildren<Route *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_GT(siblings.indexOf(toast), siblings.indexOf(route));
    EXPECT_EQ(h.nav->depth(), 2);
    // Geometry: 16 px clear of the popup's left, right and bottom edges (the shadow lies inside).
    const QRect g = toast->geometry();
    EXPECT_LE(g.bottom(), h.nav->height() - 16 + 4);
    EXPECT_GE(g.left(), 16 - 4);
    EXPECT_LE(g.right(), h.nav->width() - 16 + 4);
    h.nav->popToFirst();
}

}  // namespace
