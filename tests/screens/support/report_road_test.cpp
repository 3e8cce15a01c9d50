// The home controller's report road against the loopback HTTPS fixture, the real queue on the
// in-memory secure store and a fake trace: what reaches the queue and the server, which notice
// the user gets, and what a stale sender or a link change does.
#include <string_view>

#include <gtest/gtest.h>

#include "app/connection/records/storage_keys.h"
#include "app/support/support_stores.h"
#include "fake_support_server.h"
#include "support/controller_fakes/controller_harness.h"
#include "support/run_task.h"
#include "support_client/support_test_support.h"

namespace qorv {
namespace {

using test::ControllerHarness;
using Kind = SupportNotice::Kind;
using Call = test::FakeSupportServer::Call;

// The dialogs of the report road: the sheet's setup is kept, the panel stays open until closed.
class RoadDialogs final : public HomeDialogs {
public:
    Task<bool> confirmReplace() override { co_return false; }
    Task<bool> confirmRemove() override { co_return false; }
    Task<std::optional<QString>> enterManually() override { co_return std::nullopt; }
    Task<std::optional<QString>> scan() override { co_return std::nullopt; }
    Task<std::optional<QString>> openSettings() override { co_return std::nullopt; }
    Task<std::optional<QString>> openSettings(SettingsRequest) override { co_return settingsResult; }
    void closeRoutesAboveFirst() override {}
    void toast(ControllerMessage) override {}

    Task<> showReport(ReportSheetSetup setup) override {
        reports.push_back(setup);
        panel = std::make_shared<Completer<>>();
        auto wait = panel->future();
        co_await wait;
    }
    Task<> showRequests(RequestsPageSetup setup) override {
        requests.push_back(setup);
        co_return;
    }
    void supportToast(SupportNotice notice) override { notices.push_back(notice); }
    QString supportLanguage() override { return QStringLiteral("ar"); }

    std::vector<ReportSheetSetup> reports;
    std::vector<RequestsPageSetup> requests;
    std::vector<SupportNotice> notices;
    std::shared_ptr<Completer<>> panel;
    std::optional<QString> settingsResult;
};

struct Road {
    test::HttpsServer server;
    test::FakeSupportServer service{server};
    ControllerHarness h;
    std::shared_ptr<RoadDialogs> dialogs = std::make_shared<RoadDialogs>();
    std::shared_ptr<SupportStores> stores;
    std::shared_ptr<Completer<std::optional<QString>>> heldTrace;
    int traces = 0;

    Road() {
        SupportStoresOptions options;
        options.baseUrl = test::supportBase(server);
        options.linkSettings = h.deps.linkSettings;
        options.client = test::fastOptions();
        stores = std::make_shared<SupportStores>(ClientSecureStorage(h.store), options);
        h.deps.support = stores;
        h.deps.dialogs = dialogs;
        h.storeLink();
        h.start();
        h.home().setSupportTrace([this]() -> Task<std::optional<QString>> {
            ++traces;
            if (heldTrace) {
                auto wait = heldTrace->future();
                co_return co_await wait;
            }
            co_return std::optional<QString>(QStringLiteral("ts=1781604000.5\nip=192.0.2.1\n"));
        });
    }

    ~Road() {
        // A panel still open closes before the controller goes.
        if (dialogs->panel && !dialogs->panel->isCompleted()) dialogs->panel->complete();
        h.settle();
    }

    std::vector<SupportDraft> queued() { return test::runTask(stores->queueFor(ControllerHarness::link())->drafts()); }

    // Opens the report panel and gives its sender.
    ReportSubmit open() {
        spawn(h.home().openReport(), "report");
        h.settle();
        EXPECT_FALSE(dialogs->reports.empty());
        return dialogs->reports.empty() ? ReportSubmit{} : dialogs->reports.back().submit;
    }
    bool send(const ReportSubmit &submit, ReportChoice choice) { return test::runTask(submit(std::move(choice))); }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const SupportNotice &n : dialogs->notices) out.push_back(n.kind);
        return out;
    }
};

ReportChoice slow(QString text = QStringLiteral("laggy")) { return {QStringLiteral("slow"), std::move(text)}; }

TEST(ReportRoad, OfflineReportIsQueuedThenSentOnceByTheNextFlushWithItsNumber) {
    Road r;
    r.service.fail(Call::open, 503);
    ReportSubmit submit = r.open();
    EXPECT_TRUE(r.h.home().isPanelOpen());
    EXPECT_TRUE(r.send(submit, slow()));  // the sheet closes
    EXPECT_EQ(r.kinds(), std::vector<Kind>{Kind::queued});
    ASSERT_EQ(r.queued().size(), 1u);
    const QString id = r.queued().front().submissionId;
    EXPECT_EQ(r.queued().front().language, QStringLiteral("ar"));
    // A report without domain carries the diagnostics with the trace's clock skew.
    ASSERT_TRUE(r.queued().front().diagnostics);
    EXPECT_TRUE(r.queued().front().diagnostics->contains("clock_skew_s"));
    EXPECT_EQ(r.traces, 1);

    r.service.fail(Call::open, std::nullopt);
    test::runTask(r.h.probe()._flushSupport());
    r.h.settle();
    EXPECT_EQ(r.service.filed(), std::vector<std::string>{id.toStdString()});
    EXPECT_TRUE(r.queued().empty());
    ASSERT_EQ(r.dialogs->notices.size(), 2u);
    EXPECT_EQ(r.dialogs->notices.back(), (SupportNotice{Kind::sent, 100}));
    // Nothing left: a second flush says nothing.
    test::runTask(r.h.probe()._flushSupport());
    EXPECT_EQ(r.dialogs->notices.size(), 2u);

    r.dialogs->panel->complete();
    r.h.settle();
    EXPECT_FALSE(r.h.home().isPanelOpen());
}

// The television's settings sheet closes with "report" or "requests" where the desktop opens them
// as its own pages; the controller then opens the full panels.
TEST(ReportRoad, SettingsClosingWithReportOrRequestsOpensThatPanel) {
    for (const char *result : {"report", "requests"}) {
        SCOPED_TRACE(result);
        Road r;
        r.dialogs->settingsResult = QString::fromLatin1(result);
        r.h.home().openSettings();
        r.h.settle();
        EXPECT_EQ(r.dialogs->reports.size(), result == std::string_view("report") ? 1u : 0u);
        EXPECT_EQ(r.dialogs->requests.size(), result == std::string_view("requests") ? 1u : 0u);
        if (!r.dialogs->reports.empty()) {
            EXPECT_TRUE(r.h.home().isPanelOpen());
            EXPECT_FALSE(r.dialogs->reports[0].initialDomain);
        }
    }
}

TEST(ReportRoad, LimitKeepsTheSheetAndAnUnchangedResendUsesTheSameIdAnEditANewOne) {
    Road r;
    ReportSubmit submit = r.open();
    r.service.fail(Call::open, 429);
    EXPECT_FALSE(r.send(submit, slow()));
    EXPECT_EQ(r.kinds(), std::vector<Kind>{Kind::limit});
    ASSERT_EQ(r.queued().size(), 1u);
    const QString first = r.queued().front().submissionId;

    r.service.fail(Call::open, std::nullopt);
    EXPECT_TRUE(r.send(submit, slow()));
    EXPECT_EQ(r.service.filed(), std::vector<std::string>{first.toStdString()});
    EXPECT_TRUE(r.queued().empty());
    EXPECT_EQ(r.dialogs->notices.back(), (SupportNotice{Kind::sent, 100}));
    EXPECT_EQ(r.traces, 1);  // the same draft: no second trace

    // An edited comment is a new report with a new id; the old one, 429'd, stays queued (D24).
    r.service.fail(Call::open, 429);
    EXPECT_FALSE(r.send(submit, slow(QStringLiteral("still laggy"))));
    ASSERT_EQ(r.queued().size(), 1u);
    EXPECT_NE(r.queued().front().submissionId, first);
}

TEST(ReportRoad, FinalRefusalRemovesTheReportAndFiveQueuedRefuseASixth) {
    Road r;
    ReportSubmit submit = r.open();
    r.service.fail(Call::open, 422);
    EXPECT_FALSE(r.send(submit, slow()));
    EXPECT_EQ(r.kinds(), std::vector<Kind>{Kind::failed});
    EXPECT_TRUE(r.queued().empty());

    r.service.fail(Call::open, 503);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(r.send(submit, slow(QString::number(i))));
    EXPECT_EQ(r.queued().size(), 5u);
    EXPECT_FALSE(r.send(submit, slow(QStringLiteral("sixth"))));
    EXPECT_EQ(r.dialogs->notices.back().kind, Kind::queueFull);
    EXPECT_EQ(r.queued().size(), 5u);
}

TEST(ReportRoad, DomainReportsCarryOnlyWhatTheBoxShares) {
    Road r;
    ReportSubmit submit = r.open();
    ReportChoice shared{QStringLiteral("domain"), QStringLiteral("see …"), QStringLiteral("example.com"), true};
    EXPECT_TRUE(r.send(submit, shared));
    ReportChoice bare = shared;
    bare.includeDiagnostics = false;
    bare.text = QStringLiteral("other");
    EXPECT_TRUE(r.send(submit, bare));
    const std::vector<Json> bodies = r.service.bodies(Call::open);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].at("domain"), "example.com");
    EXPECT_EQ(bodies[0].at("diagnostics").at("connected"), false);
    EXPECT_EQ(bodies[0].at("diagnostics").size(), 2u);  // and the time it was queued
    EXPECT_FALSE(bodies[1].contains("diagnostics"));
    EXPECT_EQ(r.traces, 0);  // a domain report never fetches the trace
}

TEST(ReportRoad, PreselectionStaleEpochsAndMissingLinks) {
    Road r;
    // An error showing preselects "Won't connect"; the route page's domain comes along.
    r.h.probe().errorMessage() = ControllerMessage{MessageKey::errorNetwork};
    spawn(r.h.home().openReport(QStringLiteral("example.com"), r.h.home().currentIdentityEpoch()), "report");
    r.h.settle();
    ASSERT_EQ(r.dialogs->reports.size(), 1u);
    EXPECT_EQ(r.dialogs->reports[0].initialCategory, QStringLiteral("cannot_connect"));
    EXPECT_EQ(r.dialogs->reports[0].initialDomain, QStringLiteral("example.com"));
    r.dialogs->panel->complete();
    r.h.settle();

    // Opened for an identity that is gone: nothing.
    spawn(r.h.home().openReport(QStringLiteral("example.com"), r.h.home().currentIdentityEpoch() - 1), "report");
    r.h.settle();
    EXPECT_EQ(r.dialogs->reports.size(), 1u);

    // The link changes while the trace is fetched: false, no notice, nothing queued.
    ReportSubmit submit = r.open();
    r.heldTrace = std::make_shared<Completer<std::optional<QString>>>();
    auto answer = SharedFuture<bool>::fromTask(submit(slow()));
    r.h.settle();
    r.h.probe().subscription() = ControllerHarness::link(1);
    r.heldTrace->complete(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return answer.isReady(); }));
    EXPECT_FALSE(answer.get());
    EXPECT_TRUE(r.dialogs->notices.empty());
    r.h.probe().subscription() = ControllerHarness::link();
    EXPECT_TRUE(r.queued().empty());
    EXPECT_EQ(r.service.count(Call::open), 0);

    // The settings panel's report page without a link still answers, with a notice.
    r.h.probe().subscription() = std::nullopt;
    ReportSheetSetup page = r.h.home().reportPage(r.h.home().currentIdentityEpoch());
    EXPECT_FALSE(test::runTask(page.submit(slow())));
    EXPECT_EQ(r.kinds(), std::vector<Kind>{Kind::failed});
    EXPECT_FALSE(r.h.home().requestsPage());
}

TEST(ReportRoad, RequestsOpenWithTheLinksOwnStores) {
    Road r;
    spawn(r.h.home().openRequests(), "requests");
    r.h.settle();
    ASSERT_EQ(r.dialogs->requests.size(), 1u);
    EXPECT_EQ(r.dialogs->requests[0].queue, r.stores->queueFor(ControllerHarness::link()));
    EXPECT_EQ(r.dialogs->requests[0].journal, r.stores->repliesFor(ControllerHarness::link()));
    EXPECT_EQ(r.dialogs->requests[0].client.token(), deviceToken(ControllerHarness::link(), r.h.deps.linkSettings));
}

}  // namespace
}  // namespace qorv
