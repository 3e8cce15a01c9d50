// The speed test page over a real speed-test service on loopback HTTPS (the probe on the view's
// virtual clock, so stages end by the byte budget): a whole run, the page's states, and the rule
// that a result belongs to the connection it was measured on.
#include <atomic>
#include <memory>

#include <QTest>

#include "app/screens/speed_test_view.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/traffic_equalizer.h"
#include "app/widgets/traffic_panel.h"
#include "speed_test/fake_speed_service.h"
#include "support/run_task.h"
#include "tool_fakes.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::FakeSpeedService;
using test::RecordedRequest;
using test::ScriptedResponse;
using testing::ViewFixture;

constexpr qint64 kBudget = 1'000'000;

SpeedTestContext speedConnection(std::int64_t connectEpoch) {
    return {.identityEpoch = 1, .connectEpoch = connectEpoch, .configSha256 = QStringLiteral("ab12"),
            .networkEpoch = 3, .selectedTag = QStringLiteral("auto")};
}

class SpeedTestPageTest : public ViewFixture {
protected:
    // The pages (and their probes) go with the root; the aborted requests of a stopped run still
    // resume their coroutines on later turns, which read the fixture's clock: let them finish
    // while it lives.
    void TearDown() override {
        ViewFixture::TearDown();
        QTest::qWait(100);
    }

    // Stalls the download answers after their head while set (the test sits in the download
    // stage), or the pings.
    std::shared_ptr<std::atomic<bool>> stallDownload = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stallPing = std::make_shared<std::atomic<bool>>(false);
    FakeSpeedService service{[d = stallDownload, p = stallPing](const RecordedRequest &r, ScriptedResponse &response) {
        if (*d && test::endpointName(r) == "download") response.stallAfterBodyBytes = 0;
        if (*p && test::endpointName(r) == "ping") response.neverRespond = true;
    }};
    test::FakeTick tick;
    std::optional<SpeedTestContext> identity = speedConnection(1);
    bool available = true;

    // The product's clock gives real loopback figures (for the pictures); the view's virtual clock
    // gives exact ones.
    SpeedTestPage *open(bool realClock = false) {
        SpeedProbeOptions probe;
        probe.endpoint = service.endpoint();
        probe.clock = realClock ? &Clock::system() : &clock();
        probe.extraCaCertificates = test::testCaCertificates();
        probe.budget = kBudget;
        probe.downloadChunk = 262'144;
        auto *page = new SpeedTestPage({.connectionChanges = tick.source(),
                                        .available = [this] { return available; },
                                        .connectionIdentity = [this] { return identity; },
                                        .probe = probe},
                                       root());
        root()->resize(340, 536);
        // Inside a panel's insets, as the details panel shows it.
        page->setGeometry(16, 8, 308, 520);
        page->show();
        QCoreApplication::processEvents();  // the layout settles at the page's width
        return page;
    }
    void change(std::optional<SpeedTestContext> to, bool nowAvailable) {
        identity = to;
        available = nowAvailable;
        tick.tick();
    }
    static PaintedButton *button(SpeedTestPage *page) {
        if (auto *b = page->findChild<PaintedButton *>(QStringLiteral("speed-start"))) return b;
        return page->findChild<PaintedButton *>(QStringLiteral("speed-cancel"));
    }
    static TrafficReading *reading(SpeedTestPage *page, const char *label) {
        return page->findChild<TrafficReading *>(QStringLiteral("speed-reading-") + QString::fromUtf8(label));
    }
    static QString latency(SpeedTestPage *page) {
        return page->findChild<Label *>(QStringLiteral("speed-latency"))->text();
    }
    static bool chartEmpty(SpeedTestPage *page) {
        const auto &p = page->findChild<TrafficEqualizer *>(QStringLiteral("speed-equalizer"))->props();
        for (const auto *side : {&p.download, &p.upload})
            for (const auto &slot : *side)
                if (slot) return false;
        return true;
    }
    bool waitForStage(SpeedTestPage *page, SpeedStage stage) {
        return test::waitUntil([&] { return page->probe().value().stage == stage; });
    }
};

TEST_F(SpeedTestPageTest, NotConnectedTheStartWaitsAndATickEnablesIt) {
    identity.reset();
    available = false;
    SpeedTestPage *page = open();
    EXPECT_EQ(page->statusText(), QStringLiteral("Connect to test the speed."));
    EXPECT_EQ(button(page)->objectName(), QStringLiteral("speed-start"));
    EXPECT_FALSE(button(page)->isEnabled());
    EXPECT_EQ(latency(page), QStringLiteral("—"));
    screenshot(root(), QStringLiteral("speed_not_connected_dark_en"));

    change(speedConnection(1), true);
    EXPECT_TRUE(button(page)->isEnabled());
    EXPECT_TRUE(page->statusText().isEmpty());
}

TEST_F(SpeedTestPageTest, AWholeRunShowsTheAverageFiguresAndTheFilledChart) {
    SpeedTestPage *page = open();
    QTest::mouseClick(button(page), Qt::LeftButton);
    EXPECT_EQ(button(page)->objectName(), QStringLiteral("speed-cancel"));
    ASSERT_TRUE(waitForStage(page, SpeedStage::done)) << page->probe().lastFailure();

    EXPECT_EQ(button(page)->objectName(), QStringLiteral("speed-start"));
    EXPECT_TRUE(button(page)->isEnabled());
    // On a still clock the budget ends each stage before its planned 10 s: approximate.
    EXPECT_EQ(page->statusText(), QStringLiteral("Average speed\nShort test: results are approximate."));
    EXPECT_EQ(reading(page, "Download")->props().value, page->probe().value().download);
    EXPECT_EQ(reading(page, "Upload")->props().value, page->probe().value().upload);
    EXPECT_EQ(latency(page), QStringLiteral("0 ms"));
    EXPECT_FALSE(chartEmpty(page));
    EXPECT_EQ(service.requestsTo("ping").size(), 2u);
}

TEST_F(SpeedTestPageTest, ANewConnectionMidTestStopsItAndForgetsEveryFigure) {
    *stallDownload = true;
    SpeedTestPage *page = open();
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::download)) << page->probe().lastFailure();
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("Measuring… Download")));
    EXPECT_EQ(latency(page), QStringLiteral("0 ms"));
    const int generation = page->record().generation();

    change(speedConnection(2), true);  // a reconnect
    EXPECT_EQ(page->probe().value().stage, SpeedStage::cancelled);
    EXPECT_EQ(page->statusText(), QStringLiteral("Test stopped"));
    EXPECT_EQ(latency(page), QStringLiteral("—"));
    EXPECT_EQ(reading(page, "Download")->props().value, std::nullopt);
    EXPECT_TRUE(chartEmpty(page));
    EXPECT_GT(page->record().generation(), generation);
    EXPECT_EQ(button(page)->objectName(), QStringLiteral("speed-start"));

    // The stopped run publishes nothing later: the page stays as it is.
    QTest::qWait(200);
    EXPECT_EQ(page->statusText(), QStringLiteral("Test stopped"));
    EXPECT_EQ(latency(page), QStringLiteral("—"));
}

TEST_F(SpeedTestPageTest, AFinishedResultIsDroppedWhenTheConnectionGoes) {
    SpeedTestPage *page = open();
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::done));
    change(std::nullopt, false);  // disconnected
    EXPECT_EQ(page->statusText(), QStringLiteral("Test stopped\nConnect to test the speed."));
    EXPECT_EQ(reading(page, "Upload")->props().value, std::nullopt);
    EXPECT_EQ(latency(page), QStringLiteral("—"));
    EXPECT_TRUE(chartEmpty(page));
    EXPECT_FALSE(button(page)->isEnabled());
}

TEST_F(SpeedTestPageTest, CancelKeepsTheFiguresMeasuredSoFar) {
    *stallDownload = true;
    SpeedTestPage *page = open();
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::download));
    QTest::mouseClick(button(page), Qt::LeftButton);  // "Cancel"
    EXPECT_EQ(page->probe().value().stage, SpeedStage::cancelled);
    EXPECT_EQ(page->statusText(), QStringLiteral("Test stopped"));
    EXPECT_EQ(latency(page), QStringLiteral("0 ms"));
    EXPECT_EQ(button(page)->objectName(), QStringLiteral("speed-start"));
    EXPECT_TRUE(button(page)->isEnabled());
}

TEST_F(SpeedTestPageTest, ASecondTestClearsTheChartWhenItsLatencyStageBegins) {
    SpeedTestPage *page = open();
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::done));
    ASSERT_FALSE(chartEmpty(page));
    const int generation = page->record().generation();

    *stallPing = true;
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::latency));
    EXPECT_TRUE(chartEmpty(page));
    EXPECT_GT(page->record().generation(), generation);
    EXPECT_EQ(page->statusText(), QStringLiteral("Measuring… Latency"));
    EXPECT_EQ(reading(page, "Download")->props().value, std::nullopt);
}

TEST_F(SpeedTestPageTest, ClosedMidTestThePageDisposesItsProbe) {
    *stallDownload = true;
    SpeedTestPage *page = open();
    button(page)->click();
    ASSERT_TRUE(waitForStage(page, SpeedStage::download));
    delete page;  // the run's continuations resume with the page and probe gone
    QTest::qWait(100);
    SUCCEED();
}

// The page's states for people to look at: light and dark, English and Arabic, and the long
// texts of German and Russian.
TEST_F(SpeedTestPageTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const char *language : {"en", "ar", "de", "ru"}) {
            setBrightness(b);
            setLanguage(language);
            const QString suffix = u'_' + nameOf(b) + u'_' + QString::fromLatin1(language);
            *stallDownload = false;
            *stallPing = false;
            identity = speedConnection(1);
            available = true;
            SpeedTestPage *page = open(true);
            screenshot(root(), QStringLiteral("speed_idle") + suffix);
            button(page)->click();
            // Over on the product's clock either way; a failure says why.
            ASSERT_TRUE(test::waitUntil([&] { return !page->probe().value().running(); }, 30s));
            ASSERT_EQ(page->probe().value().stage, SpeedStage::done) << page->probe().lastFailure();
            advance(600);  // the readings count up to their figures
            screenshot(root(), QStringLiteral("speed_done") + suffix);
            change(std::nullopt, false);
            screenshot(root(), QStringLiteral("speed_stopped_not_connected") + suffix);
            delete page;

            *stallDownload = true;
            identity = speedConnection(1);
            available = true;
            page = open();
            button(page)->click();
            ASSERT_TRUE(waitForStage(page, SpeedStage::download));
            screenshot(root(), QStringLiteral("speed_running") + suffix);
            delete page;
        }
    }
}

}  // namespace
}  // namespace qorv
