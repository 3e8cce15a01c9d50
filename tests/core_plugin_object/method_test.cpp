// The core channel handler: local answers, the "start" rules, forwarding and the error mapping.
#include <gtest/gtest.h>

#include "base/digest.h"
#include "core_plugin/value_conversion.h"
#include "plugin_harness.h"

using namespace qorv;
using namespace qorv::test;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using plugin::parseJson;
using plugin::writeJson;

namespace {

// The value as it would arrive from the application.
EncodableValue args(std::string_view json) { return plugin::toEncodableValue(parseJson(json)); }

// Sets up a new plug-in for each test and offers two ways to call it: answer() gives the reply as
// text, forwardedStart() gives what the service received.
class CorePluginMethod : public ::testing::Test {
protected:
    void SetUp() override { h.create(); }

    // Sends one call and waits for its reply. After the reply it lets the workers and the UI queue
    // run dry, so that a second reply to the same call would be counted and fail the check.
    std::string answer(const std::string &method, EncodableValue a = {}) {
        auto probe = h.call(method, std::move(a));
        EXPECT_TRUE(h.settle([&] { return probe->done(); })) << method;
        h.quiesce();
        EXPECT_EQ(probe->replies, 1) << method;
        return probe->outcome;
    }

    // The arguments "start" reached the service with, or the reply when it did not.
    plugin::JsonValue forwardedStart(EncodableValue a) {
        const auto before = h.service->calls().size();
        const std::string outcome = answer("start", std::move(a));
        const auto calls = h.service->calls();
        // No new call means the plug-in answered by itself. The reply is then returned as a text
        // value, which the caller tells from a forwarded object by asText().
        if (calls.size() == before) return plugin::JsonValue(outcome);
        EXPECT_EQ(outcome, "ok:null");
        EXPECT_EQ(calls.back().command, "start");
        return parseJson(calls.back().args);
    }

    PluginHarness h;
};

const std::string kInvalid = "error:INVALID_ARGUMENT|Invalid request|null";

}  // namespace

TEST_F(CorePluginMethod, LocalAnswersWhateverTheArgumentsAndNothingForwarded) {
    const std::string os = std::string("ok:{\"os\":\"") + plugin::kOsName + "\"}";
#ifdef _WIN32
    EXPECT_EQ(os, "ok:{\"os\":\"Windows\"}");
#else
    EXPECT_EQ(os, "ok:{\"os\":\"Linux\"}");
#endif
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"deviceInfo", os},
        {"countryName", "ok:null"},
        {"requestQuickTile", "ok:false"},
        {"canInstallPackages", "ok:false"},
        {"openLanguageSettings", "ok:false"},
    };
    // Each method is called twice, the second time with a byte list that has no JSON form. The
    // answer must be the same, so it must not depend on converting the arguments.
    for (const auto &[method, expected] : cases) {
        EXPECT_EQ(answer(method), expected) << method;
        // Arguments that could never be forwarded do not matter either.
        EXPECT_EQ(answer(method, EncodableValue(std::vector<std::uint8_t>{1, 2})), expected) << method;
    }
    EXPECT_TRUE(h.service->calls().empty());
    // These two checks go further than the empty call list: a call that was scheduled but failed
    // before it reached the service would show up here.
    EXPECT_EQ(h.threads.started(), 0);
    EXPECT_EQ(h.plugin->inFlight(), 0);
}

TEST_F(CorePluginMethod, StartRules) {
    // When config is missing or not a text, the digest of the empty text is filled in.
    const std::string emptyDigest = sha256Hex(std::string_view());
    const std::string abcDigest = sha256Hex(std::string_view("abc"));
    std::string upper = abcDigest;
    // The cast to unsigned char is needed because toupper() is undefined for negative values other
    // than EOF.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string name;
        EncodableValue input;
        std::string expected;  // forwarded JSON with "<sid>" for a generated id, or the reply
    };
    // A digest that is present and not null must be a text in lower case, while an absent or null
    // one is filled in from the config. A session id that is empty or not a text is replaced by a
    // generated one; any other text, such as " a ", is kept as it is.
    const std::vector<Case> cases = {
        {"no arguments", EncodableValue(),
         R"({"config":null,"configSha256":")" + emptyDigest + R"(","sessionId":"<sid>"})"},
        {"null digest taken as absent", args(R"({"config":"abc","configSha256":null})"),
         R"({"config":"abc","configSha256":")" + abcDigest + R"(","sessionId":"<sid>"})"},
        {"matching digest kept", args(R"({"config":"abc","configSha256":")" + abcDigest + R"("})"),
         R"({"config":"abc","configSha256":")" + abcDigest + R"(","sessionId":"<sid>"})"},
        {"upper-case digest", args(R"({"config":"abc","configSha256":")" + upper + R"("})"), kInvalid},
        {"non-text digest", args(R"({"config":"abc","configSha256":5})"), kInvalid},
        {"empty digest text", args(R"({"config":"abc","configSha256":""})"), kInvalid},
        {"empty session id", args(R"({"config":"abc","sessionId":""})"),
         R"({"config":"abc","configSha256":")" + abcDigest + R"(","sessionId":"<sid>"})"},
        {"non-text session id", args(R"({"sessionId":5})"),
         R"({"config":null,"configSha256":")" + emptyDigest + R"(","sessionId":"<sid>"})"},
        {"session id kept untrimmed", args(R"({"config":"abc","sessionId":" a "})"),
         R"({"config":"abc","configSha256":")" + abcDigest + R"(","sessionId":" a "})"},
        // Forwarded as it is, with the empty text's digest: the service refuses it.
        {"non-text config", args(R"({"config":7,"sessionId":"s"})"),
         R"({"config":7,"configSha256":")" + emptyDigest + R"(","sessionId":"s"})"},
        {"other members kept", args(R"({"config":"abc","profileSha256":"p","refresh":{"url":"u"},"sessionId":"s"})"),
         R"({"config":"abc","configSha256":")" + abcDigest +
             R"(","profileSha256":"p","refresh":{"url":"u"},"sessionId":"s"})"},
        {"list arguments", args(R"(["config"])"), kInvalid},
        {"text arguments", EncodableValue("config"), kInvalid},
        {"unconvertible arguments", EncodableValue(EncodableMap{{EncodableValue(1), EncodableValue("x")}}), kInvalid},
    };
    for (const auto &c : cases) {
        plugin::JsonValue got = forwardedStart(c.input);
        std::string text;
        // A text can only be a reply here, since a forwarded start carries an object.
        if (const std::string *reply = got.asText()) {
            text = *reply;
        } else {
            // A generated id differs on each run, so it is replaced by "<sid>" before comparing.
            // This happens only when the id is 32 lower-case hex digits and the case expects the
            // placeholder; ids such as "s" are compared as sent.
            if (const std::string *sid = got["sessionId"].asText(); sid && isLowerHex32(*sid) &&
                                                                  c.expected.find("<sid>") != std::string::npos) {
                got.set("sessionId", "<sid>");
            }
            text = writeJson(got);
        }
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(h.plugin->inFlight(), 0) << c.name;
    }
    // Refused arguments never reached the service.
    EXPECT_EQ(h.service->count("start"), 8);
}

TEST_F(CorePluginMethod, GeneratedSessionIdsAreFreshEachTime) {
    const auto a = forwardedStart({});
    const auto b = forwardedStart({});
    ASSERT_TRUE(a["sessionId"].asText() && b["sessionId"].asText());
    EXPECT_TRUE(isLowerHex32(*a["sessionId"].asText()));
    EXPECT_NE(*a["sessionId"].asText(), *b["sessionId"].asText());
}

TEST_F(CorePluginMethod, ForwardsUnderTheMethodNameAndPassesTheResultBack) {
    // The members are scripted out of order; the reply checked below has them sorted, because
    // writeJson() writes keys in order.
    h.service->set("runningSession", ScriptedReply::json(R"({"state":"connected","connectedAtMs":5,"x":[1.5,true]})"));
    EXPECT_EQ(answer("stop"), "ok:null");
    EXPECT_EQ(answer("installApk", args(R"({"path":"/tmp/a.apk"})")), "ok:null");
    // The rule that arguments must be an object belongs to "start". Here a text and a number are
    // passed on as they are.
    EXPECT_EQ(answer("urlTest", EncodableValue("as is")), "ok:null");
    EXPECT_EQ(answer("forget", EncodableValue(std::int32_t(3))), "ok:null");
    EXPECT_EQ(answer("runningSession"), R"(ok:{"connectedAtMs":5,"state":"connected","x":[1.5,true]})");

    const auto calls = h.service->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].command, "stop");
    // A call without arguments reaches the service with an empty object, not null.
    EXPECT_EQ(calls[0].args, "{}");
    EXPECT_EQ(calls[1].command, "installApk");
    EXPECT_EQ(calls[1].args, R"({"path":"/tmp/a.apk"})");
    EXPECT_EQ(calls[2].args, R"("as is")");
    EXPECT_EQ(calls[3].args, "3");
    EXPECT_EQ(h.plugin->inFlight(), 0);
}

TEST_F(CorePluginMethod, IntegersComeBackAsSixtyFourBitValues) {
    h.service->set("runningSession", ScriptedReply::json(R"({"n":5})"));
    // describe() cannot tell int32 from int64: read the reply itself.
    engine::Bytes raw;
    bool got = false;
    // The message is sent by hand because h.call() keeps only the described text and drops the raw
    // bytes.
    h.transport.appMessenger().send("qorv_core",
                                    engine::StandardMethodCodec::encodeMethodCall({"runningSession", {}}),
                                    [&](engine::Bytes reply) {
                                        raw = std::move(reply);
                                        got = true;
                                    });
    ASSERT_TRUE(h.settle([&] { return got; }));
    auto envelope = engine::StandardMethodCodec::decodeEnvelope(raw);
    // std::get throws if the envelope holds an error, so a failed call ends the test here.
    const auto &value = std::get<EncodableValue>(envelope);
    ASSERT_NE(value.member("n"), nullptr);
    EXPECT_TRUE(value.member("n")->is<std::int64_t>());
}

TEST_F(CorePluginMethod, FailuresBecomeFixedCodesWithoutTheServicesWords) {
    struct Case {
        ScriptedReply::Kind kind;
        std::string expected;
    };
    // The kinds rejected and other share one reply, so the application can only tell an
    // unreachable service from the rest.
    const std::vector<Case> cases = {
        {ScriptedReply::Kind::unavailable, "error:SERVICE_UNAVAILABLE|Cannot reach the QORV Windows service|null"},
        {ScriptedReply::Kind::rejected, "error:CORE_ERROR|Native service unavailable or request rejected|null"},
        {ScriptedReply::Kind::other, "error:CORE_ERROR|Native service unavailable or request rejected|null"},
    };
    for (const auto &c : cases) {
        h.service->set("stop", ScriptedReply{c.kind, {}});
        const std::string outcome = answer("stop");
        EXPECT_EQ(outcome, c.expected);
        // Guards against the client's own message, "native operation rejected", slipping into the
        // reply.
        EXPECT_EQ(outcome.find("native operation"), std::string::npos);
        EXPECT_EQ(h.plugin->inFlight(), 0);
    }
}

TEST_F(CorePluginMethod, AThreadThatCannotStartIsAnsweredAndFreesItsSlot) {
    h.threads.setFailing(true);
    EXPECT_EQ(answer("stop"), "error:CORE_ERROR|Cannot schedule native request|null");
    // The slot count must return to zero although no worker ever ran to release it.
    EXPECT_EQ(h.plugin->inFlight(), 0);
    EXPECT_TRUE(h.service->calls().empty());
    h.threads.setFailing(false);
    EXPECT_EQ(answer("stop"), "ok:null");
}
