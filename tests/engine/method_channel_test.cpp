/*
 * Tests method calls layered on the byte messenger: a call is encoded, handled on the native end
 * through a MethodResult, and comes back to the awaiting caller as a value or an exception. The
 * call() helper turns these endings into an Outcome, so that tests can compare them as data. Calls
 * run either to completion with runTask or as a SharedFuture when the state before the answer
 * matters. The later tests take channels, results and the transport away in the middle of a call,
 * which must still end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "support/run_task.h"
#include "tests/engine/pump.h"

using namespace qorv;
using namespace qorv::engine;

namespace {

// The outcome of one call, as the application would see it.
struct Outcome {
    // Decides which other fields count: value is set only for "value", and code, message and
    // details only for "platform".
    std::string kind;  // value / platform / missing / codec
    EncodableValue value;
    std::string code, message;
    EncodableValue details;
};

// The method and arguments are taken by value because the coroutine may outlive the caller's
// temporaries. The channel is only a reference, so it must exist until the call has started; this
// body does not touch it after that.
Task<Outcome> call(const MethodChannel &channel, std::string method, EncodableValue args = {}) {
    Outcome o;
    try {
        o.value = co_await channel.invokeMethod(std::move(method), std::move(args));
        o.kind = "value";
    } catch (const PlatformError &e) {
        o.kind = "platform";
        o.code = e.code;
        o.message = e.message;
        o.details = e.details;
    } catch (const MissingPluginError &) {
        o.kind = "missing";
    } catch (const CodecError &) {
        o.kind = "codec";
    }
    co_return o;
}

}  // namespace

TEST(MethodChannel, EachOutcomeArrivesOnceAndOnALaterTurn) {
    MessageTransport transport;
    MethodChannel native(transport.nativeMessenger(), "qorv_core");
    int calls = 0;
    native.setMethodCallHandler([&](MethodCall c, MethodResult r) {
        ++calls;
        if (c.method == "value") r.success(EncodableMap{{"state", "connected"}});
        else if (c.method == "error") r.error("BUSY", "busy", std::int32_t{3});
        else if (c.method == "bare") r.error("CORE_ERROR");
        else r.notImplemented();
    });
    MethodChannel app(transport.appMessenger(), "qorv_core");
    MethodChannel nobody(transport.appMessenger(), "nobody");

    // Holds the channel by address, as one case goes to a name that has no handler.
    struct Case {
        const MethodChannel *channel;
        std::string method;
        std::string kind;
    };
    for (const Case &c : {Case{&app, "value", "value"}, Case{&app, "error", "platform"},
                          Case{&app, "bare", "platform"}, Case{&app, "other", "missing"},
                          Case{&nobody, "any", "missing"}}) {
        // Starting the call as a future allows a look at it before the event loop turns.
        auto future = SharedFuture<Outcome>::fromTask(call(*c.channel, c.method));
        EXPECT_FALSE(future.isReady()) << c.method;  // never inside invokeMethod
        pump();
        ASSERT_TRUE(future.isReady()) << c.method;
        const Outcome o = future.get();
        EXPECT_EQ(o.kind, c.kind) << c.method;
        if (c.method == "value") {
            EXPECT_EQ(*o.value.member("state"), EncodableValue("connected"));
        }
        if (c.method == "error") {
            EXPECT_EQ(o.code, "BUSY");
            EXPECT_EQ(o.message, "busy");
            EXPECT_EQ(o.details, EncodableValue(std::int32_t{3}));
        }
        if (c.method == "bare") {
            // An error given with only a code arrives with an empty message.
            EXPECT_EQ(o.message, "");
        }
    }
    // Five cases but four handler calls: the one to "nobody" has no handler to reach.
    EXPECT_EQ(calls, 4);
}

TEST(MethodChannel, ArgumentsKeepTheirTypes) {
    MessageTransport transport;
    MethodChannel native(transport.nativeMessenger(), "ch");
    MethodCall seen;
    native.setMethodCallHandler([&](MethodCall c, MethodResult r) {
        seen = c;
        r.success(c.arguments);
    });
    // Three number types in one map: a double, a 32-bit and a 64-bit integer. The handler echoes
    // them, so they cross the codec in both directions.
    const EncodableValue args = EncodableMap{{"height", 412.0}, {"width", std::int32_t{340}}, {"at", std::int64_t{5}}};
    const Outcome o = test::runTask(call(MethodChannel(transport.appMessenger(), "ch"), "resize", args));
    EXPECT_EQ(seen.method, "resize");
    EXPECT_EQ(seen.arguments, args);
    EXPECT_EQ(o.value, args);
    // 412.0 has no fraction, yet it must come back as a double and not as an integer.
    EXPECT_TRUE(o.value.member("height")->is<double>());
}

TEST(MethodChannel, ResultDroppedUnansweredIsNotImplemented) {
    MessageTransport transport;
    MethodChannel native(transport.nativeMessenger(), "ch");
    // The result is destroyed unanswered when the handler returns; the caller then sees the same
    // ending as for an unknown method.
    native.setMethodCallHandler([](MethodCall, MethodResult) {});
    MethodChannel app(transport.appMessenger(), "ch");
    EXPECT_EQ(test::runTask(call(app, "x")).kind, "missing");
}

TEST(MethodChannel, ResultMovedAwayAndAnsweredFromAWorkerViaTheUiExecutor) {
    MessageTransport transport;
    PluginRegistrar registrar(transport.nativeMessenger());
    MethodChannel native(transport.nativeMessenger(), "ch");
    std::vector<std::thread> workers;
    bool answeredOnUi = false;
    native.setMethodCallHandler([&](MethodCall, MethodResult r) {
        auto held = std::make_shared<MethodResult>(std::move(r));
        EXPECT_TRUE(r.answered());  // the moved-from result is inert
        // The executor is fetched here on the UI thread and copied into the worker's lambda. The
        // worker only posts; the answer itself is given on the UI thread.
        workers.emplace_back([&, held = std::move(held), executor = registrar.uiExecutor()]() mutable {
            executor.post([&, held = std::move(held)] {
                answeredOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
                held->success("done");
                held->error("LATE");  // ignored: the first answer counts
            });
        });
    });
    MethodChannel app(transport.appMessenger(), "ch");
    const Outcome o = test::runTask(call(app, "work"));
    // A std::thread that is still joinable when destroyed terminates the program, so the workers
    // are joined before the vector goes.
    for (auto &w : workers) w.join();
    EXPECT_EQ(o.kind, "value");
    EXPECT_EQ(o.value, EncodableValue("done"));
    EXPECT_TRUE(answeredOnUi);
}

TEST(MethodChannel, MalformedReplyOrCallIsAClearFailure) {
    MessageTransport transport;
    // These bytes do not decode as a reply, so the caller gets a CodecError instead of a value.
    transport.nativeMessenger().setMessageHandler("raw", [](Bytes, BinaryReply r) { r.send({0, 7, 9}); });
    EXPECT_EQ(test::runTask(call(MethodChannel(transport.appMessenger(), "raw"), "x")).kind, "codec");

    // A call that does not decode is answered not-implemented; the handler never sees it.
    MethodChannel native(transport.nativeMessenger(), "ch");
    bool handled = false;
    native.setMethodCallHandler([&](MethodCall, MethodResult r) {
        handled = true;
        r.success();
    });
    // Starts with a byte the test never expects back, so that the empty answer can be told from no
    // answer yet.
    Bytes reply{42};
    // Sent through the messenger directly, because invokeMethod would encode a proper call.
    transport.appMessenger().send("ch", {3, 1, 0, 0, 0}, [&](Bytes b) { reply = std::move(b); });
    ASSERT_TRUE(test::waitUntil([&] { return reply != Bytes{42}; }));
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(handled);

    // An argument the codec refuses fails the call, not the caller's stack.
    EXPECT_EQ(test::runTask(call(MethodChannel(transport.appMessenger(), "ch"), "x", std::string("\xFF"))).kind, "codec");
}

TEST(MethodChannel, ChannelGoneWhileCallsAreInFlight) {
    MessageTransport transport;
    auto native = std::make_unique<MethodChannel>(transport.nativeMessenger(), "ch");
    std::optional<MethodResult> held;
    // Moving the result out keeps the call open after the handler has returned.
    native->setMethodCallHandler([&](MethodCall, MethodResult r) { held = std::move(r); });
    auto app = std::make_unique<MethodChannel>(transport.appMessenger(), "ch");
    auto future = SharedFuture<Outcome>::fromTask(call(*app, "x"));
    pump();
    ASSERT_TRUE(held);
    app.reset();  // the caller's channel object goes; the call goes on
    held->success(std::int32_t{1});
    ASSERT_TRUE(test::waitUntil([&] { return future.isReady(); }));
    EXPECT_EQ(future.get().value, EncodableValue(std::int32_t{1}));

    native.reset();  // takes its handler with it
    EXPECT_FALSE(transport.nativeMessenger().hasMessageHandler("ch"));
    // A newer owner's handler is not removed by an older channel object.
    MethodChannel older(transport.nativeMessenger(), "ch2");
    older.setMethodCallHandler([](MethodCall, MethodResult r) { r.success(); });
    {
        MethodChannel newer(transport.nativeMessenger(), "ch2");
        newer.setMethodCallHandler([](MethodCall, MethodResult r) { r.success("newer"); });
        // Clears only what this object registered itself; its registration was replaced by newer,
        // so nothing is removed.
        older.setMethodCallHandler(nullptr);
        EXPECT_TRUE(transport.nativeMessenger().hasMessageHandler("ch2"));
    }
}

TEST(MethodChannel, ShutdownFailsOutstandingCallsAsAMissingPlugin) {
    auto transport = std::make_unique<MessageTransport>();
    auto native = std::make_unique<MethodChannel>(transport->nativeMessenger(), "vexil.client/desktop");
    std::optional<MethodResult> held;
    native->setMethodCallHandler([&](MethodCall, MethodResult r) { held = std::move(r); });
    MethodChannel app(transport->appMessenger(), "vexil.client/desktop");
    auto pending = SharedFuture<Outcome>::fromTask(call(app, "resize"));
    pump();
    ASSERT_TRUE(held);

    // "quitApp" teardown: the transport and the serving side go within one turn.
    transport.reset();
    native.reset();
    held.reset();
    // The failure is delivered on a later turn, not from inside the destructors above.
    EXPECT_FALSE(pending.isReady());
    pump();
    ASSERT_TRUE(pending.isReady());
    EXPECT_EQ(pending.get().kind, "missing");
    // Later calls on the surviving channel object fail the same way.
    EXPECT_EQ(test::runTask(call(app, "resize")).kind, "missing");
}
