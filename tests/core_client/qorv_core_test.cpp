// The core channel client over the engine's real transport, with a scripted native handler on
// "qorv_core" and counting stream handlers on its event channels.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/service/client_identity.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/fake_core/fake_core.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using test::runTask;

// ---- one coroutine per operation, each describing its outcome ----

std::string describeError(std::exception_ptr error) {
    // Rethrowing lets the catch clauses sort the error by type. They are tried from top to bottom,
    // so the core types have to stay above std::exception, whose branch is the fallback for the
    // rest.
    try {
        std::rethrow_exception(error);
    } catch (const CoreMissingError &) {
        return "missing";
    } catch (const CoreError &e) {
        return "error " + e.code().toStdString() + " " + e.message().toStdString();
    } catch (const CoreTypeError &) {
        return "type";
    } catch (const CoreRangeError &) {
        return "range";
    } catch (const std::exception &e) {
        return std::string("other ") + e.what();
    }
}

// Takes a function rather than a task, so one table row can be run several times with a fresh task
// each time. The call is made inside the try, so an error thrown while the task is being created
// is described just like one thrown while it runs.
template <typename F>
std::string outcomeOf(F call) {
    try {
        return runTask(call());
    } catch (...) {
        return describeError(std::current_exception());
    }
}

// The task is taken by value and therefore lives in this coroutine's frame until the await is
// over. No reply value is looked at: for operations without a result, finishing without an
// exception is the whole outcome.
Task<std::string> doneOf(Task<> call) {
    co_await call;
    co_return std::string("done");
}

// These wrappers are plain functions, not coroutines. The temporary client is destroyed when they
// return, so the task they hand back has to work without it.
Task<std::string> callStart() { return doneOf(QorvCore().start("{}", "p", "s")); }
Task<std::string> callStartProfile() { return doneOf(QorvCore().startProfile("{}", "p", {}, "s")); }
Task<std::string> callStop() { return doneOf(QorvCore().stop()); }
Task<std::string> callForget() { return doneOf(QorvCore().forget()); }
Task<std::string> callUrlTest() { return doneOf(QorvCore().urlTest()); }
Task<std::string> callInstallApk() { return doneOf(QorvCore().installApk("/tmp/a.apk")); }
Task<std::string> callOpenInstallSettings() { return doneOf(QorvCore().openInstallSettings()); }

Task<std::string> callRunningSession() {
    QorvCore core;
    auto call = core.runningSession();
    const auto s = co_await call;
    // An absent session and a session with an empty state stay distinct: the first gives "none",
    // the second "state " with nothing after it.
    co_return s ? "state " + s->state.toStdString() : std::string("none");
}

// The members the typed reader took, in declaration order.
Task<std::string> mapOutcome(Task<std::optional<NativeRefreshState>> call) {
    const auto m = co_await call;
    // "none" means that no state came back at all. A state whose members are all absent gives the
    // bare word "state", so a test can tell the two apart.
    if (!m) co_return std::string("none");
    std::string out = "state";
    // The three helpers skip absent members, so a flag that was sent as false shows up as
    // "nativeOwned=false" while one that was not sent leaves no trace.
    const auto flag = [&](const char *name, const std::optional<bool> &v) {
        if (v) out += std::string(" ") + name + "=" + (*v ? "true" : "false");
    };
    const auto text = [&](const char *name, const std::optional<QString> &v) {
        if (v) out += std::string(" ") + name + "=" + v->toStdString();
    };
    const auto number = [&](const char *name, const std::optional<std::int64_t> &v) {
        if (v) out += std::string(" ") + name + "=" + std::to_string(*v);
    };
    // The order of these lines fixes the order in the expected strings of the tests below. A
    // member added to the state stays unseen by them until it gets a line here.
    flag("accepted", m->accepted);
    flag("nativeOwned", m->nativeOwned);
    flag("savedOnly", m->savedOnly);
    flag("revoked", m->revoked);
    text("owner", m->owner);
    text("url", m->url);
    text("rawProfile", m->rawProfile);
    text("configSha256", m->configSha256);
    text("profileSha256", m->profileSha256);
    text("sessionId", m->sessionId);
    text("preferredCountry", m->preferredCountry);
    number("fetchedAtMs", m->fetchedAtMs);
    number("intervalHours", m->intervalHours);
    co_return out;
}

Task<std::string> callRefreshProfileState() { return mapOutcome(QorvCore().refreshProfileState("https://h/sub/t")); }
Task<std::string> callRefreshProfileNow() { return mapOutcome(QorvCore().refreshProfileNow("https://h/sub/t")); }
Task<std::string> callConfigureProfileRefresh() {
    return mapOutcome(QorvCore().configureProfileRefresh({}, "c", "p"));
}

Task<std::string> callDeviceInfo() {
    QorvCore core;
    auto call = core.deviceInfo();
    const QVariantMap info = co_await call;
    std::string out = "info";
    // QVariantMap iterates in key order, not in the order of the reply: a reply with os first and
    // model second comes out as "info model=x os=Linux". An empty map leaves just "info".
    for (auto it = info.begin(); it != info.end(); ++it)
        out += " " + it.key().toStdString() + "=" + it.value().toString().toStdString();
    co_return out;
}

// The result is a plain bool, so an empty reply that is read as false cannot be told from a real
// false here.
Task<std::string> flagOutcome(Task<bool> call) {
    const bool b = co_await call;
    co_return std::string(b ? "true" : "false");
}

Task<std::string> callRequestQuickTile() { return flagOutcome(QorvCore().requestQuickTile()); }
Task<std::string> callCanInstallPackages() { return flagOutcome(QorvCore().canInstallPackages()); }

Task<std::string> callApkSignerSha256() {
    QorvCore core;
    auto call = core.apkSignerSha256("/tmp/a.apk");
    const auto text = co_await call;
    co_return text ? "text " + text->toStdString() : std::string("none");
}

// ---- the native end ----

enum class Mode { missing, platformError, none, wrongType, value };

// Both ends of the channel in one object: the client talks through the app messenger, the scripted
// handler through the native one. The transport has to be declared first because the platform's
// initializer already uses it, and platform has to precede installed for the same reason. Reverse
// destruction then uninstalls the platform before the transport goes.
struct NativeCore {
    engine::MessageTransport transport;
    std::unique_ptr<engine::MethodChannel> channel;
    std::vector<engine::MethodCall> received;
    Mode mode = Mode::none;
    EncodableValue value;  // for Mode::value and Mode::wrongType
    std::shared_ptr<MethodChannelQorvCore> platform = std::make_shared<MethodChannelQorvCore>(transport.appMessenger());
    test::ScopedQorvCorePlatform installed{platform};

    NativeCore() {
        channel = std::make_unique<engine::MethodChannel>(transport.nativeMessenger(), "qorv_core");
        // The handler captures this and reads mode and value when a call comes in, so a test can
        // change them between two calls without setting a new handler.
        channel->setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
            // Recorded before the answer is chosen, so calls that end in an error are in the list
            // as well.
            received.push_back(call);
            switch (mode) {
            case Mode::missing:
                result.notImplemented();
                break;
            case Mode::platformError:
                result.error("CORE_ERROR", "Native service unavailable or request rejected");
                break;
            case Mode::none:
                // A success without a value, which is the case the policy table calls onNone.
                result.success();
                break;
            // Both modes send value back unchanged. The separate names just tell the reader
            // whether the test means the value to fit the method.
            case Mode::wrongType:
            case Mode::value:
                result.success(value);
                break;
            }
        });
    }
};

// One row per operation: wrongValue is the reply sent in Mode::wrongType, and the four strings are
// what outcomeOf must return for each way of answering.
struct PolicyRow {
    const char *operation;
    std::function<Task<std::string>()> call;
    EncodableValue wrongValue;
    const char *onMissing;
    const char *onError;
    const char *onNone;
    const char *onWrongType;
};

// Must match the code and message sent in Mode::platformError, joined the way describeError does
// it: "error ", the code, a space, the message.
const char *const kError = "error CORE_ERROR Native service unavailable or request rejected";

TEST(CoreClient, NeutralAnswersFollowThePolicyOfEachMethod) {
    // Three policies show in the table. The session and refresh methods turn a missing plugin or a
    // channel error into "none". The methods that return device info, a flag or a text pass both
    // on to the caller. The methods without a result do the same but ignore the reply, so a value
    // of any kind still gives "done". Where a result is read, a reply of the wrong kind is a type
    // error, even for the first group.
    const PolicyRow rows[] = {
        {"runningSession", callRunningSession, "connected", "none", "none", "none", "type"},
        {"refreshProfileState", callRefreshProfileState, EncodableList{}, "none", "none", "none", "type"},
        {"refreshProfileNow", callRefreshProfileNow, std::int32_t(1), "none", "none", "none", "type"},
        {"configureProfileRefresh", callConfigureProfileRefresh, true, "none", "none", "none", "type"},
        {"deviceInfo", callDeviceInfo, "Linux", "missing", kError, "info", "type"},
        {"requestQuickTile", callRequestQuickTile, "true", "missing", kError, "false", "type"},
        {"canInstallPackages", callCanInstallPackages, std::int32_t(1), "missing", kError, "false", "type"},
        {"start", callStart, "ok", "missing", kError, "done", "done"},
        {"startProfile", callStartProfile, std::int32_t(5), "missing", kError, "done", "done"},
        {"stop", callStop, EncodableMap{}, "missing", kError, "done", "done"},
        {"forget", callForget, false, "missing", kError, "done", "done"},
        {"urlTest", callUrlTest, "x", "missing", kError, "done", "done"},
        {"installApk", callInstallApk, "x", "missing", kError, "done", "done"},
        {"apkSignerSha256", callApkSignerSha256, std::int32_t(5), "missing", kError, "none", "type"},
        {"openInstallSettings", callOpenInstallSettings, "x", "missing", kError, "done", "done"},
    };
    NativeCore native;
    for (const PolicyRow &row : rows) {
        // The loop body is the same for each row, so without the trace a failure would not say
        // which operation it belongs to.
        SCOPED_TRACE(row.operation);
        native.mode = Mode::missing;
        EXPECT_EQ(outcomeOf(row.call), row.onMissing);
        native.mode = Mode::platformError;
        EXPECT_EQ(outcomeOf(row.call), row.onError);
        native.mode = Mode::none;
        EXPECT_EQ(outcomeOf(row.call), row.onNone);
        native.mode = Mode::wrongType;
        // Set per row because the wrong kind depends on the method: the text "true" is wrong for a
        // flag, while true is wrong for a map.
        native.value = row.wrongValue;
        EXPECT_EQ(outcomeOf(row.call), row.onWrongType);
    }
}

// Nothing is registered on the native messenger here, so a call goes unanswered by any handler.
// The client treats that like a missing plugin, and the per-method policy then decides between
// "none" and "missing".
TEST(CoreClient, WithoutAnyNativeHandlerOnlyTheNeutralMethodsAnswer) {
    engine::MessageTransport transport;
    test::ScopedQorvCorePlatform installed(std::make_shared<MethodChannelQorvCore>(transport.appMessenger()));
    EXPECT_EQ(outcomeOf(callRunningSession), "none");
    EXPECT_EQ(outcomeOf(callRefreshProfileNow), "none");
    EXPECT_EQ(outcomeOf(callDeviceInfo), "missing");
    EXPECT_EQ(outcomeOf(callStart), "missing");
    // The engine shut down (quitting) fails calls the same way.
    transport.shutdown();
    // One neutral and one throwing method are enough to show that both policies still hold after
    // the shutdown.
    EXPECT_EQ(outcomeOf(callConfigureProfileRefresh), "none");
    EXPECT_EQ(outcomeOf(callStop), "missing");
}

// The channel's error reaches the caller as the connection layer's error, code and message kept.
TEST(CoreClient, ErrorsKeepTheirCodeAndMessage) {
    NativeCore native;
    // Replaces the handler set by the NativeCore constructor, so mode has no effect in this test
    // and received stays empty.
    native.channel->setMethodCallHandler([](engine::MethodCall, engine::MethodResult result) {
        result.error("SERVICE_UNAVAILABLE", "Cannot reach the QORV Windows service", EncodableMap{{"k", "v"}});
    });
    try {
        runTask(QorvCore().start("{}", "p", "s"));
        // Without this line a start that wrongly succeeds would skip the catch block and the test
        // would pass without comparing anything.
        FAIL() << "start succeeded";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.code(), "SERVICE_UNAVAILABLE");
        EXPECT_EQ(e.message(), "Cannot reach the QORV Windows service");
    }
}

TEST(CoreClient, ArgumentsAndMethodNamesAreTheChannelContract) {
    // The mode stays at none, so each call gets an empty reply. No operation throws on that, which
    // lets the whole sequence run through and be recorded.
    NativeCore native;
    NativeRefreshMetadata metadata;
    metadata.url = QStringLiteral("https://h/sub/t");
    metadata.intervalHours = 6;
    metadata.allowedOrigins = {QStringLiteral("https://h")};
    // The expected refresh map comes from the same toMap the client side works with. The test
    // therefore checks where the map is placed in the arguments, not how its members are built.
    const EncodableMap refresh = metadata.toMap();
    // The parameters and the message differ in order: the profile hash is passed before the
    // session id, but the map lists sessionId before profileSha256.
    runTask(QorvCore().start("{\"a\":1}", "pp", "sid"));
    // Goes out under the method name "start" too, told apart by the extra refresh member. The
    // empty session id is sent as an empty text, not left out.
    runTask(QorvCore().startProfile("cfg", "pp", metadata, ""));
    runTask(QorvCore().stop());
    runTask(QorvCore().forget());
    runTask(QorvCore().urlTest());
    runTask(QorvCore().runningSession());
    // The non-ASCII letter must travel as UTF-8, so the expected url ends in the two bytes c3 a4.
    runTask(QorvCore().refreshProfileState("https://h/sub/ä"));
    runTask(QorvCore().refreshProfileNow("u2"));
    runTask(QorvCore().configureProfileRefresh(metadata, "cc", "pp"));
    runTask(QorvCore().deviceInfo());
    runTask(QorvCore().requestQuickTile());
    runTask(QorvCore().canInstallPackages());
    runTask(QorvCore().installApk("/p/a.apk"));
    runTask(QorvCore().apkSignerSha256("/p/b.apk"));
    runTask(QorvCore().openInstallSettings());

    // Listed in the order of the calls above, since the comparison goes by index. A new call needs
    // its entry at the same position.
    const std::vector<engine::MethodCall> expected = {
        {"start", EncodableMap{{"config", "{\"a\":1}"}, {"sessionId", "sid"}, {"profileSha256", "pp"}}},
        {"start", EncodableMap{{"config", "cfg"}, {"sessionId", ""}, {"profileSha256", "pp"}, {"refresh", refresh}}},
        {"stop", {}},
        {"forget", {}},
        {"urlTest", {}},
        {"runningSession", {}},
        {"refreshProfileState", EncodableMap{{"url", "https://h/sub/\xc3\xa4"}}},
        {"refreshProfileNow", EncodableMap{{"url", "u2"}}},
        {"configureProfileRefresh", EncodableMap{{"refresh", refresh}, {"configSha256", "cc"}, {"profileSha256", "pp"}}},
        {"deviceInfo", {}},
        {"requestQuickTile", {}},
        {"canInstallPackages", {}},
        {"installApk", EncodableMap{{"path", "/p/a.apk"}}},
        {"apkSignerSha256", EncodableMap{{"path", "/p/b.apk"}}},
        {"openInstallSettings", {}},
    };
    // Has to be an ASSERT: the loop indexes received up to the expected size and would read past
    // its end if calls were missing.
    ASSERT_EQ(native.received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].method);
        EXPECT_EQ(native.received[i].method, expected[i].method);
        // Member order included.
        EXPECT_EQ(native.received[i].arguments, expected[i].arguments);
    }
}

TEST(CoreClient, RepliesAreRead) {
    NativeCore native;
    native.mode = Mode::value;

    // An empty map is a session, unlike an empty reply: its state falls back to "disconnected".
    native.value = EncodableMap{};
    EXPECT_EQ(outcomeOf(callRunningSession), "state disconnected");
    // The spaces around the session id are there to show that the reader trims it to "s".
    native.value = EncodableMap{{"state", "connected"}, {"sessionId", " s "}, {"connectedAtMs", std::int64_t(1000)}};
    const auto snapshot = runTask(QorvCore().runningSession());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->state, "connected");
    EXPECT_EQ(snapshot->sessionId, QString("s"));
    EXPECT_EQ(msSinceEpoch(*snapshot->connectedAt), 1000);
    // A reader failure reaches the caller: only channel failures are neutral.
    native.value = EncodableMap{{"connectedAtMs", 1e300}};
    EXPECT_EQ(outcomeOf(callRunningSession), "range");
    // In a session a number as sessionId is an error. The refresh state further down gets the same
    // mismatch and just drops the member.
    native.value = EncodableMap{{"sessionId", std::int32_t(4)}};
    EXPECT_EQ(outcomeOf(callRunningSession), "type");

    native.value = EncodableMap{{"os", "Linux"}, {"model", "x"}};
    EXPECT_EQ(outcomeOf(callDeviceInfo), "info model=x os=Linux");
    // Keys and values both have to be texts. This map breaks the rule with its value, the next one
    // with its key.
    native.value = EncodableMap{{"os", std::int32_t(1)}};
    EXPECT_EQ(outcomeOf(callDeviceInfo), "type");
    native.value = EncodableMap{{std::int32_t(1), "Linux"}};
    EXPECT_EQ(outcomeOf(callDeviceInfo), "type");

    // Only the exact kind counts: a text "true" is not a flag, a real is not an integer.
    native.value = EncodableMap{{"applied", true},
                                {"accepted", true},
                                {"revoked", "true"},
                                {"owner", "o1"},
                                {"sessionId", std::int32_t(7)},
                                {"fetchedAtMs", std::int32_t(5)},
                                {"intervalHours", 1.5},
                                {"preferredCountry", EncodableValue()}};
    // Three of the eight members survive. applied is not among those mapOutcome prints, revoked is
    // a text, sessionId a number, intervalHours a real, and preferredCountry null. The 32-bit 5 is
    // accepted as an integer.
    EXPECT_EQ(outcomeOf(callRefreshProfileState), "state accepted=true owner=o1 fetchedAtMs=5");
    // 1 shifted by 40 is 1099511627776, which does not fit in 32 bits, so the value must be
    // carried as a 64-bit integer from end to end.
    native.value = EncodableMap{{"nativeOwned", false}, {"fetchedAtMs", std::int64_t(1) << 40}};
    EXPECT_EQ(outcomeOf(callRefreshProfileState), "state nativeOwned=false fetchedAtMs=1099511627776");
    native.value = true;
    EXPECT_EQ(outcomeOf(callCanInstallPackages), "true");
    EXPECT_EQ(outcomeOf(callRequestQuickTile), "true");
    native.value = "abc";
    EXPECT_EQ(outcomeOf(callApkSignerSha256), "text abc");
}

TEST(CoreClient, TheLazyDefaultUsesTheMessengerSetByTheApp) {
    engine::MessageTransport transport;
    engine::MethodChannel channel(transport.nativeMessenger(), "qorv_core");
    channel.setMethodCallHandler([](engine::MethodCall, engine::MethodResult result) {
        result.success(EncodableMap{{"os", "Linux"}});
    });
    // Setting null removes the installed platform, so the next instance() has to make the default
    // one. The previous platform is kept and put back at the end, because the instance is shared
    // by the whole process.
    const auto before = QorvCorePlatform::setInstance(nullptr);
    MethodChannelQorvCore::setDefaultMessenger(transport.appMessenger());
    // Asked twice on purpose: the default is made once and then reused, not built anew for each
    // caller.
    EXPECT_EQ(QorvCorePlatform::instance(), QorvCorePlatform::instance());
    EXPECT_EQ(outcomeOf(callDeviceInfo), "info os=Linux");
    // Clearing the messenger shows in the very next call, with no setInstance in between. It also
    // has to happen before the local transport is destroyed.
    MethodChannelQorvCore::setDefaultMessenger({});
    EXPECT_EQ(outcomeOf(callDeviceInfo), "missing");
    QorvCorePlatform::setInstance(before);
}

// The client user agent in production: with no query installed it asks the core's channel for
// "deviceInfo" through a core client of its own.
TEST(CoreClient, TheUserAgentAsksTheCoresChannelForDeviceInfo) {
    engine::MessageTransport transport;
    engine::MethodChannel channel(transport.nativeMessenger(), "qorv_core");
    int asked = 0;
    channel.setMethodCallHandler([&asked](engine::MethodCall call, engine::MethodResult result) {
        // Any other method would be answered as missing and would not raise the count, so asked
        // counts deviceInfo requests alone.
        if (call.method != "deviceInfo") return result.notImplemented();
        ++asked;
        result.success(EncodableMap{{"os", "Windows"}, {"osVersion", "10.0"}, {"model", "Box"}});
    });
    const auto before = QorvCorePlatform::setInstance(nullptr);
    MethodChannelQorvCore::setDefaultMessenger(transport.appMessenger());
    // An empty query makes the user agent take the route through the core channel. The agent is
    // reset before the request and again after it, so this test neither starts from an earlier
    // state nor leaves its own behind.
    setDeviceInfoQuery({});
    resetClientUserAgentForTests();
    // The part in brackets is put together from the reply: os and osVersion with a space between
    // them, then the model after a semicolon.
    EXPECT_EQ(runTask(clientUserAgent()), QStringLiteral("QORVClient/0.1.58 (Windows 10.0; Box)"));
    EXPECT_EQ(asked, 1);
    resetClientUserAgentForTests();
    MethodChannelQorvCore::setDefaultMessenger({});
    QorvCorePlatform::setInstance(before);
}

// ---- streams ----

struct CountingHandler {
    int listens = 0;
    int cancels = 0;
    // Set while the native side is being listened to, null before the first listen and after a
    // cancel. Tests assert it before sending, as they would otherwise dereference null.
    std::shared_ptr<engine::EventSink> sink;

    // Both callbacks capture this, so the counter must stay at its address for as long as the
    // handler may be called.
    std::unique_ptr<engine::StreamHandler> make() {
        return std::make_unique<engine::StreamHandlerFunctions>(
            [this](const EncodableValue &, std::shared_ptr<engine::EventSink> s) -> std::optional<engine::StreamError> {
                ++listens;
                sink = std::move(s);
                // No error returned means that the listen is accepted. The cancel callback below
                // answers the same way.
                return std::nullopt;
            },
            [this](const EncodableValue &) -> std::optional<engine::StreamError> {
                ++cancels;
                sink.reset();
                return std::nullopt;
            });
    }
};

// The base class is built first, so the transport exists by the time the two event channels ask it
// for their messenger. The handlers are set in the constructor body, when the counters they point
// to exist as well.
struct NativeStreams : NativeCore {
    engine::EventChannel statusChannel{transport.nativeMessenger(), "qorv_core/status"};
    engine::EventChannel statsChannel{transport.nativeMessenger(), "qorv_core/stats"};
    CountingHandler status;
    CountingHandler stats;
    NativeStreams() {
        statusChannel.setStreamHandler(status.make());
        statsChannel.setStreamHandler(stats.make());
    }
};

// Listening takes effect over later turns of the event loop, and one turn may queue work for the
// next, hence several rounds. Where a test has a condition to wait for, it uses waitUntil instead.
void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(CoreClient, StatusIsOneBroadcastStreamWithOneNativeListenAndOneCancel) {
    NativeStreams native;
    std::vector<QString> first, second;
    QorvCore core;
    CoreSubscription a = core.statusStream().listen([&](const QString &s) { first.push_back(s); });
    // Listens through a second client on purpose: the stream belongs to the installed platform,
    // not to the client object, so both subscriptions share one native listen.
    CoreSubscription b = QorvCore().statusStream().listen([&](const QString &s) { second.push_back(s); });
    pump();
    EXPECT_EQ(native.status.listens, 1);
    EXPECT_EQ(core.statusStream().listenerCount(), 2);
    ASSERT_TRUE(native.status.sink);

    native.status.sink->success("connected");
    // Anything but a text arrives as an empty status, so this event and the empty text after it
    // look the same to the listeners: "connected", "", "".
    native.status.sink->success(std::int32_t(3));  // not a text: a stopped tunnel
    native.status.sink->success("");
    EXPECT_TRUE(test::waitUntil([&] { return second.size() == 3; }));
    EXPECT_EQ(first, (std::vector<QString>{"connected", "", ""}));
    EXPECT_EQ(second, first);

    runTask(a.cancel());
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(b.active());
    // Cancelling a leaves b on the stream, so the native side must not hear of it yet. The cancel
    // goes out with the last listener.
    EXPECT_EQ(native.status.cancels, 0);
    runTask(b.cancel());
    EXPECT_EQ(native.status.cancels, 1);
    EXPECT_EQ(native.stats.listens, 0);

    // A new listener starts a new native session.
    CoreSubscription c = core.statusStream().listen([](const QString &) {});
    pump();
    EXPECT_EQ(native.status.listens, 2);
    // Dropping it unawaited still cancels natively.
    c = CoreSubscription();
    EXPECT_TRUE(test::waitUntil([&] { return native.status.cancels == 2; }));
}

TEST(CoreClient, StatsDropNonMapsAndTurnUnreadableMapsIntoErrorEvents) {
    NativeStreams native;
    std::vector<CoreStats> events;
    std::vector<std::string> errors;
    CoreSubscription sub = QorvCore().statsStream().listen(
        [&](const CoreStats &s) { events.push_back(s); },
        [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
    pump();
    ASSERT_TRUE(native.stats.sink);
    EXPECT_EQ(native.status.listens, 0);

    // The text and the list below are no maps and leave neither an event nor an error. The next
    // two are maps with unreadable members and give "type" and "range"; the channel's own error is
    // passed on with its code and message.
    native.stats.sink->success("text");
    native.stats.sink->success(EncodableList{EncodableMap{}});
    native.stats.sink->success(EncodableMap{{"traffic", "yes"}});
    native.stats.sink->success(EncodableMap{{"up", 1e300}});
    native.stats.sink->error("CORE_ERROR", "m");
    // The readable map is sent last, so once it has arrived the five before it have been dealt
    // with and the error list is complete.
    native.stats.sink->success(EncodableMap{{"up", std::int32_t(10)},
                                            {"selected", "a"},
                                            {"paths", EncodableList{EncodableMap{{"tag", "a"}, {"delay", 5.5}}}}});
    EXPECT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(errors, (std::vector<std::string>{"type", "range", "error CORE_ERROR m"}));
    EXPECT_EQ(events[0].up, 10);
    ASSERT_TRUE(events[0].selectedPath());
    // selectedPath finds the path whose tag equals selected, here "a". Its delay of 5.5 loses the
    // fraction and is read as 5.
    EXPECT_EQ(events[0].selectedPath()->delay, 5);
    // The stream goes on after error events.
    EXPECT_TRUE(sub.active());
    runTask(sub.cancel());
    EXPECT_EQ(native.stats.cancels, 1);
}

TEST(CoreClient, AListenerMayCancelInsideItsCallbackAndOthersStillGetTheEvent) {
    NativeStreams native;
    QorvCore core;
    std::vector<QString> seen;
    // Declared before it is assigned, because the callback captures it by reference and has to
    // replace it.
    CoreSubscription a;
    a = core.statusStream().listen([&](const QString &s) {
        seen.push_back("a:" + s);
        // This destroys the subscription whose callback is running, so the stream must cope with
        // its listener list changing during a delivery. b still has to get the same event.
        a = CoreSubscription();
    });
    CoreSubscription b = core.statusStream().listen([&](const QString &s) { seen.push_back("b:" + s); });
    pump();
    native.status.sink->success("connecting");
    native.status.sink->success("connected");
    // Two events to two listeners would make 4 entries. a leaves after the first one, which makes
    // 3.
    EXPECT_TRUE(test::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<QString>{"a:connecting", "b:connecting", "b:connected"}));
    EXPECT_EQ(native.status.cancels, 0);
}

TEST(CoreClient, ReplacingThePlatformLeavesOldListenersSilentAndSafe) {
    std::vector<QString> seen;
    // Declared outside the block so that the subscription outlives the platform, the transport and
    // the channels it was made from.
    CoreSubscription sub;
    {
        NativeStreams native;
        sub = QorvCore().statusStream().listen([&](const QString &s) { seen.push_back(s); });
        pump();
        EXPECT_EQ(native.status.listens, 1);
    }
    // The platform and its channels are gone; cancelling is harmless.
    runTask(sub.cancel());
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace qorv
