/*
 * Drives the app's desktop bridge against a fake runner and checks both directions of the channel.
 * Runner sits on the native end of a real message transport, records the calls it gets and answers
 * them through a replaceable function. Calls from the runner fan out to action and change
 * listeners that the bridges share, while calls to the runner are compared by method and
 * arguments. The last two tests feed DesktopPlacement::fromMap directly, without a channel.
 */
#include <gtest/gtest.h>

#include <random>

#include "app/surfaces/desktop_surface.h"
#include "app/surfaces/desktop_widgets.h"
#include "engine/method_channel.h"
#include "support/run_task.h"

using namespace qorv;
using namespace qorv::engine;

namespace {

// The runner's end as a recording fake, over the real transport and codec.
struct Runner {
    // Declared before channel, whose initializer takes the native messenger from it.
    MessageTransport transport;
    MethodChannel channel{transport.nativeMessenger(), kDesktopChannelName};
    std::vector<MethodCall> calls;
    // Gives a plain success unless a test puts its own function here. It is read on each call, so
    // it can be replaced after the handler is set.
    std::function<void(const MethodCall &, MethodResult &)> answer = [](const MethodCall &, MethodResult &r) {
        r.success();
    };
    Runner() {
        channel.setMethodCallHandler([this](MethodCall call, MethodResult result) {
            calls.push_back(call);
            answer(calls.back(), result);
        });
    }
    // A runner-to-app call; the app's reply.
    EncodableValue send(std::string method) {
        // The argument map is filler: the bridge has to act on the method name alone.
        return test::runTask(channel.invokeMethod(std::move(method), EncodableMap{{"ignored", 1.0}}));
    }
};

}  // namespace

// Three bridges share one transport, yet each listener must hear a call once, whichever bridge it
// was added through. Listeners are kept apart by kind: placementChanged goes to the change
// listeners, the three action names to the action listeners.
TEST(DesktopWindowBridge, RunnerCallsReachEveryListenerOnceWhateverTheNumberOfBridges) {
    Runner runner;
    DesktopWindowBridge a(runner.transport.appMessenger()), b(runner.transport.appMessenger());
    auto c = std::make_unique<DesktopWindowBridge>(runner.transport.appMessenger());
    std::vector<QString> first, second;
    int changes = 0;
    ListenHandle l1 = a.listenActions([&](QString s) { first.push_back(s); });
    ListenHandle l2 = c->listenActions([&](QString s) { second.push_back(s); });
    ListenHandle l3 = DesktopWindowBridge::listenChanges([&] { ++changes; });
    c.reset();  // bridges come and go; the handler stays

    EXPECT_TRUE(runner.send("toggleConnection").isNull());
    runner.send("openSettings");
    runner.send("placementChanged");
    runner.send("quitApp");
    EXPECT_TRUE(runner.send("somethingNew").isNull()) << "unknown names get success too";
    EXPECT_EQ(first, (std::vector<QString>{"toggleConnection", "openSettings", "quitApp"}));
    // second was registered through the destroyed bridge c and still gets the same three actions,
    // without placementChanged or the unknown name.
    EXPECT_EQ(second, first);
    EXPECT_EQ(changes, 1);

    l1.cancel();
    l3.cancel();
    runner.send("placementChanged");
    runner.send("toggleConnection");
    EXPECT_EQ(changes, 1) << "nobody listening: lost, not queued";
    ListenHandle late = DesktopWindowBridge::listenChanges([&] { ++changes; });
    // Gives a queued notification the chance to arrive, so an unchanged count shows that the
    // earlier placementChanged was dropped and not merely delayed.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(first.size(), 3u);
    // Of the action handles only l1 was cancelled, so the last toggleConnection is the fourth
    // entry here while first stays at three.
    EXPECT_EQ(second.size(), 4u);
}

// quitDesktop() takes no bridge and this one has no runner behind it, so the action must travel
// through state shared inside the app. It is delivered before quitDesktop() returns, as no event
// loop runs before the check.
TEST(DesktopWindowBridge, QuitDesktopPutsQuitOnTheActions) {
    std::vector<QString> seen;
    DesktopWindowBridge bridge(BinaryMessenger{});
    ListenHandle l = bridge.listenActions([&](QString s) { seen.push_back(s); });
    quitDesktop();
    EXPECT_EQ(seen, std::vector<QString>{"quitApp"});
}

TEST(DesktopWindowBridge, SendsTheFourCallsWithTheirArguments) {
    Runner runner;
    runner.answer = [](const MethodCall &call, MethodResult &r) {
        if (call.method == "placement")
            r.success(EncodableMap{{"edge", "bottom"}, {"anchored", true}, {"positionKnown", true}, {"scale", 1.0},
                                   {"x", 0.0}, {"y", 0.0}, {"width", 1920.0}, {"height", 1016.0}});
        else r.success();
    };
    DesktopWindowBridge bridge(runner.transport.appMessenger());
    test::runTask(bridge.resize(DesktopEdge::bottom, 300));
    const DesktopPlacement p = test::runTask(bridge.placement(640));
    // Only three fields are set, so the expected map below also pins the defaults: false for the
    // other flags and empty text for the other strings.
    test::runTask(bridge.syncTrayState(DesktopTrayState{.phase = "idle", .statusText = "Not connected", .dark = true}));
    test::runTask(bridge.quitApp());

    ASSERT_EQ(runner.calls.size(), 4u);
    EXPECT_EQ(runner.calls[0].method, "resize");
    EXPECT_EQ(runner.calls[0].arguments, EncodableValue(EncodableMap{{"height", 300.0}, {"edge", "bottom"}}))
        << "the height travels as a float64 even when integral";
    EXPECT_EQ(runner.calls[1].arguments, EncodableValue(EncodableMap{{"fullHeight", 640.0}}));
    // Every key, in the order the runner reads them.
    EXPECT_EQ(runner.calls[2].arguments,
              EncodableValue(EncodableMap{{"phase", "idle"},
                                          {"hasSubscription", false},
                                          {"statusText", "Not connected"},
                                          {"toggleLabel", ""},
                                          {"settingsLabel", ""},
                                          {"quitLabel", ""},
                                          {"appearance", ""},
                                          {"dark", true},
                                          {"reducedMotion", false},
                                          {"rtl", false}}));
    EXPECT_EQ(runner.calls[3].method, "quitApp");
    EXPECT_TRUE(runner.calls[3].arguments.isNull());
    EXPECT_EQ(p.edge, DesktopEdge::bottom);
    EXPECT_EQ(p.rect, QRectF(0, 0, 1920, 1016));
}

// A missing runner, an error reply and an unimplemented method all end quietly: void calls
// complete and placement() gives a default DesktopPlacement. Only bytes the codec cannot read are
// thrown to the caller.
TEST(DesktopWindowBridge, NoRunnerOrAnErrorIsNeutralACodecFailureIsNot) {
    DesktopWindowBridge detached(BinaryMessenger{});
    EXPECT_NO_THROW(test::runTask(detached.resize(DesktopEdge::top, 10)));
    EXPECT_NO_THROW(test::runTask(detached.quitApp()));
    EXPECT_EQ(test::runTask(detached.placement(1)), DesktopPlacement{});

    Runner refusing;
    refusing.answer = [](const MethodCall &, MethodResult &r) { r.error("BUSY", "no"); };
    DesktopWindowBridge bridge(refusing.transport.appMessenger());
    EXPECT_NO_THROW(test::runTask(bridge.syncTrayState({})));
    EXPECT_EQ(test::runTask(bridge.placement(1)), DesktopPlacement{});

    Runner notImplemented;
    notImplemented.answer = [](const MethodCall &, MethodResult &r) { r.notImplemented(); };
    DesktopWindowBridge old(notImplemented.transport.appMessenger());
    EXPECT_EQ(test::runTask(old.placement(1)), DesktopPlacement{});

    // A reply that does not decode is a real fault and reaches the caller.
    MessageTransport broken;
    // This raw handler takes the place of a MethodChannel, so its bytes reach the app's decoder as
    // they are.
    broken.nativeMessenger().setMessageHandler(kDesktopChannelName, [](Bytes, BinaryReply reply) {
        reply.send(Bytes{0x07, 0x01});
    });
    DesktopWindowBridge victim(broken.appMessenger());
    EXPECT_THROW(test::runTask(victim.quitApp()), CodecError);
    EXPECT_THROW(test::runTask(victim.placement(1)), CodecError);

    Runner odd;
    // This reply decodes well but has the wrong shape, so it counts as no placement and not as a
    // codec failure.
    odd.answer = [](const MethodCall &, MethodResult &r) { r.success(EncodableList{EncodableValue(1.0)}); };
    DesktopWindowBridge b2(odd.transport.appMessenger());
    EXPECT_EQ(test::runTask(b2.placement(1)), DesktopPlacement{}) << "a reply that is not a map";
}

// Missing or unusable entries fall back one by one, the edge to top and a number to 0. Most
// expected rectangles are written as corners: x 10 with width 300 gives right 310, and y 20
// without a height leaves bottom at 20.
TEST(DesktopPlacement, FromMapTable) {
    struct Case {
        const char *name;
        EncodableValue map;
        DesktopEdge edge;
        QRectF rect;
    } cases[] = {
        {"bottom", EncodableMap{{"edge", "bottom"}}, DesktopEdge::bottom, QRectF()},
        {"other case reads top", EncodableMap{{"edge", "Bottom"}}, DesktopEdge::top, QRectF()},
        {"absent edge", EncodableMap{}, DesktopEdge::top, QRectF()},
        {"rectangle from x, y, width, height",
         EncodableMap{{"x", 10.0}, {"y", 20.0}, {"width", 300.0}, {"height", 400.0}}, DesktopEdge::top,
         QRectF(QPointF(10, 20), QPointF(310, 420))},
        {"integers converted", EncodableMap{{"x", std::int32_t{10}}, {"y", std::int64_t{20}}, {"width", 300.0}},
         DesktopEdge::top, QRectF(QPointF(10, 20), QPointF(310, 20))},
        {"a text entry reads 0", EncodableMap{{"x", "10"}, {"width", 5.0}}, DesktopEdge::top,
         QRectF(QPointF(0, 0), QPointF(5, 0))},
        {"not a map", EncodableValue("bottom"), DesktopEdge::top, QRectF()},
        {"null", EncodableValue(), DesktopEdge::top, QRectF()},
    };
    for (const Case &c : cases) {
        const DesktopPlacement p = DesktopPlacement::fromMap(c.map);
        EXPECT_EQ(p.edge, c.edge) << c.name;
        EXPECT_EQ(p.rect, c.rect) << c.name;
    }
    EXPECT_EQ(toString(DesktopEdge::bottom), QStringLiteral("DesktopEdge.bottom"));
    EXPECT_STREQ(name(DesktopEdge::top), "top");
}

// The fixed seed makes the same 2000 maps on each run. Keys are drawn with repeats, so a map may
// lack some of them, and a value of the wrong type can land on any key.
TEST(DesktopPlacement, FromMapNeverFailsOnRandomMaps) {
    std::mt19937 rng(5);
    const char *keys[] = {"edge", "x", "y", "width", "height", "scale"};
    for (int i = 0; i < 2000; ++i) {
        EncodableMap m;
        for (int k = 0; k < 6; ++k) {
            EncodableValue v;
            switch (rng() % 6) {
            case 0: v = double(int(rng() % 4000) - 2000) / 3; break;
            case 1: v = std::int32_t(rng()); break;
            // Zero to seven letters b, so an edge text never equals bottom.
            case 2: v = std::string(rng() % 8, 'b'); break;
            case 3: v = EncodableList{}; break;
            case 4: v = std::nan(""); break;
            default: break;
            }
            m.set(keys[rng() % 6], v);
        }
        const DesktopPlacement p = DesktopPlacement::fromMap(EncodableValue(m));
        EXPECT_TRUE(p.edge == DesktopEdge::top || p.edge == DesktopEdge::bottom);
    }
}
