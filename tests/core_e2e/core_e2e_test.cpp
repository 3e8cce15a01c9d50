// End to end: QorvCore -> "qorv_core" channels -> QorvCorePlugin -> socket -> fake tunnel service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/connection/core_client/qorv_core_platform.h"
#include "base/clock.h"
#include "base/digest.h"
#include "core_plugin/qorv_core_plugin.h"
#include "core_plugin/qorv_core_plugin_c_api.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "support/fake_tunnel_service/fake_tunnel_service.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::FakeTunnelService;
using test::runTask;
using test::waitUntil;

// "done", "<code>|<message>", "missing" or "other".
std::string outcome(Task<> call) {
    // The code and the message are joined as UTF-16 before the conversion, so a BUSY error reads
    // "BUSY|Too many requests" and one comparison checks both. The specific handlers must stand
    // before the catch-all, or "missing" and the error text would be lost in "other".
    try {
        runTask(std::move(call));
        return "done";
    } catch (const CoreError &e) {
        return (e.code() + u'|' + e.message()).toStdString();
    } catch (const CoreMissingError &) {
        return "missing";
    } catch (...) {
        return "other";
    }
}

bool isLowerHex(const std::string &s, std::size_t size) {
    if (s.size() != size) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Wraps a call that yields a value as the plain Task<> that outcome() takes. The value is dropped,
// while an exception passes through the co_await and still reaches outcome().
Task<> deviceInfoDone() {
    auto call = QorvCore().deviceInfo();
    co_await call;
}

// Joins both ends of the channel inside one process: the app side talks to
// transport.appMessenger(), the plug-in to transport.nativeMessenger(). Polling follows the
// virtual clock, so a test decides when the next poll is due, but replies cross a real socket and
// have to be awaited with waitUntil.
class CoreEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        registrar = std::make_unique<engine::PluginRegistrar>(transport.nativeMessenger(), nullptr, clock);
        QorvCorePlatform::setInstance(std::make_shared<MethodChannelQorvCore>(transport.appMessenger()));
    }
    void TearDown() override {
        // The order matters: the app side lets go first, then queued events are delivered while
        // the registrar and the plug-in still exist. Several passes are made because handling one
        // event may queue another. The service goes last, so the plug-in never outlives its peer
        // here.
        QorvCorePlatform::setInstance(nullptr);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        registrar.reset();
        fake.stop();
    }

    // The plug-in, registered as the C export does, but aimed at the fake service.
    void registerPlugin(const std::string &endpoint) {
        plugin::QorvCorePlugin::Dependencies deps;
        // The fake runs inside the test process, so the uid the client must expect at the other
        // end of the socket is the test's own.
        deps.service = std::make_shared<plugin::ServiceClientCaller>(
            plugin::ServiceClient(endpoint, ::getuid(), plugin::ServiceLimits{1000ms, 5000ms, 2000ms}));
        plugin::registerQorvCorePlugin(*registrar, std::move(deps));
    }
    void registerPlugin() { registerPlugin(fake.socketPath()); }

    // One poll interval; the poll itself runs on a real thread against the fake.
    void tick() { clock.advance(plugin::QorvCorePlugin::kPollInterval); }

    FakeTunnelService fake;
    engine::MessageTransport transport;
    VirtualClock clock;
    // Declared after the transport and the clock it was built on, so it is destroyed before them
    // even if TearDown did not reset it.
    std::unique_ptr<engine::PluginRegistrar> registrar;
    QorvCore core;
};

TEST_F(CoreEndToEnd, TheCExportRegistersAPluginTheRegistrarOwns) {
    QorvCorePluginCApiRegisterWithRegistrar(registrar->ref());
    const QVariantMap info = runTask(core.deviceInfo());
#ifdef _WIN32
    EXPECT_EQ(info, (QVariantMap{{"os", "Windows"}}));
#else
    EXPECT_EQ(info, (QVariantMap{{"os", "Linux"}}));
#endif
    EXPECT_FALSE(runTask(core.canInstallPackages()));
    EXPECT_FALSE(runTask(core.requestQuickTile()));
    // Nothing here talks to a service: the export aims at the compiled-in endpoint.
    registrar.reset();
    // With the registrar gone nobody answers on the channel, which the client reports as
    // CoreMissingError and not as a CoreError. TearDown resets the empty pointer again, which does
    // nothing.
    EXPECT_EQ(outcome(deviceInfoDone()), "missing");
}

TEST_F(CoreEndToEnd, StartReachesTheServiceAndTheStreamsFollowTheTunnel) {
    registerPlugin();
    std::vector<QString> states;
    std::vector<CoreStats> stats;
    std::vector<std::string> errors;
    CoreSubscription statusSub = core.statusStream().listen([&](const QString &s) { states.push_back(s); });
    CoreSubscription statsSub = core.statsStream().listen([&](const CoreStats &s) { stats.push_back(s); },
                                                          [&](std::exception_ptr) { errors.push_back("stats"); });
    // Both streams deliver their first event from a poll on another thread, so neither vector can
    // be read before this wait.
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && !stats.empty(); }));
    EXPECT_EQ(states, std::vector<QString>{"stopped"});
    EXPECT_FALSE(stats.back().traffic);

    const QString config = QStringLiteral(R"({"outbounds":[{"type":"vless","tag":"de-1"}]})");
    ASSERT_EQ(outcome(core.start(config, "profile-digest", "")), "done");

    // The request as the service received it: the digest and a fresh session id were added.
    nlohmann::json start;
    // Polls reach the service too, so the start request has to be picked out by its command. If
    // none is found, the variable stays null and the is_object check stops the test before args is
    // read.
    for (const auto &r : fake.requests())
        if (r.value("command", "") == "start") start = r;
    ASSERT_TRUE(start.is_object());
    const auto &args = start["args"];
    EXPECT_EQ(args.value("config", ""), config.toStdString());
    EXPECT_EQ(args.value("configSha256", ""), sha256Hex(config));
    EXPECT_TRUE(isLowerHex(args.value("sessionId", ""), 32)) << args.dump();
    EXPECT_EQ(args.value("profileSha256", ""), "profile-digest");

    // One tick, then one wait: "connecting" must have been recorded before the clock moves again,
    // because the exact list below fails if a state is skipped.
    tick();
    ASSERT_TRUE(waitUntil([&] { return states.size() >= 2; }));
    tick();
    ASSERT_TRUE(waitUntil([&] { return states.size() >= 3; }));
    EXPECT_EQ(states, (std::vector<QString>{"stopped", "connecting", "connected"}));

    // Remembering the count makes the wait insist on an event newer than the tick. Traffic was
    // false while the tunnel was stopped.
    const std::size_t seen = stats.size();
    tick();
    ASSERT_TRUE(waitUntil([&] { return stats.size() > seen && stats.back().traffic; }));
    // This refers into the vector, which may reallocate when another event arrives, so the
    // reference is used up before the next tick.
    const CoreStats &last = stats.back();
    EXPECT_GT(last.up, 0);
    EXPECT_GT(last.downTotal, 0);
    EXPECT_EQ(last.configSha256, QString::fromStdString(sha256Hex(config)));
    ASSERT_TRUE(last.selectedPath().has_value());
    EXPECT_EQ(last.selectedPath()->delay, 42);
    EXPECT_TRUE(errors.empty());

    // The same state is not sent again.
    tick();
    // A further stats event shows that a poll has completed. Without that proof, three states
    // could simply mean that the answer had not come yet.
    const std::size_t polled = stats.size();
    ASSERT_TRUE(waitUntil([&] { return stats.size() > polled; }));
    EXPECT_EQ(states.size(), 3u);

    // The listeners capture local vectors by reference, so both subscriptions end before those
    // vectors go out of scope.
    auto cancelStatus = statusSub.cancel();
    runTask(std::move(cancelStatus));
    auto cancelStats = statsSub.cancel();
    runTask(std::move(cancelStats));
}

TEST_F(CoreEndToEnd, ARefusedStartIsACoreErrorWithoutTheServicesWords) {
    registerPlugin();
    FakeTunnelService::Scripted refusal;
    refusal.command = "start";
    refusal.error = "config digest mismatch: secret detail";
    fake.script(refusal);
    // The scripted text contains "secret detail"; comparing the whole outcome proves that none of
    // it reaches the app.
    EXPECT_EQ(outcome(core.start("{}", "p", "s")), "CORE_ERROR|Native service unavailable or request rejected");
    EXPECT_EQ(fake.state(), "stopped");
}

TEST_F(CoreEndToEnd, NoServiceIsServiceUnavailable) {
    // The fake stops before the plug-in is registered, so the path is valid but nobody listens
    // there.
    fake.stop();
    registerPlugin();
    EXPECT_EQ(outcome(core.stop()), "SERVICE_UNAVAILABLE|Cannot reach the QORV Windows service");
    EXPECT_EQ(outcome(core.start("{}", "p", "s")), "SERVICE_UNAVAILABLE|Cannot reach the QORV Windows service");
    // The neutral answer of the read-only queries.
    EXPECT_FALSE(runTask(core.runningSession()).has_value());
}

TEST_F(CoreEndToEnd, SeventeenConcurrentCallsOneIsBusy) {
    registerPlugin();
    fake.holdReplies(true);
    std::vector<SharedFuture<>> calls;
    for (int i = 0; i < 17; ++i) calls.push_back(SharedFuture<>::fromTask(core.stop()));
    // Calls without an error are skipped, since get() is wanted just for its exception. A
    // CoreError adds one if code and message both match; another kind of exception escapes and
    // fails the test.
    auto busyCount = [&] {
        int n = 0;
        for (auto &c : calls) {
            if (!c.hasError()) continue;
            try {
                c.get();
            } catch (const CoreError &e) {
                n += e.code() == u"BUSY" && e.message() == u"Too many requests";
            }
        }
        return n;
    };
    // Both halves are needed: one call refused, and the other 16 really arrived at the service.
    // The refused call sent no request, or there would be 17.
    ASSERT_TRUE(waitUntil([&] { return busyCount() == 1 && fake.requests().size() == 16; }));
    // While 16 are held, local answers still come.
    EXPECT_EQ(runTask(core.deviceInfo()).value("os").toString().isEmpty(), false);

    fake.holdReplies(false);
    ASSERT_TRUE(waitUntil([&] {
        for (auto &c : calls)
            if (!c.isReady()) return false;
        return true;
    }));
    // Together with the single busy call below, 16 successes account for the 17 calls, so none
    // failed in another way.
    int done = 0;
    for (auto &c : calls) done += !c.hasError();
    EXPECT_EQ(done, 16);
    EXPECT_EQ(busyCount(), 1);
    // A slot is free again.
    EXPECT_EQ(outcome(core.stop()), "done");
}

}  // namespace
}  // namespace qorv
