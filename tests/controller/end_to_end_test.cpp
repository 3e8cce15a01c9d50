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
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/fake_tunnel_service/fake_tunnel_service.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

Task<QString> fixedUserAgent() { co_return QStringLiteral("QORVClient/0.0 (test)"); }

TEST(ControllerEndToEnd, IdleToConnectedAndBack) {
    test::HttpsServer server;
    const QString token = QStringLiteral("e2eTokenAbCdEfGhIjKlMn");
    const QString path = QStringLiteral("/api/v1/sub/") + token;
    const QByteArray body = R"({"outbounds":[{"type":"direct","tag":"direct"}]})";
    auto profile = test::ScriptedResponse::text(200, body, "application/json");
    profile.headers.push_back({"profile-update-interval", "6"});
    server.route(path, profile);
    server.route(path + QStringLiteral("/applied"), test::ScriptedResponse::empty(204));
    server.route(path + QStringLiteral("/windows-connection"), test::ScriptedResponse::empty(204));
    const QString link = server.url(path).toString();

    test::FakeTunnelService service;
    engine::MessageTransport transport;
    VirtualClock clock;
    auto registrar = std::make_unique<engine::PluginRegistrar>(transport.nativeMessenger(), nullptr, clock);
    plugin::QorvCorePlugin::Dependencies pluginDeps;
    pluginDeps.service = std::make_shared<plugin::ServiceClientCaller>(
        plugin::ServiceClient(service.socketPath(), ::getuid(), plugin::ServiceLimits{1000ms, 5000ms, 2000ms}));
    plugin::registerQorvCorePlugin(*registrar, std::move(pluginDeps));
    QorvCorePlatform::setInstance(std::make_shared<MethodChannelQorvCore>(transport.appMessenger()));

    auto store = std::make_shared<test::FakeSecureStore>(clock);
    store->set(QStringLiteral("subscription"), link);
    ClientSecureStorage storage(store);

    RequestContext context;
    context.storage = storage;
    context.userAgent = [] { return fixedUserAgent(); };
    context.extraCaCertificates = test::testCaCertificates();
    const AccessLinkSettings settings = AccessLinkSettings::make(server.origin().mid(8), server.origin());
    ProfileRequestOptions requestOptions;
    requestOptions.context = context;
    requestOptions.allowedOrigins = settings.allowedOrigins;
    requestOptions.builtInOrigins = settings.allowedOrigins;

    auto updates = std::make_shared<test::FakeUpdateWatch>();
    auto bridge = std::make_shared<test::FakeBridge>();
    auto dialogs = std::make_shared<test::AutoDialogs>();
    HomeControllerDeps deps;
    deps.storage = storage;
    deps.clock = &clock;
    deps.linkSettings = settings;
    deps.requestContext = context;
    deps.reporterOptions.context = context;
    deps.reporterOptions.settings = settings;
    deps.fetchProfile = [requestOptions](QUrl url) { return fetchProfile(std::move(url), requestOptions); };
    deps.confirmProfile = [requestOptions](QUrl url, QString raw) {
        return confirmProfile(std::move(url), std::move(raw), requestOptions);
    };
    deps.fetchExitInfo = [] { return fetchExitInfo(ExitLookupOptions{QUrl(QStringLiteral("https://127.0.0.1:1/"))}); };
    deps.updates = updates;
    deps.bridge = bridge;
    deps.dialogs = dialogs;

    auto home = std::make_unique<HomeController>(std::move(deps));
    home->initState();
    ASSERT_TRUE(waitUntil([&] { return home->isLoaded(); }));
    EXPECT_EQ(home->storedLink(), link);
    // The plug-in reports the stopped tunnel when the status stream is first listened to.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() >= 1; }));

    home->toggle();
    ASSERT_TRUE(waitUntil([&] { return service.state() == "connecting"; }));
    EXPECT_EQ(home->currentPhase(), Phase::connecting);
    nlohmann::json start;
    for (const auto &r : service.requests())
        if (r.value("command", "") == "start") start = r;
    ASSERT_TRUE(start.is_object());
    EXPECT_EQ(start["args"].value("profileSha256", ""), profileSha256(QString::fromUtf8(body)).toStdString());
    EXPECT_EQ(start["args"].value("sessionId", "").size(), 16u);

    // The plug-in polls the service on its clock: "connecting", then "connected".
    auto pollUntil = [&](Phase phase) {
        for (int i = 0; i < 5 && home->currentPhase() != phase; ++i) {
            const Phase before = home->currentPhase();
            clock.advance(plugin::QorvCorePlugin::kPollInterval);
            waitUntil([&] { return home->currentPhase() != before; }, 1s);
        }
        return home->currentPhase() == phase;
    };
    ASSERT_TRUE(pollUntil(Phase::connected)) << name(home->currentPhase());
    EXPECT_FALSE(home->currentError());
    EXPECT_FALSE(home->currentFailure());
    EXPECT_EQ(updates->noteConnectedCalls, 1);
    // The attempt's outcome is reported to the service.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &r : server.requests())
            if (r.path.endsWith("/windows-connection") && r.body.contains("\"outcome\":\"connected\"")) return true;
        return false;
    }));

    home->toggle();
    EXPECT_EQ(home->currentPhase(), Phase::disconnecting);
    ASSERT_TRUE(pollUntil(Phase::idle)) << name(home->currentPhase());
    EXPECT_EQ(service.state(), "stopped");
    EXPECT_FALSE(home->currentError());

    home->dispose();
    home.reset();
    // The stream cancels of the disposal reach the plug-in before it goes.
    waitUntil([] { return false; }, 200ms);
    QorvCorePlatform::setInstance(nullptr);
    registrar.reset();
    service.stop();
}

}  // namespace
}  // namespace qorv
