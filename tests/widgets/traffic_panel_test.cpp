// The traffic panel: readings with their count-up and "—", stacking, the chart's generation,
// the layout's slots, the reveal; the details list as a widget.
#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include "app/widgets/details_list.h"
#include "app/widgets/label.h"
#include "app/widgets/presentation.h"
#include "app/widgets/traffic_equalizer.h"
#include "app/widgets/traffic_panel.h"
#include "app/widgets/traffic_reveal.h"
#include "tests/connection/qstring_printer.h"
#include "tests/widgets/view_fixture.h"

namespace qorv {
namespace {

// Feeds the traffic widgets new props and reads back what they show: text, geometry, opacity and
// accessibility data. Time stands still until a test calls advance, so a check made straight after
// setProps sees an animation at its start, and a check on a final value needs an advance long
// enough for it to end. The builders below keep the inputs alike, so two calls differ just in the
// arguments a test changes. Widgets hang under root(), which the fixture destroys in TearDown.
class TrafficPanelTest : public testing::ViewFixture {
protected:
    // Starts with no value, so the first number a test sets begins a fresh count from 0.
    TrafficReading *reading() {
        auto *r = new TrafficReading(root());
        r->setProps(readingProps(std::nullopt));
        r->setGeometry(0, 0, 300, 40);
        r->show();
        return r;
    }
    // The width is passed as a prop and is separate from the widget's geometry: a test can claim
    // 60 px while the widget itself stays 300 px wide.
    TrafficReading::Props readingProps(std::optional<double> value, double width = 300) {
        TrafficReading::Props p;
        p.label = QStringLiteral("Upload");
        p.value = value;
        p.color = ui().palette().upload;
        p.format = [](double x) { return QString::number(x, 'f', 1); };
        p.unit = QStringLiteral("KB/s");
        p.availableWidth = width;
        return p;
    }
    // The sample count and the history length are separate arguments, so a test can claim 40
    // samples while handing over 5. The two rates lie far enough apart to be shown in different
    // units.
    SpeedPanel::Props panelProps(bool traffic, std::int64_t samples, std::size_t history) {
        SpeedPanel::Props p;
        p.traffic = traffic;
        p.stats.up = 2'000'000;
        p.stats.down = 51'200;
        p.sampleCount = samples;
        // Repeating ramps, 0 to 6000 for download and 0 to 1600 for upload. Values depend on the
        // index alone, so a history of 11 is the history of 10 with one sample appended, which the
        // generation test relies on.
        for (std::size_t i = 0; i < history; ++i) {
            p.downloadHistory.push_back(1000.0 * (i % 7));
            p.uploadHistory.push_back(400.0 * (i % 5));
        }
        p.readingWidth = 300;
        return p;
    }
};

TEST_F(TrafficPanelTest, ReadingCountsUpReAimsAndRestartsAfterADash) {
    TrafficReading *r = reading();
    EXPECT_EQ(r->valueText(), u"\u2014");
    EXPECT_FALSE(r->counting());
    EXPECT_EQ(r->accessibleValue(), u"\u2014");

    r->setProps(readingProps(100));
    // No frame has run since setProps, so the count still stands at its start.
    EXPECT_EQ(*r->shownNumber(), 0.0);
    // Runs as six frames of 16 ms and one of 4 ms, which leaves the count unfinished.
    advance(100);
    const double midway = *r->shownNumber();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 100.0);
    r->setProps(readingProps(50));  // re-aims from the shown number
    // Exact equality holds because no time passed since midway was read; a restart from 0 or a
    // jump to 50 would fail here.
    EXPECT_EQ(*r->shownNumber(), midway);
    advance(300);
    EXPECT_EQ(*r->shownNumber(), 50.0);
    // The accessible value joins the formatted number and the unit: 50 becomes "50.0" by the
    // format callback, then "KB/s" follows.
    EXPECT_EQ(r->accessibleValue(), u"50.0 KB/s");
    EXPECT_EQ(r->objectName(), u"speed-reading-Upload");
    // A screen reader on Linux reads the value from the description (the bus has no value text).
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(r);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Description), u"50.0 KB/s");

    r->setProps(readingProps(std::nullopt));
    EXPECT_EQ(r->valueText(), u"\u2014");
    r->setProps(readingProps(80));  // after a "—" period it counts from 0 again
    EXPECT_EQ(*r->shownNumber(), 0.0);
    // Infinity is a value the optional does hold, yet it must show as a dash just like an empty
    // one.
    r->setProps(readingProps(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(r->valueText(), u"\u2014");

    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(r);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), u"Upload");
    // Without a number the dash stands alone, with no unit after it.
    EXPECT_EQ(node->text(QAccessible::Value), u"\u2014");
}

TEST_F(TrafficPanelTest, LargeTextOrANarrowWidthStacks) {
    TrafficReading *r = reading();
    r->setProps(readingProps(100));
    EXPECT_FALSE(r->stacked());
    // The one-line height, kept to compare with the stacked one below.
    const int flat = r->heightForWidth(300);
    r->setProps(readingProps(100, 60));
    EXPECT_TRUE(r->stacked());
    EXPECT_GT(r->heightForWidth(60), flat);
    // Back to the full width first, so that the larger text alone can cause the stacking. The new
    // scale must act without another setProps.
    r->setProps(readingProps(100));
    ui().setTextScale(1.5);
    EXPECT_TRUE(r->stacked());
}

TEST_F(TrafficPanelTest, PanelShowsDashWithoutTrafficAndUnitsByRate) {
    auto *panel = new SpeedPanel(root());
    // The stats carry real rates here; the traffic flag alone turns the readings into dashes and
    // dims the bars.
    panel->setProps(panelProps(false, 5, 5));
    EXPECT_EQ(panel->uploadReading()->valueText(), u"\u2014");
    EXPECT_EQ(panel->chart()->equalizer()->props().opacity, 0.4);
    panel->setProps(panelProps(true, 6, 6));
    // Each reading picks its unit from its own rate: 2,000,000 gives MB/s while 51,200 stays at
    // KB/s.
    EXPECT_EQ(panel->uploadReading()->props().unit, u"MB/s");
    EXPECT_EQ(panel->downloadReading()->props().unit, u"KB/s");
    // Lets the count-up end; before that the text would be some number on the way to the target.
    advance(400);
    EXPECT_EQ(panel->uploadReading()->valueText(), formatSpeedNumber(ui().l10n(), true, 2'000'000));
    EXPECT_EQ(panel->chart()->equalizer()->props().opacity, 1.0);
    EXPECT_EQ(panel->objectName(), u"traffic-panel");
}

TEST_F(TrafficPanelTest, ChartGenerationCountsReplacedHistoriesOnly) {
    auto *panel = new SpeedPanel(root());
    panel->setProps(panelProps(true, 10, 10));
    // Later checks are relative to this number, so the generation's starting value doesn't matter.
    const std::int64_t g = panel->chart()->generation();
    panel->setProps(panelProps(true, 11, 11));  // one append
    EXPECT_EQ(panel->chart()->generation(), g);
    // The count rises by just one, as for an append, so it is the empty history that marks the
    // replacement.
    panel->setProps(panelProps(true, 12, 0));  // cleared for a new connection
    EXPECT_EQ(panel->chart()->generation(), g + 1);
    // From 12 to 40 is 28 new samples against 5 held, so nothing links this history to the one
    // before.
    panel->setProps(panelProps(true, 40, 5));  // jumped further than the history reaches
    EXPECT_EQ(panel->chart()->generation(), g + 2);
    // The chart reads as one image with the range of its scale.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(panel->chart());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), u"Upload \u2191 / Download \u2193");
    // Pins just the lower end of the range, since the upper end follows the chart's scale.
    EXPECT_TRUE(node->text(QAccessible::Value).startsWith(u"0\u2013"));
}

TEST_F(TrafficPanelTest, LayoutPlacesReadingsAroundTheChart) {
    auto *panel = new SpeedPanel(root());
    auto p = panelProps(true, 1, 1);
    p.chartHeight = 78;
    p.chartMargin = 4;
    panel->setProps(p);
    panel->setGeometry(0, 0, 300, panel->layout()->heightForWidth(300));
    panel->show();
    // Places the children now; otherwise their positions would wait for the event loop.
    panel->layout()->activate();
    const int u = panel->uploadReading()->height();
    EXPECT_EQ(panel->uploadReading()->y(), 0);
    EXPECT_EQ(panel->chart()->y(), u + 4);
    EXPECT_EQ(panel->chart()->height(), 78);
    // The margin counts on both sides of the chart: u + 4 + 78 + 4. The total height below adds
    // the download reading to that.
    EXPECT_EQ(panel->downloadReading()->y(), u + 8 + 78);
    EXPECT_EQ(panel->layout()->heightForWidth(300), u + panel->downloadReading()->height() + 78 + 8);
    // Unbounded width: the wider reading's intrinsic width.
    EXPECT_EQ(panel->layout()->sizeHint().width(), 300);
}

// How long the hide takes is the rule of revealDuration (control_math_test) and a figure of
// bench_home_controls; here: it ends shut, and the child is out of reach from its start.
TEST_F(TrafficPanelTest, RevealHidingHalfWayEndsShutAndTheChildIgnoresInput) {
    auto *button = new QPushButton(QStringLiteral("inside"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Created hidden, so it begins fully shut with no animation to wait for.
    auto *reveal = new TrafficReveal(button, false, root());
    reveal->setGeometry(0, 0, 200, 40);
    reveal->show();
    EXPECT_EQ(reveal->progress(), 0.0);
    reveal->setShown(true);
    // Four frames of 16 ms.
    advance(64);
    // Ease-out: fast at first.
    EXPECT_GT(reveal->progress(), 0.4);
    while (reveal->progress() < 0.5) advance(4, 4);
    // Hiding starts from a half-open state. The child must be shut off at once, while it is still
    // partly visible, so no advance comes before the next checks.
    reveal->setShown(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // Steps of 4 ms, capped at 1000 ms, so a hide that never ends fails the next check instead of
    // hanging the test.
    for (int elapsed = 0; reveal->progress() > 0 && elapsed < 1000; elapsed += 4) advance(4, 4);
    EXPECT_EQ(reveal->progress(), 0.0);
    EXPECT_FALSE(button->isVisible());
    // Showing again gives input back at once, before any frame has run.
    reveal->setShown(true);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(TrafficPanelTest, DetailsListUpdatesRowsInPlace) {
    auto *list = new DetailsList(root());
    list->setGeometry(0, 0, 360, 300);
    list->show();
    DetailsInput in;
    list->setProps(in);
    // Must stop the test on a mismatch, because the next line indexes into the rows.
    ASSERT_EQ(list->rows().size(), 7u);
    // Keeps the pointer, to prove later that the update reused this row rather than building a new
    // one.
    auto *state = list->rows()[0];
    in.connected = true;
    // 61 s before the virtual clock, which isn't advanced afterwards, so the duration reads
    // exactly 00:01:01.
    in.startedAt = wallTimeFromMs(clock().nowMs() - 61'000);
    list->setProps(in);
    ASSERT_EQ(list->rows().size(), 8u);  // Routing appears
    EXPECT_EQ(list->rows()[0], state);   // the same row, updated
    auto *duration = list->rowByLabel(ui().l10n().detailDuration());
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(static_cast<Label *>(duration->valueView())->text(), u"00:01:01");
    EXPECT_NE(list->findChild<QWidget *>(u"detail-traffic"_qs), nullptr);
    EXPECT_NE(list->findChild<QWidget *>(u"detail-routing-mode"_qs), nullptr);
    EXPECT_NE(list->findChild<QWidget *>(u"profile-synced-at"_qs), nullptr);
}

// Writes three pictures for each of the four language and theme pairs, twelve in all. Nothing is
// compared; Arabic also switches the layout to right-to-left.
TEST_F(TrafficPanelTest, Screenshots) {
    for (const char *language : {"en", "ar"}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            setLanguage(language);
            setBrightness(b);
            const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(language),
                                                               nameOf(b));
            auto *panel = new SpeedPanel(root());
            auto p = panelProps(true, 60, 60);
            p.readingWidth = 300;
            panel->setProps(p);
            panel->setGeometry(20, 10, 300, panel->layout()->heightForWidth(300));
            panel->show();
            advance(400);
            screenshot(root(), u"traffic-panel-"_qs + suffix);
            panel->setProps(panelProps(false, 61, 60));  // stale history, no traffic: "—" and dimmed bars
            advance(400);
            screenshot(root(), u"traffic-panel-idle-"_qs + suffix);
            // The pictures are taken of the shared root, so a panel left alive would also appear
            // in the details picture and in later rounds.
            delete panel;

            auto *list = new DetailsList(root());
            DetailsInput in;
            in.connected = true;
            in.pathFresh = true;
            // 3,725 s, a duration of 1 h 2 min 5 s, so hours, minutes and seconds are all non-zero
            // in the picture.
            in.startedAt = wallTimeFromMs(clock().nowMs() - 3'725'000);
            in.exitInfo = ExitInfo{QStringLiteral("203.0.113.7")};
            in.stats.selected = QStringLiteral("\U0001F1E9\U0001F1EA Frankfurt");
            // The path takes its name from the selected entry, so the two match.
            in.stats.paths.push_back({*in.stats.selected, QStringLiteral("vless"), 42, 5});
            in.stats.downTotal = 123'456'789;
            in.stats.upTotal = 4'567'890;
            in.routing = ProfileRoutingSummary{ProfileRoutingMode::vpnDefault, true};
            in.profileFetchedAt = wallTimeFromMs(clock().nowMs() - 3'600'000);
            list->setGeometry(20, 0, 400, 360);
            list->setProps(in);
            list->show();
            advance(50);
            screenshot(root(), u"details-list-"_qs + suffix);
            delete list;
        }
    }
}

}  // namespace
}  // namespace qorv
