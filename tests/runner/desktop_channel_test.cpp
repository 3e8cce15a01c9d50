/*
 * Checks the desktop channel from the app's end: the reply to a call, and what the host was asked
 * to do. A call is encoded, crosses the transport to the handler installed by serveDesktopChannel,
 * and acts on a recording host that the test then reads. sendRaw goes below the app's
 * MethodChannel to deliver bytes the encoder would refuse. Host state carries over between calls
 * on one Channel, so tests that need a clean start build a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/method_channel.h"
#include "runner/desktop_channel.h"
#include "support/run_task.h"

using namespace qorv;
using namespace qorv::runner;
using namespace qorv::engine;

namespace {

// trayState() hands back what applyTrayState() last stored, so a second sync starts from the
// result of the first.
class FakeHost final : public DesktopHost {
public:
    double scale() const override { return scaleValue; }
    PhysRect workArea() const override { return area; }
    std::optional<PhysRect> trayIconRect() const override { return icon; }
    void placeNearTray(int h) override { placed.push_back(h); }
    const TrayState &trayState() const override { return state; }
    void applyTrayState(TrayState s) override {
        state = std::move(s);
        ++applied;
    }
    void quitSoon() override { ++quits; }

    double scaleValue = 1.0;
    PhysRect area{0, 0, 1920, 1040};
    // Lies below the work area's bottom of 1040, as an icon in a reserved taskbar does.
    std::optional<PhysRect> icon = PhysRect{1500, 1048, 1524, 1072};
    // One entry per request, in physical pixels; empty means the handler asked for no placement.
    std::vector<int> placed;
    TrayState state;
    int applied = 0;
    int quits = 0;
};

// The runner's handler on the native end; calls come from the app end through the real codec.
struct Channel {
    // Declaration order matters: both channels take their messenger from the transport, and the
    // handler acts on the host, so these two are built first and destroyed last.
    MessageTransport transport;
    FakeHost host;
    MethodChannel runner{transport.nativeMessenger(), kDesktopChannel};
    MethodChannel app{transport.appMessenger(), kDesktopChannel};
    Channel() { serveDesktopChannel(runner, host); }
    // "value" with the reply, or "missing" for not implemented.
    std::pair<std::string, EncodableValue> call(std::string method, EncodableValue args = {}) {
        // Captures nothing and takes the name and arguments by value, because a coroutine keeps
        // its parameters in its frame but not a lambda's captures. The channel is a reference to a
        // member that outlives the call.
        auto task = [](const MethodChannel &ch, std::string m, EncodableValue a) -> Task<std::pair<std::string, EncodableValue>> {
            try {
                EncodableValue v = co_await ch.invokeMethod(std::move(m), std::move(a));
                co_return std::pair<std::string, EncodableValue>{"value", v};
            } catch (const MissingPluginError &) {
                // Only this error maps to "missing"; another exception leaves the coroutine
                // instead of passing for a reply.
                co_return std::pair<std::string, EncodableValue>{"missing", {}};
            }
        };
        return test::runTask(task(app, std::move(method), std::move(args)));
    }
};

}  // namespace

// Heights arrive in logical pixels and are scaled, then rounded up: at 1.5, 300.0 gives 450 and
// 100.1 gives 150.15, so 151. A product too large for int is held at its maximum. A refused
// argument still gets a null reply, not an error.
TEST(DesktopChannel, ResizeTakesOnlyAPositiveFiniteDouble) {
    struct Case {
        const char *name;
        EncodableValue args;
        std::optional<int> placed;
    } cases[] = {
        {"300.0 at 1.5", EncodableMap{{"height", 300.0}, {"edge", "bottom"}}, 450},
        {"fractions round up", EncodableMap{{"height", 100.1}}, 151},
        {"zero", EncodableMap{{"height", 0.0}}, std::nullopt},
        {"negative", EncodableMap{{"height", -1.0}}, std::nullopt},
        {"NaN", EncodableMap{{"height", std::nan("")}}, std::nullopt},
        {"infinity", EncodableMap{{"height", std::numeric_limits<double>::infinity()}}, std::nullopt},
        {"an integer-typed height", EncodableMap{{"height", std::int32_t{300}}}, std::nullopt},
        {"an int64 height", EncodableMap{{"height", std::int64_t{300}}}, std::nullopt},
        {"a text height", EncodableMap{{"height", "300"}}, std::nullopt},
        {"missing", EncodableMap{{"edge", "top"}}, std::nullopt},
        {"not a map", EncodableValue(300.0), std::nullopt},
        {"huge", EncodableMap{{"height", 1e300}}, std::numeric_limits<int>::max()},
    };
    for (const Case &c : cases) {
        // A new channel per row keeps one row's placement out of the next.
        Channel ch;
        ch.host.scaleValue = 1.5;
        const auto [kind, value] = ch.call("resize", c.args);
        EXPECT_EQ(kind, "value") << c.name;
        EXPECT_TRUE(value.isNull()) << c.name;
        // Comparing the whole vector also proves that the host was asked exactly once.
        if (c.placed) EXPECT_EQ(ch.host.placed, std::vector<int>{*c.placed}) << c.name;
        else EXPECT_TRUE(ch.host.placed.empty()) << c.name;
    }
}

TEST(DesktopChannel, PlacementRepliesTheWorkAreaInLogicalPixels) {
    Channel ch;
    ch.host.scaleValue = 1.5;
    const auto [kind, value] = ch.call("placement", EncodableMap{{"fullHeight", 600.0}});
    ASSERT_EQ(kind, "value");
    const auto *map = value.getIf<EncodableMap>();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 8u);
    EXPECT_EQ(*map->find(std::string("edge")), EncodableValue("bottom"));
    EXPECT_EQ(*map->find(std::string("width")), EncodableValue(1280.0));
    // 1040 / 1.5 has no exact double, hence the tolerance; the width, 1920 / 1.5, is exactly 1280.
    EXPECT_NEAR(*map->find(std::string("height"))->getIf<double>(), 1040 / 1.5 - 24, 1e-9);

    ch.host.icon.reset();
    // The argument is not needed for an answer: text in place of a map still gets the placement,
    // now without an icon.
    const auto reply = ch.call("placement", EncodableValue("not a map")).second;
    EXPECT_EQ(*reply.member("anchored"), EncodableValue(false));
    EXPECT_EQ(*reply.member("edge"), EncodableValue("bottom"));
}

TEST(DesktopChannel, SyncTrayStateStoresTheStateAndAListResetsIt) {
    Channel ch;
    ch.call("syncTrayState", EncodableMap{{"phase", "connecting"}, {"hasSubscription", true}, {"dark", true},
                                          {"statusText", "Connecting…"}, {"toggleLabel", "Disconnect"}});
    EXPECT_EQ(ch.host.state.phase, "connecting");
    EXPECT_TRUE(ch.host.state.dark);
    EXPECT_EQ(ch.host.state.toggleLabel, QStringLiteral("Disconnect"));

    // A refused entry does not discard its neighbours: the phase stays, while the status text in
    // the same map is taken.
    ch.call("syncTrayState", EncodableMap{{"phase", "disconnecting"}, {"statusText", "Disconnecting…"}});
    EXPECT_EQ(ch.host.state.phase, "connecting") << "not a tray phase: kept";
    EXPECT_EQ(ch.host.state.statusText, QStringLiteral("Disconnecting…"));

    // Arguments that are not a map put the default state back, and the "connected" inside the list
    // is not read.
    const auto [kind, value] = ch.call("syncTrayState", EncodableList{EncodableValue("connected")});
    EXPECT_EQ(kind, "value");
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(ch.host.state, TrayState{});
}

// Raw bytes from the app's end: a call as the codec writes it, with the two bytes of every "@@"
// then overwritten by `bad` (ill-formed UTF-8 of the same length, which the encoder refuses).
std::optional<Bytes> sendRaw(Channel &ch, const MethodCall &call, std::pair<std::uint8_t, std::uint8_t> bad) {
    Bytes message = StandardMethodCodec::encodeMethodCall(call);
    // Writing i + 1 < size() rather than size() - 1 keeps an empty message from wrapping around.
    // Overwriting in place shifts nothing that follows.
    for (std::size_t i = 0; i + 1 < message.size(); ++i)
        if (message[i] == '@' && message[i + 1] == '@') message[i] = bad.first, message[i + 1] = bad.second;
    // Three outcomes stay apart: nullopt when no reply came in time, empty bytes for not
    // implemented, and otherwise an envelope.
    std::optional<Bytes> reply;
    ch.transport.appMessenger().send(kDesktopChannel, std::move(message), [&](Bytes r) { reply = std::move(r); });
    test::waitUntil([&] { return reply.has_value(); }, std::chrono::seconds(5));
    return reply;
}

TEST(DesktopChannel, IllFormedUtf8InTrayLabelsBecomesReplacementCharacters) {
    Channel ch;
    const auto reply = sendRaw(ch,
                               {"syncTrayState", EncodableMap{{"phase", "connected"}, {"statusText", "Verbunden @@"},
                                                              {"toggleLabel", "@@Trennen"}, {"dark", true}}},
                               {0xC3, 0x28});  // a lead byte whose continuation is missing, then "("
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->empty()) << "answered, not refused as not implemented";
    // std::get throws if the envelope decoded to an error, so this also checks for success.
    EXPECT_EQ(std::get<EncodableValue>(StandardMethodCodec::decodeEnvelope(*reply)), EncodableValue());
    EXPECT_EQ(ch.host.state.phase, "connected");
    EXPECT_TRUE(ch.host.state.dark);
    // 0xC3 alone becomes one U+FFFD; the 0x28 after it is a valid "(" and survives.
    EXPECT_EQ(ch.host.state.statusText, QStringLiteral("Verbunden \uFFFD("));
    EXPECT_EQ(ch.host.state.toggleLabel, QStringLiteral("\uFFFD(Trennen"));

    // Other calls stay strict: a "resize" with a bad key is not taken.
    const auto resize = sendRaw(ch, {"resize", EncodableMap{{"height", 200.0}, {"@@", 1.0}}}, {0xFF, 0xFE});
    ASSERT_TRUE(resize);
    // The height of 200.0 would be accepted by itself, so the ill-formed key is what makes the
    // call fail.
    EXPECT_TRUE(resize->empty());
    EXPECT_TRUE(ch.host.placed.empty());
}

TEST(DesktopChannel, QuitRepliesBeforeTheTeardownAndUnknownNamesAreNotImplemented) {
    Channel ch;
    EXPECT_EQ(ch.call("quitApp").first, "value");
    EXPECT_EQ(ch.host.quits, 1);
    EXPECT_EQ(ch.call("minimize").first, "missing");
    // Method names are case-sensitive; the valid height shows that the name alone decides.
    EXPECT_EQ(ch.call("Resize", EncodableMap{{"height", 10.0}}).first, "missing");
    EXPECT_TRUE(ch.host.placed.empty());
}

// The seed is fixed, so a failure repeats on the same build. The order in which function arguments
// draw from rng is unspecified, so another compiler may see other values.
TEST(DesktopChannel, RandomArgumentsAlwaysGetOneReplyAndAValidState) {
    std::mt19937 rng(11);
    const char *methods[] = {"resize", "placement", "syncTrayState", "quitApp", "other"};
    const char *keys[] = {"phase", "height", "statusText", "toggleLabel", "dark", "hasSubscription", "reducedMotion"};
    // A lambda cannot name itself, so it is passed in as self to recurse.
    auto randomValue = [&](auto &self, int depth) -> EncodableValue {
        switch (rng() % 9) {
        case 0: return {};
        case 1: return bool(rng() % 2);
        case 2: return std::int32_t(rng());
        // The shift takes most values beyond the 32-bit range.
        case 3: return std::int64_t(rng()) << 20;
        case 4: {
            const double specials[] = {std::nan(""), std::numeric_limits<double>::infinity(), -0.0, 1e308, 300.0};
            return specials[rng() % 5];
        }
        case 5: return std::string(rng() % 2000, static_cast<char>('a' + rng() % 26));
        case 6: return std::string(kTrayPhases[rng() % 5]);
        case 7:
            // Containers are built at depths 0 to 2 only; at depth 3 both container cases return
            // null, which ends the recursion.
            if (depth < 3) {
                EncodableMap m;
                for (int i = 0; i < 4; ++i) m.set(keys[rng() % 7], self(self, depth + 1));
                return m;
            }
            return {};
        default:
            if (depth < 3) return EncodableList{self(self, depth + 1)};
            return {};
        }
    };
    Channel ch;
    for (int i = 0; i < 300; ++i) {
        EncodableMap args;
        for (int k = 0; k < 5; ++k) args.set(keys[rng() % 7], randomValue(randomValue, 0));
        const char *method = methods[rng() % 5];
        // About four calls in five carry the map; the rest carry an arbitrary value, often not a
        // map.
        const auto [kind, value] = ch.call(method, rng() % 5 ? EncodableValue(args) : randomValue(randomValue, 0));
        EXPECT_EQ(kind, std::string(method) == "other" ? "missing" : "value");
        // ASSERT stops at the first bad state, since later calls build on it.
        ASSERT_TRUE(isTrayPhase(ch.host.state.phase));
        ASSERT_LE(ch.host.state.statusText.toUtf8().size(), 800 * 3);
    }
}
