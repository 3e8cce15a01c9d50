// End to end: the home controller with the real core client, the real plug-in over the engine's
// messenger and registrar, the fake tunnel service behind it and the profile served over HTTPS
// by the loopback fixture; from idle to connected and back.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/service/profile_fetch.h"
#include "base/clock.h"
#include "core_plugin/qorv_core_plugin.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "support/controller_fakes/controller_fakes.h"
#include "support/controller_fakes/controller_harness.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/fake_tunnel_service/fake_tunnel_service.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

Task<QString> fixedUserAgent() { co_return QStringLiteral("QORVClient/0.0 (test)"); }

// The loopback HTTPS fixture with the profile's routes, the fake tunnel service behind the real
// plug-in, and a secure store with the access link: what each home controller of a test shares.
struct Rig {
    test::HttpsServer server;
    const QString token = QStringLiteral("e2eTokenAbCdEfGhIjKlMn");
    const QString path = QStringLiteral("/api/v1/sub/") + token;
    const QByteArray body;
    QString link;
    test::FakeTunnelService service;
    engine::MessageTransport transport;
    VirtualClock clock;
    std::unique_ptr<engine::PluginRegistrar> registrar;
    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>(clock);
    ClientSecureStorage storage{store};
    RequestContext context;
    AccessLinkSettings settings;
    ProfileRequestOptions requestOptions;
    std::shared_ptr<test::FakeUpdateWatch> updates = std::make_shared<test::FakeUpdateWatch>();

    explicit Rig(QByteArray raw = R"({"outbounds":[{"type":"direct","tag":"direct"}]})") : body(std::move(raw)) {
        auto profile = test::ScriptedResponse::text(200, body, "application/json");
        profile.headers.push_back({"profile-update-interval", "6"});
        server.route(path, profile);
        server.route(path + QStringLiteral("/applied"), test::ScriptedResponse::empty(204));
        server.route(path + QStringLiteral("/windows-connection"), test::ScriptedResponse::empty(204));
        link = server.url(path).toString();

        registrar = std::make_unique<engine::PluginRegistrar>(transport.nativeMessenger(), nullptr, clock);
        plugin::QorvCorePlugin::Dependencies pluginDeps;
        pluginDeps.service = std::make_shared<plugin::ServiceClientCaller>(
            plugin::ServiceClient(service.socketPath(), ::getuid(), plugin::ServiceLimits{1000ms, 5000ms, 2000ms}));
        plugin::registerQorvCorePlugin(*registrar, std::move(pluginDeps));
        QorvCorePlatform::setInstance(std::make_shared<MethodChannelQorvCore>(transport.appMessenger()));

        store->set(QStringLiteral("subscription"), link);
        context.storage = storage;
        context.userAgent = [] { return fixedUserAgent(); };
        context.extraCaCertificates = test::testCaCertificates();
        settings = AccessLinkSettings::make(server.origin().mid(8), server.origin());
        requestOptions.context = context;
        requestOptions.allowedOrigins = settings.allowedOrigins;
        requestOptions.builtInOrigins = settings.allowedOrigins;
    }

    ~Rig() {
        QorvCorePlatform::setInstance(nullptr);
        registrar.reset();
        service.stop();
    }

    // A home controller as the app makes one at start, loaded.
    std::unique_ptr<HomeController> startHome() {
        HomeControllerDeps deps;
        deps.storage = storage;
        deps.clock = &clock;
        deps.linkSettings = settings;
        deps.requestContext = context;
        deps.reporterOptions.context = context;
        deps.reporterOptions.settings = settings;
        deps.fetchProfile = [options = requestOptions](QUrl url) { return fetchProfile(std::move(url), options); };
        deps.confirmProfile = [options = requestOptions](QUrl url, QString raw) {
            return confirmProfile(std::move(url), std::move(raw), options);
        };
        deps.fetchExitInfo = [] { return fetchExitInfo(ExitLookupOptions{QUrl(QStringLiteral("https://127.0.0.1:1/"))}); };
        deps.updates = updates;
        deps.bridge = std::make_shared<test::FakeBridge>();
        deps.dialogs = std::make_shared<test::AutoDialogs>();
        auto home = std::make_unique<HomeController>(std::move(deps));
        home->initState();
        EXPECT_TRUE(waitUntil([&] { return home->isLoaded(); }));
        return home;
    }

    // The plug-in polls the service on its clock: each poll may move the phase on.
    bool pollUntil(HomeController &home, Phase phase) {
        for (int i = 0; i < 5 && home.currentPhase() != phase; ++i) {
            const Phase before = home.currentPhase();
            clock.advance(plugin::QorvCorePlugin::kPollInterval);
            waitUntil([&] { return home.currentPhase() != before; }, 1s);
        }
        return home.currentPhase() == phase;
    }

    // Until pred holds, with the plug-in's polls (status and statistics) moving on meanwhile.
    bool pollFor(const std::function<bool()> &pred) {
        for (int i = 0; i < 10 && !pred(); ++i) {
            clock.advance(plugin::QorvCorePlugin::kPollInterval);
            waitUntil(pred, 500ms);
        }
        return pred();
    }

    static void dispose(std::unique_ptr<HomeController> home) {
        home->dispose();
        home.reset();
        // The stream cancels of the disposal reach the plug-in before it goes.
        waitUntil([] { return false; }, 200ms);
    }
};

TEST(ControllerEndToEnd, IdleToConnectedAndBack) {
    Rig rig;
    auto home = rig.startHome();
    EXPECT_EQ(home->storedLink(), rig.link);
    // The plug-in reports the stopped tunnel when the status stream is first listened to.
    ASSERT_TRUE(waitUntil([&] { return rig.service.requests().size() >= 1; }));

    home->toggle();
    ASSERT_TRUE(waitUntil([&] { return rig.service.state() == "connecting"; }));
    EXPECT_EQ(home->currentPhase(), Phase::connecting);
    nlohmann::json start;
    for (const auto &r : rig.service.requests())
        if (r.value("command", "") == "start") start = r;
    ASSERT_TRUE(start.is_object());
    EXPECT_EQ(start["args"].value("profileSha256", ""), profileSha256(QString::fromUtf8(rig.body)).toStdString());
    EXPECT_EQ(start["args"].value("sessionId", "").size(), 16u);

    ASSERT_TRUE(rig.pollUntil(*home, Phase::connected)) << name(home->currentPhase());
    EXPECT_FALSE(home->currentError());
    EXPECT_FALSE(home->currentFailure());
    EXPECT_EQ(rig.updates->noteConnectedCalls, 1);
    // The attempt's outcome is reported to the service.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &r : rig.server.requests())
            if (r.path.endsWith("/windows-connection") && r.body.contains("\"outcome\":\"connected\"")) return true;
        return false;
    }));

    home->toggle();
    EXPECT_EQ(home->currentPhase(), Phase::disconnecting);
    ASSERT_TRUE(rig.pollUntil(*home, Phase::idle)) << name(home->currentPhase());
    EXPECT_EQ(rig.service.state(), "stopped");
    EXPECT_FALSE(home->currentError());

    Rig::dispose(std::move(home));
}

// The app quit with the tunnel up and starts again: the new controller attaches to the session the
// service still runs, and a connection check measures that session and reports it.
TEST(ControllerEndToEnd, ACheckAfterAttachingAtStartUpMeasuresTheRunningSession) {
    Rig rig;
    rig.server.route(rig.path + QStringLiteral("/probe/ticket"),
                     test::ScriptedResponse::text(200, R"({"ticket":"t-1"})", "application/json"));
    rig.server.route(rig.path + QStringLiteral("/probe"), test::ScriptedResponse::empty(204));
    auto first = rig.startHome();
    first->toggle();
    ASSERT_TRUE(rig.pollUntil(*first, Phase::connected)) << name(first->currentPhase());
    // The profile is cached once the session is applied.
    ASSERT_TRUE(waitUntil([&] { return rig.store->value(QStringLiteral("profile_cache_v2")).has_value(); }));
    Rig::dispose(std::move(first));
    ASSERT_EQ(rig.service.state(), "connected");

    auto home = rig.startHome();
    ASSERT_TRUE(waitUntil([&] { return home->currentPhase() == Phase::connected; }));
    int checks = 0;
    home->reachabilityProbes.connection = [&checks]() -> Task<std::optional<bool>> {
        ++checks;
        co_return true;
    };
    // The running session as the core tells it, read once the attach steps have run.
    ASSERT_TRUE(waitUntil([&] { return test::HomeControllerProbe(*home).routingOwner().has_value(); }));
    EXPECT_EQ(test::runTask(home->measureReachability(std::nullopt)), true);
    EXPECT_EQ(checks, 1);
    nlohmann::json started;
    for (const auto &r : rig.service.requests())
        if (r.value("command", "") == "start") started = r["args"];
    ASSERT_TRUE(started.is_object());
    const auto report = [&]() -> std::optional<QByteArray> {
        for (const auto &r : rig.server.requests())
            if (r.path.endsWith("/probe")) return r.body;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return report().has_value(); }));
    const auto sent = nlohmann::json::parse(report()->toStdString());
    EXPECT_EQ(sent.value("ticket", ""), "t-1");
    EXPECT_EQ(sent.value("config_sha256", ""), started.value("configSha256", ""));
    EXPECT_EQ(sent.value("profile_sha256", ""), started.value("profileSha256", ""));
    EXPECT_EQ(sent.value("ok", false), true);

    Rig::dispose(std::move(home));
}

// Attached at start-up to the tunnel an earlier run left up, the details describe its routing: the
// cached profile is the one that runs.
TEST(ControllerEndToEnd, AfterAttachingAtStartUpTheRoutingOfTheRunningProfileIsShown) {
    Rig rig(R"({"outbounds":[{"type":"urltest","tag":"select","outbounds":["a"]},{"type":"vless","tag":"a"},)"
            R"({"type":"urltest","tag":"networks-1","outbounds":["b"]},{"type":"vless","tag":"b"}],)"
            R"("route":{"rules":[{"ip_cidr":["10.0.0.0/24"],"action":"route","outbound":"networks-1"}],"final":"select"}})");
    const ProfileRoutingSummary described{ProfileRoutingMode::vpnDefault, true};
    auto first = rig.startHome();
    first->toggle();
    ASSERT_TRUE(rig.pollUntil(*first, Phase::connected)) << name(first->currentPhase());
    ASSERT_TRUE(rig.pollFor([&] { return first->verifiedRoutingSummary() == described; }));
    ASSERT_TRUE(waitUntil([&] { return rig.store->value(QStringLiteral("profile_cache_v2")).has_value(); }));
    Rig::dispose(std::move(first));
    ASSERT_EQ(rig.service.state(), "connected");

    auto home = rig.startHome();
    ASSERT_TRUE(waitUntil([&] { return home->currentPhase() == Phase::connected; }));
    ASSERT_TRUE(rig.pollFor([&] { return test::HomeControllerProbe(*home).routingOwner().has_value(); }));
    EXPECT_TRUE(rig.pollFor([&] { return home->verifiedRoutingSummary() == described; }))
        << "the summary is " << (home->verifiedRoutingSummary() ? "another" : "none");
    Rig::dispose(std::move(home));
}

}  // namespace
}  // namespace qorv
