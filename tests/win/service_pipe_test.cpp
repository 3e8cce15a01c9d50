// The tunnel-service client over the Windows named pipe, against the Windows fake service.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core_plugin/service_commands.h"
#include "win_test_support.h"

using namespace std::chrono_literals;
using qorv::plugin::JsonValue;
using qorv::plugin::kMaxFrameBytes;
using qorv::plugin::ServiceClient;
using qorv::plugin::ServiceLimits;
using qorv::test::call;
using qorv::test::clientFor;
using qorv::test::FakePipeService;
using qorv::test::processAccountSid;
using Action = FakePipeService::Action;

namespace {

// The prefix counts the body alone, high byte first: a body of 258 bytes gets 00 00 01 02 in front
// and makes a frame of 262 bytes.
std::string frameOf(const std::string &body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           body;
}

// The request must carry a whole-number id, since the result of asInt() is dereferenced without a
// check.
std::int64_t idOf(const JsonValue &request) { return *request["id"].asInt(); }

// The fake run as its own program, so the trust check looks at another process. Stops when its
// standard input is closed.
class ServiceProcess {
public:
    // Returns only once the child has printed "ready", so a test may connect straight after
    // construction. Any failure on the way throws.
    explicit ServiceProcess(const std::string &pipe) {
        // Inheritable, so that the child can use its ends. The parent's ends are made private
        // again below: a child holding a copy of its own stdin's write end would never see that
        // input close.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!::CreatePipe(&childIn, &stdinWrite_, &inherit, 0) || !::CreatePipe(&stdoutRead_, &childOut, &inherit, 0))
            throw std::runtime_error("pipes");
        ::SetHandleInformation(stdinWrite_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(stdoutRead_, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring exe(self, n);
        // The fake is looked for beside the test program: everything after the last separator is
        // replaced by its file name. Without a separator, npos + 1 wraps to 0 and the bare name is
        // left.
        exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + qorv::test::widen(QORV_FAKE_TUNNEL_SERVICE_WIN);
        // The path is quoted because it may hold spaces; the pipe name is not, so it must have
        // none. The string is not const because CreateProcessW may write to its command line
        // buffer.
        std::wstring command = L"\"" + exe + L"\" --pipe " + qorv::test::widen(pipe);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = childIn;
        si.hStdOutput = childOut;
        si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        // The child's ends are closed here whether or not it started. If the parent kept the
        // output's write end, readLine would block after the child's exit instead of seeing the
        // end.
        const BOOL started =
            ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
        if (!started) throw std::runtime_error("cannot start the fake service");
        ::CloseHandle(pi.hThread);
        // Holding the process handle until the destructor also keeps Windows from giving the
        // process id to another process meanwhile.
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
        // A child that exits early closes its output, so readLine gives an empty line and this
        // throws too, rather than waiting for good.
        if (readLine() != "ready") throw std::runtime_error("the fake service did not start");
    }
    ~ServiceProcess() {
        ::CloseHandle(stdinWrite_);
        // The wait comes after stdin is closed, which is the child's signal to stop. One that has
        // not ended after 10 seconds is killed, so it cannot outlive the test.
        if (::WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 1);
        ::CloseHandle(process_);
        ::CloseHandle(stdoutRead_);
    }
    DWORD pid() const { return pid_; }
    // One line of the fake's output ("closed BYTES" per connection); empty at its end.
    std::string readLine() {
        // One byte per read, so nothing beyond the newline is taken and the next call starts at
        // the next line. Carriage returns are dropped, which makes "ready\r\n" compare equal to
        // "ready".
        std::string line;
        char c;
        DWORD n = 0;
        while (::ReadFile(stdoutRead_, &c, 1, &n, nullptr) && n == 1) {
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        return line;
    }

private:
    // The parent's ends of the two pipes and the child's process handle, all owned here and closed
    // in the destructor.
    HANDLE stdinWrite_ = nullptr, stdoutRead_ = nullptr, process_ = nullptr;
    DWORD pid_ = 0;
};

}  // namespace

TEST(ServicePipe, SendsOneSortedCompactFrameAndReturnsTheResult) {
    FakePipeService fake;
    const ServiceClient client = clientFor(fake);
    EXPECT_EQ(call(client, "urlTest"), "ok:null");
    ASSERT_TRUE(fake.waitFinished(1));
    // The id is taken from the request because the counter is process-wide: its value depends on
    // which tests ran earlier in this program.
    const std::int64_t id = idOf(fake.requests().at(0));
    EXPECT_EQ(fake.connections()[0].received,
              frameOf("{\"args\":{},\"command\":\"urlTest\",\"id\":" + std::to_string(id) + "}"));

    // The arguments are given as url, then b, and expected on the wire as b, then url, which shows
    // that the keys are sorted.
    EXPECT_EQ(call(client, "refreshProfileState", JsonValue::object({{"url", "https://x/sub/t"}, {"b", 1}})).substr(0, 3),
              "ok:");
    // The count is of all connections since the fake was made, so the second call waits for 2, not
    // 1.
    ASSERT_TRUE(fake.waitFinished(2));
    EXPECT_EQ(fake.connections()[1].received,
              frameOf("{\"args\":{\"b\":1,\"url\":\"https://x/sub/t\"},\"command\":\"refreshProfileState\",\"id\":" +
                      std::to_string(id + 1) + "}"));
}

TEST(ServicePipe, ServiceCommandsWithState) {
    namespace cmd = qorv::plugin::commands;
    FakePipeService fake;
    const ServiceClient client = clientFor(fake);
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"stopped\"}");
    EXPECT_EQ(call(client, cmd::kRunningSession), "ok:{}");
    EXPECT_EQ(call(client, cmd::kStart, JsonValue::object({{"config", ""}})), "native operation rejected");
    const auto start = JsonValue::object({{"config", R"({"inbounds":[]})"},
                                          {"configSha256", std::string(64, 'c')},
                                          {"sessionId", "00112233445566778899aabbccddeeff"},
                                          {"profileSha256", std::string(64, 'a')}});
    EXPECT_EQ(call(client, cmd::kStart, start), "ok:null");
    // The first status after a start reports connecting and the second connected, so keep these
    // two calls together and in this order.
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"connecting\"}");
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"connected\"}");
    // callService is used directly where single fields are examined; call would flatten the result
    // to text.
    const JsonValue session = client.callService(cmd::kRunningSession, JsonValue::object());
    EXPECT_EQ(session["sessionId"], JsonValue("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(session["configSha256"], JsonValue(std::string(64, 'c')));
    EXPECT_GT(*client.callService(cmd::kTrafficStats, JsonValue::object())["downTotal"].asInt(), 0);
    EXPECT_EQ(*client.callService(cmd::kLogs, JsonValue::object())["sequence"].asInt(), 1);
    EXPECT_EQ(call(client, cmd::kStop), "ok:null");
    EXPECT_EQ(call(client, cmd::kStatus), "ok:{\"state\":\"stopped\"}");
}

// Under Wine the fake serves as the test's own account, so the production check (LocalSystem)
// must refuse it, and do so before a single byte of the request leaves. An accepted peer needs
// its account named, as the Linux tests name their uid.
TEST(ServicePipe, TrustCheckRefusesAnyOtherAccountBeforeWriting) {
    struct Case {
        const char *name;
        std::optional<std::string> sid;  // none: the production constructor
        std::string expected;
    };
    // The refusal text does not depend on the expected account, so S-1-5-19 also gives the
    // LocalSystem message. Only a SID that cannot be used has a text of its own.
    const std::vector<Case> cases = {
        {"production: LocalSystem only", std::nullopt, "service must run as LocalSystem"},
        {"LocalSystem named", "S-1-5-18", "service must run as LocalSystem"},
        {"another account", "S-1-5-19", "service must run as LocalSystem"},
        {"account unreadable", "not a SID", "SID unavailable"},
    };
    for (const auto &c : cases) {
        FakePipeService fake;
        const ServiceClient client = c.sid ? ServiceClient(fake.pipeName(), *c.sid, qorv::test::roomyLimits())
                                           : ServiceClient(fake.pipeName());
        EXPECT_EQ(call(client, "start", JsonValue::object({{"config", "secret"}})), c.expected) << c.name;
        // Without this wait, the empty record below could merely mean that the fake had not
        // finished with the connection yet.
        ASSERT_TRUE(fake.waitFinished(1)) << c.name;
        EXPECT_EQ(fake.connections()[0].received, "") << c.name;
        EXPECT_TRUE(fake.requests().empty()) << c.name;
    }
    // The counterpart: with the right account named the same call goes through, so the refusals
    // above come from the account and not from a fake that never works.
    FakePipeService fake;
    EXPECT_EQ(call(ServiceClient(fake.pipeName(), processAccountSid(), qorv::test::roomyLimits()), "status"),
              "ok:{\"state\":\"stopped\"}");
}

// The same check against a service in another process: its process and token are looked up.
TEST(ServicePipe, TrustCheckLooksAtTheServingProcess) {
    const std::string pipe = "\\\\.\\pipe\\qorv-test-process-" + std::to_string(::GetCurrentProcessId());
    ServiceProcess service(pipe);
    EXPECT_NE(service.pid(), ::GetCurrentProcessId());
    EXPECT_EQ(call(ServiceClient(pipe), "stop"), "service must run as LocalSystem");
    // The refused connection closed with 0 bytes received: the check came before the write here
    // too.
    EXPECT_EQ(service.readLine(), "closed 0");
    EXPECT_EQ(call(ServiceClient(pipe, processAccountSid(), qorv::test::roomyLimits()), "status"),
              "ok:{\"state\":\"stopped\"}");
    const std::string closed = service.readLine();
    // Asserted, not just expected, because std::stoi throws on text without a number. The 7
    // skipped below is the length of "closed ", and more than 4 bytes means more than a bare
    // length prefix.
    ASSERT_EQ(closed.rfind("closed ", 0), 0u) << closed;
    EXPECT_GT(std::stoi(closed.substr(7)), 4);
}

TEST(ServicePipe, ResponseFrames) {
    struct Case {
        const char *name;
        FakePipeService::Scripted script;
        std::string expected;  // prefix of the outcome
    };
    // Strings with zero bytes need their length spelled out: "\0\0\0\3abc" is 4 bytes of prefix
    // and 3 of body, so 7. An empty error text counts as no error, which is why that case returns
    // its result, "ok:2".
    std::vector<Case> cases = {
        // Out-of-bounds lengths are refused without waiting for a body that never comes (a body
        // read would run into the deadline and fail with "IPC read" instead).
        {"over the limit", {.action = Action::Announce, .length = kMaxFrameBytes + 1}, "invalid response frame"},
        {"largest length", {.action = Action::Announce, .length = 0xFFFFFFFFu}, "invalid response frame"},
        {"zero length", {.action = Action::Announce, .length = 0, .bytes = "{}"}, "invalid response frame"},
        {"close before the prefix", {.action = Action::Raw, .bytes = ""}, "IPC read"},
        {"close mid-prefix", {.action = Action::Raw, .bytes = std::string("\0\0", 2)}, "IPC read"},
        {"close after the prefix", {.action = Action::CloseAfterPrefix}, "IPC read"},
        {"close mid-body", {.action = Action::CloseMidBody}, "IPC read"},
        {"not JSON", {.action = Action::Raw, .bytes = std::string("\0\0\0\3abc", 7)}, "invalid number"},
        {"wrong id", {.action = Action::WrongId}, "IPC response mismatch"},
        {"refusal text", {.action = Action::Reply, .error = JsonValue("busy")}, "native operation rejected"},
        {"non-text error", {.action = Action::Reply, .error = JsonValue(3)}, "invalid IPC error"},
        {"empty error", {.action = Action::Reply, .result = JsonValue(2), .error = JsonValue("")}, "ok:2"},
        {"slow drip", {.action = Action::Drip, .delay = 1ms}, "ok:null"},
        {"delayed", {.action = Action::Reply, .delay = 50ms}, "ok:null"},
    };
    for (auto &c : cases) {
        FakePipeService fake;
        fake.script(c.script);
        // Only the start of the outcome is compared, so a message may go on with details after the
        // expected words.
        EXPECT_EQ(call(clientFor(fake), "stop").substr(0, c.expected.size()), c.expected) << c.name;
    }
}

TEST(ServicePipe, ReadsAResponseOfExactlyTheLimit) {
    FakePipeService fake;
    const ServiceClient client = clientFor(fake);
    ASSERT_EQ(call(client, "urlTest"), "ok:null");
    // The scripted reply is raw bytes, so the id must be known beforehand: one ordinary call
    // reveals the counter and the next request gets one more.
    const std::int64_t next = idOf(fake.requests()[0]) + 1;
    const std::string head = "{\"id\":" + std::to_string(next) + ",\"result\":\"";
    // The 2 is for the closing quote and brace. With id 7 the head is 18 bytes, so the text is the
    // limit less 20. The limit is on the body; the 4 prefix bytes come on top.
    const std::string body = head + std::string(kMaxFrameBytes - head.size() - 2, 'r') + "\"}";
    ASSERT_EQ(body.size(), kMaxFrameBytes);
    fake.script({.action = Action::Raw, .bytes = frameOf(body)});
    const JsonValue result = client.callService("urlTest", JsonValue::object());
    ASSERT_TRUE(result.isText());
    EXPECT_EQ(result.asText()->size(), kMaxFrameBytes - head.size() - 2);
}

// Each exchange has a deadline: a service that stops answering, or stops reading, costs the
// caller the limit and no more (a hung worker would otherwise be lost for good).
TEST(ServicePipe, StallsEndAtTheDeadline) {
    FakePipeService fake;
    // The first limit is for connecting. The other two are equal, so the commands below face the
    // same 300 ms whichever of them applies.
    const ServiceClient client = clientFor(fake, ServiceLimits{1000ms, 300ms, 300ms});
    fake.script({.action = Action::Hang});
    EXPECT_EQ(call(client, "stop"), "IPC read");
    // Promises 100 bytes of body but supplies only 6, so the client is left waiting in the middle
    // of the body.
    fake.script({.action = Action::Announce, .length = 100, .bytes = "{\"id\":"});
    EXPECT_EQ(call(client, qorv::plugin::commands::kStatus), "IPC read");
    // Each pause of 100 ms is shorter than the 300 ms limit, so running out of time here shows
    // that the limit covers the whole exchange and does not restart with each piece.
    fake.script({.action = Action::Drip, .delay = 100ms});
    EXPECT_EQ(call(client, qorv::plugin::commands::kLogs), "IPC read");
    // More than the pipe's buffer, to a service that never reads: the write gives up in time.
    fake.script({.action = Action::NeverRead});
    EXPECT_EQ(call(client, "start", JsonValue::object({{"config", std::string(1 << 20, 'c')}})), "IPC write");
}

TEST(ServicePipe, RequestFrameBoundsAreCheckedBeforeConnecting) {
    FakePipeService fake;
    const ServiceClient client = clientFor(fake);
    // The config alone is as long as the limit, so the JSON around it takes the frame over.
    EXPECT_EQ(call(client, "start", JsonValue::object({{"config", std::string(kMaxFrameBytes, 'c')}})), "frame size");
    try {
        // Called directly because callService wraps its command in JSON and so cannot produce an
        // empty frame.
        client.exchangeFrame("", 1s);
        ADD_FAILURE() << "empty frame sent";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "frame size");
    }
    // No connection was made, so both sizes were refused before the pipe was opened.
    EXPECT_TRUE(fake.connections().empty());
    const ServiceClient roomy = clientFor(fake, ServiceLimits{10000ms, 60000ms, 30000ms});
    const std::string overhead = R"({"args":{"c":""},"command":"urlTest","id":)";
    // The 1 is for the closing brace, missing from overhead. The frame ends up 20 bytes under the
    // limit plus the id's digits: with a 3-digit id, 17 bytes under. It must pass.
    const std::size_t room = kMaxFrameBytes - overhead.size() - 1 - 20;  // 20 digits of room for the id
    EXPECT_EQ(call(roomy, "urlTest", JsonValue::object({{"c", std::string(room, 'c')}})), "ok:null");
}

TEST(ServicePipe, PeerClosingBeforeReadingIsAWriteFailure) {
    FakePipeService fake;
    fake.script({.action = Action::CloseBeforeReading});
    // The request is large so that the pipe's buffer cannot swallow it whole; a small one might
    // count as written before the close is noticed.
    EXPECT_EQ(call(clientFor(fake), "start", JsonValue::object({{"config", std::string(1 << 20, 'c')}})), "IPC write");
}

TEST(ServicePipe, AbsentPipeIsUnavailable) {
    const ServiceClient client("\\\\.\\pipe\\qorv-test-absent-" + std::to_string(::GetCurrentProcessId()),
                               processAccountSid(), qorv::test::roomyLimits());
    EXPECT_EQ(call(client, "status"), "unavailable");
    // An empty pipe name ends the same way as an absent one, not with an error of its own.
    EXPECT_EQ(call(ServiceClient("", processAccountSid(), qorv::test::roomyLimits()), "status"), "unavailable");
}

// One instance, held by a caller the fake never answers: the next caller waits up to the connect
// limit for a free instance and then gives up; the first one ends at its own deadline.
TEST(ServicePipe, BusyPipeIsUnavailableAfterTheConnectLimit) {
    FakePipeService fake({.instances = 1});
    fake.script({.action = Action::Hang});
    // The connect limit must stay well below the holder's 1000 ms. Otherwise the instance could
    // come free while the second caller waits, and its status would be answered.
    const ServiceClient client = clientFor(fake, ServiceLimits{300ms, 1000ms, 1000ms});
    std::string first;
    std::thread holder([&] { first = call(client, "stop"); });
    // Until the fake has the request, the instance may still be free.
    for (int i = 0; i < 500 && fake.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(call(client, "status"), "unavailable");
    holder.join();
    // Read only after the join, since the holder thread writes this string.
    EXPECT_EQ(first, "IPC read");
    // Still one request: the caller that gave up never got its command to the fake.
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(ServicePipe, IdsAreUniqueAcrossThreads) {
    FakePipeService fake;
    const ServiceClient client = clientFor(fake, ServiceLimits{5000ms, 20000ms, 20000ms});
    constexpr int kThreads = 16, kCalls = 100;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed. A slot keeps the first failure of its thread.
    std::vector<std::string> failures(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const std::string outcome = call(client, i % 2 ? "status" : "urlTest");
                if (outcome.rfind("ok:", 0) != 0 && failures[t].empty()) failures[t] = outcome;
            }
        });
    }
    for (auto &t : threads) t.join();
    for (const auto &f : failures) EXPECT_EQ(f, "");
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), std::size_t(kThreads * kCalls));
    // A set drops duplicates, so 1600 requests must leave 1600 ids; one repeated id would leave
    // 1599.
    std::set<std::int64_t> ids;
    for (const auto &r : requests) ids.insert(idOf(r));
    EXPECT_EQ(ids.size(), requests.size());
}

// Every path closes what it opened: the pipe, the event, the server's process and its token.
TEST(ServicePipe, HandlesStayFlat) {
    FakePipeService fake;
    const ServiceClient client = clientFor(fake);
    const ServiceClient refused(fake.pipeName());
    const ServiceClient nowhere("\\\\.\\pipe\\qorv-test-nowhere", processAccountSid(), qorv::test::roomyLimits());
    auto round = [&] {
        EXPECT_EQ(call(client, "status").substr(0, 3), "ok:");
        EXPECT_EQ(call(refused, "status"), "service must run as LocalSystem");
        EXPECT_EQ(call(nowhere, "status"), "unavailable");
        // A script serves one connection: the next round's first status is answered normally
        // again.
        fake.script({.action = Action::CloseAfterPrefix});
        EXPECT_EQ(call(client, "status"), "IPC read");
    };
    // Ten rounds first, so that handles opened once and then kept are already in the first count.
    // Three of a round's four calls reach the fake, the refused one included, which gives 30 here
    // and 330 after 100 more.
    for (int i = 0; i < 10; ++i) round();
    ASSERT_TRUE(fake.waitFinished(30));
    DWORD before = 0, after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
    for (int i = 0; i < 100; ++i) round();
    ASSERT_TRUE(fake.waitFinished(330));
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    // The fake's own instances and threads come and go; a leak would be hundreds.
    EXPECT_LT(after, before + 20);
}
