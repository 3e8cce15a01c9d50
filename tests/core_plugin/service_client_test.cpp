/*
 * Runs the service client against a fake service in the same process and compares outcomes, often
 * turned into short strings, with the expected text. A test scripts how the fake behaves on a
 * connection, makes the call, then reads back what the fake recorded. Covered are the frame
 * format, size bounds, deadlines, the peer account check and the closing of descriptors. Where a
 * test looks at whole connections, it first calls waitFinished() with the number of connections
 * made so far.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/digest.h"
#include "core_plugin/service_client.h"
#include "core_plugin/service_commands.h"
#include "fake_tunnel_service.h"

using namespace std::chrono_literals;
using nlohmann::json;
using qorv::ServiceUnavailable;
using qorv::plugin::checkResponse;
using qorv::plugin::JsonValue;
using qorv::plugin::kMaxFrameBytes;
using qorv::plugin::ServiceClient;
using qorv::plugin::ServiceLimits;
using qorv::plugin::writeJson;
using qorv::test::FakeTunnelService;
using Action = FakeTunnelService::Action;

namespace {

// Scaled-down limits: a test that hits one finishes in a fraction of a second.
ServiceLimits fastLimits() { return ServiceLimits{1000ms, 2000ms, 300ms}; }

// The fake lives in this process, so its socket belongs to the same user and ::getuid() is the
// account the client must find at the other end.
ServiceClient clientFor(const FakeTunnelService &fake, ServiceLimits limits = fastLimits()) {
    return ServiceClient(fake.socketPath(), ::getuid(), limits);
}

// "ok:<result as JSON>", "unavailable", or the failure message.
std::string call(const ServiceClient &client, std::string_view command, JsonValue args = JsonValue::object()) {
    try {
        return "ok:" + writeJson(client.callService(command, std::move(args)));
    } catch (const ServiceUnavailable &) {
        return "unavailable";
    } catch (const std::exception &e) {
        return e.what();
    }
}

std::string responseOutcome(const std::string &response, std::int64_t id) {
    try {
        return "ok:" + writeJson(checkResponse(response, id));
    } catch (const std::exception &e) {
        return e.what();
    }
}

// The iterator's own descriptor for the folder is open while it counts and is counted too. It adds
// the same one to each result, so two counts can be compared, but a single count is not exact.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST(CheckResponse, Table) {
    // Each response is checked against id 7. A missing result gives null, and an empty or null
    // error counts as no error. The id must be an integer: the text "7" and the float 7.0 are
    // mismatches. The word "denied" is replaced by a fixed message, so the service's own text does
    // not reach the caller.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":7,"result":{"a":1}})", "ok:{\"a\":1}"},
        {R"({"id":7})", "ok:null"},
        {R"({"id":7,"error":"","result":[1]})", "ok:[1]"},
        {R"({"id":7,"error":null,"result":2})", "ok:2"},
        {R"({"id":7,"error":"denied","result":2})", "native operation rejected"},
        {R"({"id":7,"error":1})", "invalid IPC error"},
        {R"({"id":7,"error":{}})", "invalid IPC error"},
        {R"({"id":"7"})", "IPC response mismatch"},
        {R"({"id":7.0})", "IPC response mismatch"},
        {R"({"id":8})", "IPC response mismatch"},
        {R"({"result":1})", "IPC response mismatch"},
        {R"([7])", "IPC response mismatch"},
        {R"({"id":7,"id":7})", "duplicate key"},
        {"{\"id\":7", "truncated JSON"},
    };
    for (const auto &[response, expected] : cases) EXPECT_EQ(responseOutcome(response, 7), expected) << response;
}

TEST(ServiceClient, SendsOneSortedCompactFrameAndReturnsTheResult) {
    FakeTunnelService fake;
    const ServiceClient client = clientFor(fake);
    EXPECT_EQ(call(client, "urlTest"), "ok:null");
    // The reply can reach the client before the fake has finished its side, so wait before reading
    // what it recorded.
    ASSERT_TRUE(fake.waitFinished(1));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::int64_t id = requests[0]["id"];
    const std::string body = "{\"args\":{},\"command\":\"urlTest\",\"id\":" + std::to_string(id) + "}";
    // A frame is a four-byte length, high byte first, then the body. With a one-digit id the body
    // is 38 bytes, so the prefix is 0, 0, 0, 38. Setting the low byte alone is enough only while
    // the body stays this short.
    const std::string prefix = {0, 0, 0, static_cast<char>(body.size())};
    EXPECT_EQ(fake.connections()[0].received, prefix + body);

    // Arguments of any kind travel as given, keys sorted.
    EXPECT_EQ(call(client, "refreshProfileState", JsonValue::object({{"url", "https://x/sub/t"}, {"b", 1}})).substr(0, 3),
              "ok:");
    ASSERT_TRUE(fake.waitFinished(2));
    EXPECT_EQ(fake.requests()[1]["args"].dump(), R"({"b":1,"url":"https://x/sub/t"})");
    EXPECT_GT(std::int64_t(fake.requests()[1]["id"]), id);
}

TEST(ServiceClient, ServiceCommandsWithState) {
    namespace cmd = qorv::plugin::commands;
    FakeTunnelService fake;
    const ServiceClient client = clientFor(fake);
    const std::string config = R"({"inbounds":[]})";
    auto startArgs = [&](const std::string &digest) {
        return JsonValue::object({{"config", config},
                                  {"configSha256", digest},
                                  {"sessionId", "00112233445566778899aabbccddeeff"},
                                  {"profileSha256", std::string(64, 'a')}});
    };
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"stopped\"}");
    EXPECT_EQ(call(client, cmd::kRunningSession), "ok:{}");
    // The service runs only the configuration whose digest it was given.
    EXPECT_EQ(call(client, cmd::kStart, startArgs(std::string(64, '0'))), "native operation rejected");
    EXPECT_EQ(call(client, cmd::kStart, startArgs(qorv::sha256Hex(std::string_view(config)))), "ok:null");
    // Two equal queries in a row give different answers: the first after a start sees connecting,
    // the next connected. The session and traffic checks come after both.
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"connecting\"}");
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"connected\"}");
    const JsonValue session = client.callService(cmd::kRunningSession, JsonValue::object());
    EXPECT_EQ(*session["sessionId"].asText(), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(*session["configSha256"].asText(), qorv::sha256Hex(std::string_view(config)));
    EXPECT_GT(*session["connectedAtMs"].asInt(), 0);
    const JsonValue stats = client.callService(cmd::kTrafficStats, JsonValue::object());
    EXPECT_EQ(stats["traffic"], JsonValue(true));
    EXPECT_GT(*stats["downTotal"].asInt(), 0);
    const JsonValue logs = client.callService(cmd::kLogs, JsonValue::object());
    EXPECT_GE(*logs["sequence"].asInt(), 2);
    EXPECT_EQ(logs["lines"].asArray()->size(), static_cast<std::size_t>(*logs["sequence"].asInt()));
    EXPECT_EQ(call(client, cmd::kStop), "ok:null");
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"stopped\"}");
    EXPECT_EQ(call(client, "installApk", JsonValue::object({{"path", "/x"}})), "native operation rejected");
}

// A service under another account is refused before a single byte of the request leaves.
TEST(ServiceClient, RefusesAPeerUnderAnotherAccountBeforeWriting) {
    FakeTunnelService fake;
    // The fake still runs as the current user, so asking for the next uid makes the account check
    // fail without needing a second account.
    const ServiceClient client(fake.socketPath(), ::getuid() + 1, fastLimits());
    EXPECT_EQ(call(client, "stop"), "service must run as LocalSystem");
    ASSERT_TRUE(fake.waitFinished(1));
    EXPECT_EQ(fake.connections()[0].received, "");
    EXPECT_TRUE(fake.requests().empty());
}

TEST(ServiceClient, ResponseFrames) {
    struct Case {
        const char *name;
        FakeTunnelService::Scripted script;
        std::string expected;  // prefix of the outcome
    };
    // The raw frames give their string length by hand because the prefix begins with a zero byte,
    // which would end a plain C string. The short body announces 0x0a, that is 10 bytes, but sends
    // the 8 of {"id":1}, so the string is 4 + 8 = 12 long.
    std::vector<Case> cases = {
        // Announced lengths out of bounds are refused without waiting for a body that never comes
        // (a body read would run into the deadline and fail with "IPC read" instead).
        {"over the limit", {.action = Action::Announce, .length = kMaxFrameBytes + 1}, "invalid response frame"},
        {"largest length", {.action = Action::Announce, .length = 0xFFFFFFFFu}, "invalid response frame"},
        {"zero length", {.action = Action::Announce, .length = 0, .bytes = "{}"}, "invalid response frame"},
        {"close before the prefix", {.action = Action::Raw, .bytes = ""}, "IPC read"},
        {"close mid-prefix", {.action = Action::CloseMidPrefix}, "IPC read"},
        {"close after the prefix", {.action = Action::CloseAfterPrefix}, "IPC read"},
        {"close mid-body", {.action = Action::CloseMidBody}, "IPC read"},
        {"body shorter than announced", {.action = Action::Raw, .bytes = std::string("\0\0\0\x0a{\"id\":1}", 12)}, "IPC read"},
        {"not JSON", {.action = Action::Raw, .bytes = std::string("\0\0\0\3abc", 7)}, "invalid number"},
        {"wrong id", {.action = Action::WrongId}, "IPC response mismatch"},
        {"refusal text", {.action = Action::Reply, .error = json("busy")}, "native operation rejected"},
        {"non-text error", {.action = Action::Reply, .error = json(3)}, "invalid IPC error"},
        {"slow drip", {.action = Action::Drip, .delay = 1ms}, "ok:null"},
        {"delayed", {.action = Action::Reply, .delay = 50ms}, "ok:null"},
    };
    for (auto &c : cases) {
        FakeTunnelService fake;
        fake.script(c.script);
        EXPECT_EQ(call(clientFor(fake), "stop").substr(0, c.expected.size()), c.expected) << c.name;
    }
}

TEST(ServiceClient, ReadsAResponseOfExactlyTheLimit) {
    FakeTunnelService fake;
    const ServiceClient client = clientFor(fake);
    // The next id is known only after a call; ids are process-wide, so take one and use the next.
    ASSERT_EQ(call(client, "urlTest"), "ok:null");
    // The guess holds only while nothing else in the process makes a call between these two.
    const std::int64_t next = std::int64_t(fake.requests()[0]["id"]) + 1;
    const std::string head = "{\"id\":" + std::to_string(next) + ",\"result\":\"";
    std::string body = head + std::string(kMaxFrameBytes - head.size() - 2, 'r') + "\"}";
    ASSERT_EQ(body.size(), kMaxFrameBytes);
    // The prefix bytes are 0x00400000, or 4194304, high byte first. They are written by hand, so
    // they have to change together with kMaxFrameBytes.
    fake.script({.action = Action::Raw, .bytes = std::string("\x00\x40\x00\x00", 4) + body});
    const JsonValue result = client.callService("urlTest", JsonValue::object());
    ASSERT_TRUE(result.isText());
    EXPECT_EQ(result.asText()->size(), kMaxFrameBytes - head.size() - 2);
}

TEST(ServiceClient, StallsEndAtTheDeadline) {
    FakeTunnelService fake;
    // Both limits after the connect limit are 300ms, so each stall below ends quickly whichever of
    // the two applies to the command.
    const ServiceClient client = clientFor(fake, ServiceLimits{1000ms, 300ms, 300ms});
    fake.script({.action = Action::Hang});
    EXPECT_EQ(call(client, "stop"), "IPC read");
    fake.script({.action = Action::Announce, .length = 100, .bytes = "{\"id\":"});
    EXPECT_EQ(call(client, qorv::plugin::commands::kStatus), "IPC read");
    // Each pause is 100ms, shorter than the 300ms limit, so a limit that began again at every read
    // would not end this call. It ends because the time is counted across the whole exchange.
    fake.script({.action = Action::Drip, .delay = 100ms});
    EXPECT_EQ(call(client, qorv::plugin::commands::kLogs), "IPC read");

    // A listener that never reads: the request cannot leave, and the write gives up in time.
    FakeTunnelService deaf({.backlog = 4, .accepting = false});
    // Connecting still works because the listener's queue has room, although nothing accepts.
    const ServiceClient toDeaf(deaf.socketPath(), ::getuid(), ServiceLimits{1000ms, 300ms, 300ms});
    // The text must be larger than the socket buffers, or the request would be swallowed whole and
    // the call would fail on the read instead.
    EXPECT_EQ(call(toDeaf, "start", JsonValue::object({{"config", std::string(1 << 20, 'c')}})), "IPC write");
}

TEST(ServiceClient, RequestFrameBoundsAreCheckedBeforeConnecting) {
    FakeTunnelService fake;
    const ServiceClient client = clientFor(fake);
    EXPECT_EQ(call(client, "start", JsonValue::object({{"config", std::string(kMaxFrameBytes, 'c')}})), "frame size");
    try {
        // callService() wraps its arguments in an object with a command, so it cannot make an
        // empty body; the lower bound is tested one level down.
        client.exchangeFrame("", 1s);
        ADD_FAILURE() << "empty frame sent";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "frame size");
    }
    EXPECT_EQ(fake.connectionCount(), 0u);
    // The largest request that fits is sent and answered. Moving 8 MiB through an instrumented
    // fake on a loaded machine can take seconds, so this exchange gets a roomy limit.
    const ServiceClient roomy = clientFor(fake, ServiceLimits{1000ms, 60000ms, 300ms});
    const std::string overhead = R"({"args":{"c":""},"command":"urlTest","id":)";
    // The 1 is the closing brace. A positive 64-bit id has at most 19 digits, so 20 are enough;
    // with a one-digit id the frame ends 19 bytes below the limit.
    const std::size_t room = kMaxFrameBytes - overhead.size() - 1 - 20;  // 20 digits of room for the id
    EXPECT_EQ(call(roomy, "urlTest", JsonValue::object({{"c", std::string(room, 'c')}})), "ok:null");
}

// Without MSG_NOSIGNAL the default SIGPIPE action would end this process here.
TEST(ServiceClient, PeerClosingBeforeReadingIsAWriteFailureNotADeath) {
    // The runner or an earlier test might have set the signal to be ignored, which would hide a
    // missing MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_DFL);
    FakeTunnelService fake;
    fake.script({.action = Action::CloseBeforeReading});
    // At 1 MiB the request does not fit in the socket buffers at once, so the client still has
    // bytes to write when the peer closes. A short one could be buffered in full and fail on the
    // read.
    EXPECT_EQ(call(clientFor(fake), "start", JsonValue::object({{"config", std::string(1 << 20, 'c')}})), "IPC write");
}

TEST(ServiceClient, NoServiceIsUnavailableAtOnce) {
    char dir[] = "/tmp/qorv-nosvc-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string missing = std::string(dir) + "/absent.sock";
    EXPECT_EQ(call(ServiceClient(missing, ::getuid()), "status"), "unavailable");

    // A socket file left behind by a service that is gone: nobody listens, connect is refused.
    const std::string stale = std::string(dir) + "/stale.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_EQ(call(ServiceClient(stale, ::getuid()), "status"), "unavailable");

    // A name of 200 characters does not fit in sun_path, which holds 108 bytes on Linux, so this
    // path cannot be turned into an address.
    EXPECT_EQ(call(ServiceClient(std::string(dir) + "/" + std::string(200, 'x'), ::getuid()), "status"), "unavailable");
    // The length 9 keeps the leading zero byte. On Linux such a name lies in the abstract
    // namespace and has no file behind it.
    EXPECT_EQ(call(ServiceClient(std::string("\0abstract", 9), ::getuid()), "status"), "unavailable");
    EXPECT_EQ(call(ServiceClient(dir, ::getuid()), "status"), "unavailable");  // a folder, not a socket
    ::unlink(stale.c_str());
    ::rmdir(dir);
}

TEST(ServiceClient, FullBacklogIsUnavailableAfterTheConnectLimit) {
    FakeTunnelService fake({.backlog = 0, .accepting = false});
    // Fill the listener's queue with connections that are never accepted.
    std::vector<int> held;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, fake.socketPath().c_str());
    // 64 is only an upper bound; the loop leaves at the first connect that fails. The sockets are
    // non-blocking so that a full queue gives that failure at once instead of hanging the test.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            break;
        }
        held.push_back(fd);
    }
    ASSERT_FALSE(held.empty());
    const ServiceClient client(fake.socketPath(), ::getuid(), ServiceLimits{150ms, 2000ms, 2000ms});
    EXPECT_EQ(call(client, "status"), "unavailable");
    for (int fd : held) ::close(fd);
}

TEST(ServiceClient, EveryPathClosesItsDescriptors) {
    FakeTunnelService fake;
    const ServiceClient client = clientFor(fake, ServiceLimits{1000ms, 300ms, 300ms});
    const ServiceClient refusing(fake.socketPath(), ::getuid() + 1, fastLimits());
    const ServiceClient nowhere("/tmp/qorv-no-such-dir/x.sock", ::getuid());
    EXPECT_EQ(call(client, "status").substr(0, 3), "ok:");  // settle lazily opened descriptors
    // The fake's own descriptor for the connection counts as well, so it must be closed before the
    // starting count.
    ASSERT_TRUE(fake.waitFinished(1));
    const std::size_t before = openDescriptors();
    constexpr int kRounds = 50;
    // Five calls of a round reach the fake: the plain status, the refused account and the three
    // scripted ones. The missing path and the oversized request do not connect. With the settling
    // call that makes 1 + 5 * 50 = 251 connections, so a call added here changes the sum awaited
    // below.
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(call(client, "status").substr(0, 3), "ok:");
        EXPECT_EQ(call(refusing, "status"), "service must run as LocalSystem");
        EXPECT_EQ(call(nowhere, "status"), "unavailable");
        if (i % 20 == 0) {  // 4 MiB of text per call: a few rounds are enough
            EXPECT_EQ(call(client, "start", JsonValue::object({{"config", std::string(kMaxFrameBytes, 'c')}})),
                      "frame size");
        }
        fake.script({.action = Action::Announce, .length = 0});
        EXPECT_EQ(call(client, "status"), "invalid response frame");
        fake.script({.action = Action::CloseAfterPrefix});
        EXPECT_EQ(call(client, "status"), "IPC read");
        fake.script({.action = Action::WrongId});
        EXPECT_EQ(call(client, "status"), "IPC response mismatch");
    }
    // The fake runs in this process: wait until it has closed its side of every connection.
    ASSERT_TRUE(fake.waitFinished(1 + 5 * kRounds));
    EXPECT_EQ(openDescriptors(), before);
}
