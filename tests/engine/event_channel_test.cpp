/*
 * Exercises the two ends of an event channel joined by one MessageTransport: a stream handler
 * serves on the native messenger while broadcast streams listen on the app messenger. Listening,
 * cancelling and sink calls reach the other end on a later turn, so the tests act, check that
 * nothing has arrived yet, and then call pump(). RecordingHandler holds what the serving side saw
 * and the sink it was given, and Seen holds what the subscribers saw as one ordered text log.
 * Between phases the log is cleared, so that later checks see only new entries.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>

#include "engine/event_channel.h"
#include "support/run_task.h"
#include "tests/engine/pump.h"

using namespace qorv;
using namespace qorv::engine;

namespace {

// The serving side of "qorv_core/stats": records listen and cancel, hands out its sink.
struct RecordingHandler {
    int listens = 0, cancels = 0;
    EncodableValue listenArgs, cancelArgs;
    // Shared ownership lets a test keep calling the sink after its session has ended, to prove
    // that it is inert by then.
    std::shared_ptr<EventSink> sink;
    std::optional<StreamError> listenError;

    // Both lambdas capture this, so the recorder must outlive the channel that owns the returned
    // handler. The tests ensure it by declaring the recorder before the channel.
    std::unique_ptr<StreamHandler> make() {
        return std::make_unique<StreamHandlerFunctions>(
            [this](const EncodableValue &args, std::shared_ptr<EventSink> s) {
                ++listens;
                listenArgs = args;
                // Each listen overwrites the previous sink; a test that needs the old one must
                // copy it first. It is stored even when listenError refuses the stream.
                sink = std::move(s);
                return listenError;
            },
            [this](const EncodableValue &args) -> std::optional<StreamError> {
                ++cancels;
                cancelArgs = args;
                return std::nullopt;
            });
    }
};

struct Seen {
    std::vector<std::string> log;
    // The name is copied into each callback but the log is reached through this, so a Seen has to
    // outlive the subscriptions made with it.
    EventCallbacks callbacks(const std::string &who) {
        return {[this, who](const EncodableValue &v) {
                    // Only 32-bit integers are written out: for subscriber "a" the value 1 becomes
                    // "a:1", while any other type, including an empty event, becomes "a:?".
                    const auto *i = v.getIf<std::int32_t>();
                    log.push_back(who + ":" + (i ? std::to_string(*i) : "?"));
                },
                [this, who](const PlatformError &e) { log.push_back(who + ":error " + e.code); },
                [this, who] { log.push_back(who + ":done"); }};
    }
};

}  // namespace

TEST(EventChannel, BroadcastListenEventsAndAwaitableCancel) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "qorv_core/stats");
    native.setStreamHandler(serving.make());

    EventChannel app(transport.appMessenger(), "qorv_core/stats");
    EventStream stream = app.receiveBroadcastStream(EncodableMap{{"interval", std::int32_t{1000}}});
    Seen seen;
    // The handles are kept in named variables because destroying one ends its subscription.
    EventSubscription a = stream.listen(seen.callbacks("a"));
    EventSubscription b = stream.listen(seen.callbacks("b"));
    pump();
    EXPECT_EQ(serving.listens, 1);  // one "listen" for both subscribers
    EXPECT_EQ(serving.listenArgs, EncodableValue(EncodableMap{{"interval", std::int32_t{1000}}}));
    ASSERT_TRUE(serving.sink);

    serving.sink->success(std::int32_t{1});
    // An error is an ordinary item in the stream and does not end it: the 2 sent after it must
    // still arrive.
    serving.sink->error("CORE_ERROR", "status failed");
    serving.sink->success(std::int32_t{2});
    EXPECT_TRUE(seen.log.empty());  // never inside the sink call
    pump();
    // Delivery goes event by event, and within one event in the order of subscribing, so a:1 and
    // b:1 both come before the error.
    EXPECT_EQ(seen.log, (std::vector<std::string>{"a:1", "b:1", "a:error CORE_ERROR", "b:error CORE_ERROR", "a:2", "b:2"}));

    test::runTask(a.cancel());
    EXPECT_FALSE(a.active());
    EXPECT_EQ(serving.cancels, 0);  // b still listens
    seen.log.clear();
    serving.sink->success(std::int32_t{3});
    pump();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"b:3"}));

    // The last cancel is started as a future, not with runTask, so that the state before the
    // serving side has answered can be observed.
    auto cancelled = SharedFuture<>::fromTask(b.cancel());
    EXPECT_FALSE(cancelled.isReady());  // waits for the answer to "cancel"
    pump();
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_EQ(serving.cancels, 1);
    // The "cancel" message repeats the arguments given to "listen".
    EXPECT_EQ(serving.cancelArgs, serving.listenArgs);
    EXPECT_FALSE(serving.sink->active());
    seen.log.clear();
    serving.sink->success(std::int32_t{4});
    pump();
    EXPECT_TRUE(seen.log.empty());

    // Listening again starts a new session with a new sink.
    auto old = serving.sink;
    // The copy in old is needed because this listen makes the handler overwrite serving.sink. It
    // also keeps the first sink alive, so the new one cannot get the same address and the
    // inequality below is meaningful.
    EventSubscription c = stream.listen(seen.callbacks("c"));
    pump();
    EXPECT_EQ(serving.listens, 2);
    EXPECT_NE(serving.sink, old);
}

TEST(EventChannel, EndOfStreamReachesEverySubscriberOnce) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "qorv_core/status");
    native.setStreamHandler(serving.make());
    // The channel object is a temporary; the stream taken from it goes on working after the
    // channel is gone.
    EventStream stream = EventChannel(transport.appMessenger(), "qorv_core/status").receiveBroadcastStream();
    Seen seen;
    auto a = stream.listen(seen.callbacks("a"));
    auto b = stream.listen(seen.callbacks("b"));
    pump();
    serving.sink->endOfStream();
    // Sent in the same turn as the end, before any subscriber has heard of it, so the sink itself
    // must refuse it.
    serving.sink->success(std::int32_t{9});  // inert after the end
    pump();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"a:done", "b:done"}));
    EXPECT_FALSE(a.active());
    test::runTask(b.cancel());
    pump();
    EXPECT_EQ(serving.cancels, 0);  // the stream had ended: no "cancel"
}

TEST(EventChannel, DroppedSubscriptionCancelsAndItsCallbacksNeverRunAgain) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(serving.make());
    EventStream stream = EventChannel(transport.appMessenger(), "ev").receiveBroadcastStream();
    Seen seen;
    {
        // The pump inside the block lets "listen" arrive, as serving.sink is null until then. The
        // event after it is only queued when the block destroys the subscription.
        auto sub = stream.listen(seen.callbacks("a"));
        pump();
        serving.sink->success(std::int32_t{1});
    }  // the subscription goes before its event arrives
    pump();
    EXPECT_TRUE(seen.log.empty());
    EXPECT_EQ(serving.cancels, 1);
}

TEST(EventChannel, SubscriberCancellingAnotherDuringAnEvent) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(serving.make());
    EventStream stream = EventChannel(transport.appMessenger(), "ev").receiveBroadcastStream();
    std::vector<std::string> log;
    // Declared before first because that callback captures it by reference; it gets its real
    // subscription further down.
    EventSubscription second;
    auto first = stream.listen([&](const EncodableValue &) {
        log.push_back("first");
        // A callback cannot wait for the cancel, so it is spawned. It has to count at once: second
        // comes later in the delivery of this same event and must already be skipped.
        spawn(second.cancel());
    });
    second = stream.listen([&](const EncodableValue &) { log.push_back("second"); });
    pump();
    serving.sink->success();
    pump();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(EventChannel, ListenWithoutServingSideOrWithAnErrorStaysSilent) {
    MessageTransport transport;
    EventStream nobody = EventChannel(transport.appMessenger(), "nobody").receiveBroadcastStream();
    Seen seen;
    auto sub = nobody.listen(seen.callbacks("a"));
    pump();
    // A failed "listen" does not end the subscription; it stays active and merely receives
    // nothing.
    EXPECT_TRUE(sub.active());
    test::runTask(sub.cancel());  // the failed "cancel" is logged, not raised

    RecordingHandler serving;
    // Set before anyone listens, since the handler returns this value from its listen callback.
    serving.listenError = StreamError{"SERVICE_UNAVAILABLE", "down", {}};
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(serving.make());
    auto refused = EventChannel(transport.appMessenger(), "ev").receiveBroadcastStream().listen(seen.callbacks("b"));
    pump();
    EXPECT_EQ(serving.listens, 1);
    // The refusal is not passed to the error callback either, or the log would hold "b:error
    // SERVICE_UNAVAILABLE".
    EXPECT_TRUE(seen.log.empty());
}

TEST(EventChannel, SinkRefusesOtherThreads) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(serving.make());
    EventStream stream = EventChannel(transport.appMessenger(), "ev").receiveBroadcastStream();
    Seen seen;
    auto sub = stream.listen(seen.callbacks("a"));
    pump();
    // Joining before the pump makes sure the call from the worker has finished, so an empty log
    // means it was refused and not just late.
    std::thread([&] { serving.sink->success(std::int32_t{1}); }).join();
    pump();
    EXPECT_TRUE(seen.log.empty());
    // The refused call leaves the session intact: the sink still works from its own thread.
    serving.sink->success(std::int32_t{2});
    pump();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"a:2"}));
}

// A second stream listening on the same channel name takes the name over explicitly: the first
// stream's subscribers are told and end, instead of silently never hearing again while they
// still report active.
TEST(EventChannel, ASecondStreamOnOneNameEndsTheFirstExplicitly) {
    MessageTransport transport;
    RecordingHandler serving;
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(serving.make());
    EventChannel app(transport.appMessenger(), "ev");
    Seen seen;
    EventStream first = app.receiveBroadcastStream();
    EventSubscription a = first.listen(seen.callbacks("a"));
    pump();
    EventStream second = app.receiveBroadcastStream();
    EventSubscription b = second.listen(seen.callbacks("b"));
    pump();
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(b.active());
    EXPECT_EQ(seen.log, (std::vector<std::string>{"a:error STREAM_REPLACED"}));
    seen.log.clear();
    // The second "listen" made the handler store a new sink, so this event belongs to the session
    // of b.
    serving.sink->success(std::int32_t{1});
    pump();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"b:1"}));
    // Cancelling the ended one sends nothing and leaves the live one alone (the serving side's
    // one cancel is the implicit one of the second "listen").
    EXPECT_EQ(serving.cancels, 1);
    test::runTask(a.cancel());
    serving.sink->success(std::int32_t{2});
    pump();
    EXPECT_EQ(seen.log, (std::vector<std::string>{"b:1", "b:2"}));
    EXPECT_EQ(serving.cancels, 1);
    // Streams of the other end, or of another name, are not touched.
    EventStream otherName = EventChannel(transport.appMessenger(), "ev2").receiveBroadcastStream();
    // Same messenger but a different name, so this listen must not replace the stream of b.
    auto c = otherName.listen(seen.callbacks("c"));
    pump();
    EXPECT_TRUE(b.active());
}

// A stream handler whose onListen throws has no session: the listener gets an error reply (not
// "not implemented") and the sink it was handed is inert.
TEST(EventChannel, AThrowingOnListenLeavesNoSink) {
    MessageTransport transport;
    std::shared_ptr<EventSink> sink;
    EventChannel native(transport.nativeMessenger(), "ev");
    native.setStreamHandler(std::make_unique<StreamHandlerFunctions>(
        [&sink](const EncodableValue &, std::shared_ptr<EventSink> s) -> std::optional<StreamError> {
            // The sink is moved out before the throw, so the test still holds it when the session
            // has failed.
            sink = std::move(s);
            throw std::runtime_error("handler broke");
        },
        [](const EncodableValue &) -> std::optional<StreamError> { return std::nullopt; }));
    // The "listen" call as the listening side sends it, to see its reply.
    MethodChannel raw(transport.appMessenger(), "ev");
    std::string outcome;
    try {
        test::runTask(raw.invokeMethod("listen", {}));
        outcome = "success";
    } catch (const PlatformError &e) {
        // The prefix and the code are joined, so the expected "error error" means a PlatformError
        // whose code is "error".
        outcome = "error " + e.code;
    } catch (const MissingPluginError &) {
        outcome = "not implemented";
    }
    EXPECT_EQ(outcome, "error error");
    ASSERT_TRUE(sink);
    EXPECT_FALSE(sink->active());

    Seen seen;
    // This listen makes the handler throw again and replaces sink with a second one, which must be
    // just as inert although a subscriber exists.
    auto sub = EventChannel(transport.appMessenger(), "ev").receiveBroadcastStream().listen(seen.callbacks("a"));
    pump();
    sink->success(std::int32_t{1});
    pump();
    EXPECT_TRUE(seen.log.empty());
}
