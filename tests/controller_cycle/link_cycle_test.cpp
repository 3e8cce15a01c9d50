// The whole life of one access link against real peers: the home controller with the real core
// client, the real plug-in over the engine's messenger, the fake tunnel service behind it and the
// profile endpoint on the loopback HTTPS fixture. Import → connect → confirmed → the app's own
// refresh brings a changed profile → reconnect with it → confirmed again → forget; and a stored
// link whose refresh brings the same profile, adopted without touching the tunnel.
//
// Two clocks: the harness's virtual clock drives the controller's timers (the refresh interval
// passes in one step), a second one drives the plug-in's 1 s poll, so an hour of controller time
// does not mean 3,600 status polls. Sockets and TLS run on real events; the tests wait for the
// events themselves (a poll answered, a state reached), never for a span of real time to be long
// enough, so a loaded machine only makes them slower.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include <QDeadlineTimer>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/controller/home_controller.h"
#include "app/connection/records/storage_keys.h"
#include "app/connection/records/tun_config.h"
#include "app/connection/service/profile_fetch.h"
#include "base/clock.h"
#include "core_plugin/qorv_core_plugin.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "support/controller_fakes/controller_harness.h"
#include "support/fake_tunnel_service/fake_tunnel_service.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

Task<QString> fixedUserAgent() { co_return QStringLiteral("QORVClient/0.0 (test)"); }

std::string utf8(const QString &s) { return s.toStdString(); }

std::vector<nlohmann::json> commands(const test::FakeTunnelService &service, const std::string &command) {
    std::vector<nlohmann::json> out;
    for (const auto &r : service.requests())
        if (r.value("command", "") == command) out.push_back(r);
    return out;
}

std::vector<test::RecordedRequest> requestsTo(const test::HttpsServer &server, const QByteArray &method,
                                              const QString &path) {
    std::vector<test::RecordedRequest> out;
    for (const auto &r : server.requests())
        if (r.method == method && r.path == path.toUtf8()) out.push_back(r);
    return out;
}

test::ScriptedResponse profileReply(const QByteArray &body, const QByteArray &hours) {
    auto reply = test::ScriptedResponse::text(200, body, "application/json");
    reply.headers.push_back({"profile-update-interval", hours});
    return reply;
}

QByteArray appliedBody(const QString &raw) { return "{\"sha256\":\"" + profileSha256(raw).toUtf8() + "\"}"; }

const QString kFirst = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
const QString kSecond = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct-2"}]})");

// The peers and the harness, wired as the product wires them; each test scripts the endpoint.
class ControllerLinkCycle : public ::testing::Test {
protected:
    ControllerLinkCycle()
        : registrar(std::make_unique<engine::PluginRegistrar>(transport.nativeMessenger(), nullptr, pluginClock)) {
        plugin::QorvCorePlugin::Dependencies pluginDeps;
        // The product's limits: a poll that a loaded machine answers late is still answered, where
        // a tighter one would turn the tunnel into "error".
        pluginDeps.service = std::make_shared<plugin::ServiceClientCaller>(
            plugin::ServiceClient(service.socketPath(), ::getuid(), plugin::ServiceLimits{}));
        // Registered as registerQorvCorePlugin does, keeping a handle to see when a poll is answered.
        auto owned = std::make_unique<plugin::QorvCorePlugin>(*registrar, std::move(pluginDeps));
        corePlugin = owned.get();
        registrar->addPlugin(std::move(owned));
        // Over the harness's fake core: the controller talks to the plug-in through the messenger.
        realCore.emplace(std::make_shared<MethodChannelQorvCore>(transport.appMessenger()));

        RequestContext context;
        context.storage = ClientSecureStorage(h.store);
        context.userAgent = [] { return fixedUserAgent(); };
        context.extraCaCertificates = test::testCaCertificates();
        ProfileRequestOptions requestOptions;
        requestOptions.context = context;
        requestOptions.allowedOrigins = settings.allowedOrigins;
        requestOptions.builtInOrigins = settings.allowedOrigins;
        h.deps.linkSettings = settings;
        h.deps.requestContext = context;
        h.deps.reporterOptions.context = context;
        h.deps.reporterOptions.settings = settings;
        h.deps.reporterOptions.clock = &h.clock;
        h.deps.fetchProfile = [requestOptions](QUrl url) { return fetchProfile(std::move(url), requestOptions); };
        h.deps.confirmProfile = [requestOptions](QUrl url, QString raw) {
            return confirmProfile(std::move(url), std::move(raw), requestOptions);
        };
        // The exit lookup (a third party's endpoint) stays the harness's fake.
    }

    ~ControllerLinkCycle() override {
        h.destroy();
        // The stream cancels of the disposal reach the plug-in before it goes.
        h.settle();
        corePlugin = nullptr;
        registrar.reset();
        service.stop();
    }

    // One plug-in poll, its answers delivered to the controller: a poll still in flight is waited
    // for first, so the tick always starts a fresh one.
    void pollOnce() {
        ASSERT_TRUE(waitUntil([&] { return !corePlugin->polling(); }));
        h.settle();
        pluginClock.advance(plugin::QorvCorePlugin::kPollInterval);
        ASSERT_TRUE(waitUntil([&] { return !corePlugin->polling(); }));
        h.settle();
    }

    // Polls, one at a time, until `done` holds; between polls the controller's own exchanges
    // (with the service, the endpoint) run on real events. Bounded like waitUntil.
    template <typename P>
    bool pollUntil(const P &done, std::chrono::milliseconds limit = 30s) {
        QDeadlineTimer deadline(limit);
        while (!done() && !deadline.hasExpired()) {
            pollOnce();
            if (::testing::Test::HasFatalFailure()) return false;
            // Pacing: what the answers set off (a running-session read, a restart) goes on here;
            // `done` is checked again after every poll whatever this wait's length.
            waitUntil(done, 100ms);
        }
        return done();
    }

    std::size_t gets() const { return requestsTo(server, "GET", path).size(); }
    std::vector<test::RecordedRequest> confirmations() const {
        return requestsTo(server, "POST", path + QStringLiteral("/applied"));
    }
    std::vector<test::RecordedRequest> reports() const {
        return requestsTo(server, "POST", path + QStringLiteral("/windows-connection"));
    }
    // The applied session is confirmed and its refresh timer runs.
    bool confirmedAndArmed(std::size_t confirmationCount) {
        auto probe = h.probe();
        return confirmations().size() == confirmationCount && probe.refreshTimer() && probe.refreshTimer()->isActive();
    }
    std::optional<ProfileCacheRecord> cacheRecord() const {
        const auto text = h.store->value(QStringLiteral("profile_cache_v2"));
        if (!text) return std::nullopt;
        return ProfileCacheRecord::decode(*text, link);
    }

    test::HttpsServer server;
    const QString path = QStringLiteral("/api/v1/sub/cycleTokenAbCdEfGhIjKlMn");
    const QString link = server.url(path).toString();
    const AccessLinkSettings settings = AccessLinkSettings::make(server.origin().mid(8), server.origin());
    test::FakeTunnelService service;
    engine::MessageTransport transport;
    VirtualClock pluginClock;
    std::unique_ptr<engine::PluginRegistrar> registrar;
    plugin::QorvCorePlugin *corePlugin = nullptr;  // owned by the registrar
    test::ControllerHarness h;
    std::optional<test::ScopedQorvCorePlatform> realCore;
};

TEST_F(ControllerLinkCycle, ImportConnectRefreshReconnectForget) {
    // Two profiles that build different tunnel configurations, each to be refreshed after an
    // hour; the first report is taken, the second one is not (so it stays stored until the link
    // is forgotten).
    const QString first = kFirst, second = kSecond;
    server.routeSequence(path, {profileReply(first.toUtf8(), "1"), profileReply(second.toUtf8(), "1")});
    server.route(path + QStringLiteral("/applied"), test::ScriptedResponse::empty(204));
    server.routeSequence(path + QStringLiteral("/windows-connection"),
                         {test::ScriptedResponse::empty(204), test::ScriptedResponse::empty(503)});
    const QString firstConfigSha = profileSha256(buildTunConfig(first));
    const QString secondConfigSha = profileSha256(buildTunConfig(second));
    ASSERT_NE(firstConfigSha, secondConfigSha);

    // The link's support data, left from earlier use of the same link.
    const QString queueKey = supportQueueStorageKey(link, settings);
    const QString journalKey = supportReplyStorageKey(link, settings);
    const QString reportKey = connectionReportKey(link, settings);
    h.store->set(queueKey, QStringLiteral("[]"));
    h.store->set(journalKey, QStringLiteral("{}"));

    HomeController &home = h.start();
    auto probe = h.probe();
    ASSERT_TRUE(waitUntil([&] { return home.isLoaded(); }));
    EXPECT_FALSE(home.storedLink());

    // ---- import: the profile is downloaded once and kept for the first connect
    home.importLink(link);
    ASSERT_TRUE(waitUntil([&] { return home.storedLink() == link && !home.isIdentityBusy(); }));
    EXPECT_EQ(h.store->value(QStringLiteral("subscription")), link);
    ASSERT_FALSE(h.dialogs->toasts.empty());
    EXPECT_EQ(h.dialogs->toasts.back().key, MessageKey::accessAdded);
    const std::size_t toastsAfterImport = h.dialogs->toasts.size();
    EXPECT_EQ(gets(), 1u);
    EXPECT_EQ(home.currentPhase(), Phase::idle);

    // ---- connect
    home.toggle();
    ASSERT_TRUE(waitUntil([&] { return service.state() == "connecting"; }));
    ASSERT_EQ(commands(service, "start").size(), 1u);
    const nlohmann::json start1 = commands(service, "start").at(0)["args"];
    EXPECT_EQ(start1.value("configSha256", ""), utf8(firstConfigSha));
    EXPECT_EQ(start1.value("profileSha256", ""), utf8(profileSha256(first)));
    EXPECT_EQ(gets(), 1u) << "the imported profile is not downloaded again";

    ASSERT_TRUE(pollUntil([&] { return home.currentPhase() == Phase::connected; })) << name(home.currentPhase());
    // Promotion, cache, confirmation and the refresh timer follow on real events.
    ASSERT_TRUE(waitUntil([&] { return confirmedAndArmed(1); }));
    EXPECT_EQ(confirmations().at(0).body, appliedBody(first));
    ASSERT_TRUE(probe.applied());
    EXPECT_FALSE(probe.pending());
    EXPECT_EQ(probe.applied()->sessionId(), QString::fromStdString(start1.value("sessionId", "")));
    EXPECT_EQ(probe.applied()->configSha256(), firstConfigSha);
    EXPECT_FALSE(probe.nativeRefreshOwned()) << "the fake service never takes the refresh over";
    EXPECT_EQ(probe.refreshInterval(), 1h);
    ASSERT_TRUE(cacheRecord());
    EXPECT_EQ(cacheRecord()->body(), first);
    EXPECT_EQ(cacheRecord()->configSha256(), firstConfigSha);
    EXPECT_TRUE(waitUntil([&] {
        return reports().size() == 1 && reports()[0].body.contains("\"outcome\":\"connected\"");
    }));

    // ---- the refresh interval passes: the changed profile restarts the tunnel
    h.advance(1h);
    ASSERT_TRUE(waitUntil([&] { return gets() == 2 && !commands(service, "stop").empty(); }));
    EXPECT_TRUE(home.isReconnecting());
    ASSERT_TRUE(pollUntil([&] { return commands(service, "start").size() == 2; }));
    const nlohmann::json start2 = commands(service, "start").at(1)["args"];
    EXPECT_EQ(start2.value("configSha256", ""), utf8(secondConfigSha));
    EXPECT_EQ(start2.value("profileSha256", ""), utf8(profileSha256(second)));
    EXPECT_NE(start2.value("sessionId", ""), start1.value("sessionId", ""));

    ASSERT_TRUE(pollUntil([&] { return home.currentPhase() == Phase::connected; })) << name(home.currentPhase());
    ASSERT_TRUE(waitUntil([&] { return confirmedAndArmed(2); }));
    EXPECT_EQ(confirmations().at(1).body, appliedBody(second));
    EXPECT_EQ(gets(), 2u) << "the reconnect uses the refreshed profile";
    EXPECT_FALSE(home.isReconnecting());
    EXPECT_FALSE(home.currentError());
    ASSERT_TRUE(probe.applied());
    EXPECT_EQ(probe.applied()->sessionId(), QString::fromStdString(start2.value("sessionId", "")));
    EXPECT_EQ(probe.applied()->configSha256(), secondConfigSha);
    ASSERT_TRUE(cacheRecord());
    EXPECT_EQ(cacheRecord()->body(), second);
    EXPECT_EQ(cacheRecord()->configSha256(), secondConfigSha);
    // The second attempt's report was refused: it stays stored for a later flush.
    ASSERT_TRUE(waitUntil([&] { return reports().size() == 2 && h.store->value(reportKey).has_value(); }));

    // ---- forget, from the settings panel
    h.dialogs->settingsAnswer = QStringLiteral("forget");
    h.bridge->emitAction(QStringLiteral("openSettings"));
    ASSERT_TRUE(waitUntil([&] { return !home.storedLink() && !home.isIdentityBusy(); }));
    EXPECT_EQ(h.dialogs->removeCalls, 1);
    EXPECT_EQ(commands(service, "forget").size(), 1u);
    EXPECT_EQ(service.state(), "stopped");
    EXPECT_EQ(home.currentPhase(), Phase::idle);
    EXPECT_FALSE(home.currentError());
    ASSERT_TRUE(waitUntil([&] { return !h.store->value(reportKey).has_value(); }));
    for (const QString &key : {QStringLiteral("subscription"), QStringLiteral("profile_cache_v2"), queueKey,
                               journalKey, reportKey})
        EXPECT_FALSE(h.store->value(key).has_value()) << utf8(key);
    EXPECT_FALSE(probe.applied());
    EXPECT_FALSE(probe.pending());
    EXPECT_FALSE(probe.cachedProfile());
    EXPECT_FALSE(probe.refreshTimer());
    EXPECT_EQ(h.dialogs->toasts.size(), toastsAfterImport) << "no error toast on the way";

    // The service's "stopped" that follows changes nothing, and nothing is restarted.
    pollOnce();
    EXPECT_EQ(home.currentPhase(), Phase::idle);
    EXPECT_EQ(home.currentStats(), CoreStats::empty());
    EXPECT_FALSE(home.currentConnectedAt());
    EXPECT_FALSE(home.currentExit());
    EXPECT_EQ(commands(service, "start").size(), 2u);
    // Virtual time on the controller's side brings no refresh for the forgotten link.
    h.advance(2h);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(gets(), 2u);
}

TEST_F(ControllerLinkCycle, StoredLinkRefreshOfTheSameProfileConfirmsInPlace) {
    server.route(path, profileReply(kFirst.toUtf8(), "1"));
    server.route(path + QStringLiteral("/applied"), test::ScriptedResponse::empty(204));
    server.route(path + QStringLiteral("/windows-connection"), test::ScriptedResponse::empty(204));
    const QString configSha = profileSha256(buildTunConfig(kFirst));
    h.storeLink(link);

    HomeController &home = h.start();
    auto probe = h.probe();
    ASSERT_TRUE(waitUntil([&] { return home.isLoaded(); }));
    EXPECT_EQ(home.storedLink(), link);

    // A stored link without a cached profile downloads at connect.
    home.toggle();
    ASSERT_TRUE(waitUntil([&] { return service.state() == "connecting"; }));
    EXPECT_EQ(gets(), 1u);
    ASSERT_TRUE(pollUntil([&] { return home.currentPhase() == Phase::connected; })) << name(home.currentPhase());
    ASSERT_TRUE(waitUntil([&] { return confirmedAndArmed(1); }));
    const QString sessionId = QString::fromStdString(commands(service, "start").at(0)["args"].value("sessionId", ""));
    ASSERT_TRUE(cacheRecord());
    const WallTime firstFetch = cacheRecord()->fetchedAt();

    // The refresh brings the same profile: adopted in place under the running session's id,
    // cached and confirmed again, the timer armed for a full interval; the tunnel is not touched.
    h.advance(1h);
    ASSERT_TRUE(waitUntil([&] { return gets() == 2 && confirmedAndArmed(2); }));
    EXPECT_EQ(confirmations().at(1).body, appliedBody(kFirst));
    EXPECT_TRUE(commands(service, "stop").empty());
    EXPECT_EQ(commands(service, "start").size(), 1u);
    EXPECT_EQ(home.currentPhase(), Phase::connected);
    EXPECT_FALSE(home.isReconnecting());
    ASSERT_TRUE(probe.applied());
    EXPECT_EQ(probe.applied()->sessionId(), sessionId);
    EXPECT_EQ(probe.applied()->configSha256(), configSha);
    EXPECT_EQ(probe.refreshRetries(), 0);
    ASSERT_TRUE(cacheRecord());
    EXPECT_EQ(cacheRecord()->fetchedAt(), firstFetch + 1h);

    // And the user disconnects: one stop, idle, the link stays.
    home.toggle();
    EXPECT_EQ(home.currentPhase(), Phase::disconnecting);
    ASSERT_TRUE(pollUntil([&] { return home.currentPhase() == Phase::idle; })) << name(home.currentPhase());
    EXPECT_EQ(commands(service, "stop").size(), 1u);
    EXPECT_EQ(service.state(), "stopped");
    EXPECT_FALSE(probe.refreshTimer());
    EXPECT_EQ(home.storedLink(), link);
    EXPECT_FALSE(home.currentError());
}

}  // namespace
}  // namespace qorv
