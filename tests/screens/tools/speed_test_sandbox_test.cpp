// The speed test page end to end against the sandbox's speed-test endpoint (the one scripts/demo
// serves), on the product's clock: the genuine service's nonce proof, a paced download, and the
// page's figures when the test is done.
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

#include "app/screens/speed_test_view.h"
#include "app/widgets/buttons.h"
#include "app/widgets/traffic_panel.h"
#include "support/run_task.h"
#include "tools/sandbox/sandbox.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using sandbox::Role;

class SpeedTestSandboxTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral(QORV_MAKE_STATE), {state.path()});
        ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAll().toStdString();
        box = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{.stateDir = state.path(), .speedMbit = 400});
    }
    void TearDown() override {
        ViewFixture::TearDown();
        QTest::qWait(100);  // the run's last continuations end before the servers go
        box.reset();
    }
    QTemporaryDir state;
    std::unique_ptr<sandbox::Sandbox> box;
};

TEST_F(SpeedTestSandboxTest, ARunAgainstTheSandboxEndsWithTheAverageFigures) {
    SpeedProbeOptions probe;
    probe.endpoint = QUrl(box->origin(Role::speedTest) + QStringLiteral("/connection-test/v2/"));
    probe.extraCaCertificates = QSslCertificate::fromPath(state.path() + QStringLiteral("/tls/ca.pem"), QSsl::Pem);
    probe.budget = 4'000'000;  // the stages end by the budget, well before their 10 s
    const SpeedTestContext connection{.identityEpoch = 1, .connectEpoch = 1};
    auto *page = new SpeedTestPage({.available = [] { return true; },
                                    .connectionIdentity = [connection] { return connection; },
                                    .probe = probe},
                                   root());
    page->setGeometry(0, 0, 320, 520);
    page->show();
    page->findChild<PaintedButton *>(QStringLiteral("speed-start"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !page->probe().value().running(); }, std::chrono::seconds(30)));
    ASSERT_EQ(page->probe().value().stage, SpeedStage::done) << page->probe().lastFailure();
    EXPECT_EQ(page->statusText(), QStringLiteral("Average speed\nShort test: results are approximate."));
    const auto *download = page->findChild<TrafficReading *>(QStringLiteral("speed-reading-Download"));
    ASSERT_TRUE(download->props().value);
    EXPECT_GT(*download->props().value, 0);
}

}  // namespace
}  // namespace qorv
