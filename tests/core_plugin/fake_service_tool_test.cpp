// The fake tunnel service as its own process (tools/fake_tunnel_service), driven by a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base/digest.h"
#include "core_plugin/service_client.h"
#include "support/needs_root.h"

using namespace std::chrono_literals;
using nlohmann::json;
using qorv::plugin::JsonValue;
using qorv::plugin::ServiceClient;
using qorv::plugin::ServiceLimits;

namespace {

class ToolRun {
public:
    // The script is taken by value because the socket and log paths are added to it. They lie in a
    // fresh directory, so runs side by side do not collide.
    explicit ToolRun(json script) {
        char tmpl[] = "/tmp/qorv-fake-tool-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        socket_ = (dir_ / "service.sock").string();
        log_ = (dir_ / "requests.jsonl").string();
        script["socket"] = socket_;
        script["log"] = log_;
        const auto scriptPath = dir_ / "script.json";
        // The stream is a temporary, closed at the end of this statement. The script is therefore
        // complete on disk before the process starts and reads it.
        std::ofstream(scriptPath) << script.dump();
        process_.setProgram(QStringLiteral(QORV_FAKE_TUNNEL_SERVICE));
        process_.setArguments({QString::fromStdString(scriptPath.string())});
        process_.start();
        // The program prints "ready" once it can be used. A timeout after 10 seconds or another
        // first line leaves the flag false, and tests must check it before connecting.
        ready_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "ready";
    }
    ~ToolRun() {
        // The process must end before its directory is removed. Calling stop() again after a test
        // already did so is harmless, since it skips a process that is not running.
        stop();
        std::filesystem::remove_all(dir_);
    }

    bool ready() const { return ready_; }
    const std::string &socket() const { return socket_; }

    // Stops the program and returns the lines of its request log.
    std::vector<json> stop() {
        // Asks the program to end and waits up to 5 seconds, so that the log is read after the
        // last line was written and exitCode() has a result.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
        std::vector<json> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }
    int exitCode() const { return process_.exitCode(); }

private:
    std::filesystem::path dir_;
    std::string socket_, log_;
    QProcess process_;
    bool ready_ = false;
};

// Folds both results into one string: a reply becomes "ok:" plus its JSON, as in "ok:null", and a
// failure becomes the bare exception message.
std::string callTool(const ServiceClient &client, std::string_view command, JsonValue args = JsonValue::object()) {
    try {
        return "ok:" + qorv::plugin::writeJson(client.callService(command, std::move(args)));
    } catch (const std::exception &e) {
        return e.what();
    }
}

}  // namespace

TEST(FakeServiceTool, FollowsItsScriptAndLogsRequests) {
    // One scripted entry affects one request: the first status call gets a reply with the wrong id
    // and is rejected, the second gets the normal answer.
    ToolRun tool(json{{"script", json::array({json{{"command", "status"}, {"action", "wrongId"}}})},
                      {"profileState", json{{"url", "https://s/sub/t"}, {"revoked", true}}}});
    ASSERT_TRUE(tool.ready());
    const ServiceClient client(tool.socket(), ::getuid(), ServiceLimits{1000ms, 2000ms, 2000ms});
    EXPECT_EQ(callTool(client, "status"), "IPC response mismatch");
    EXPECT_EQ(callTool(client, "status"), "ok:{\"state\":\"stopped\"}");
    const JsonValue state = client.callService("refreshProfileState", JsonValue::object({{"url", "https://s/sub/t"}}));
    EXPECT_EQ(state["revoked"], JsonValue(true));
    const std::string config = "{}";
    // The digest is computed from the same text that is sent as config, so the two agree when the
    // service sees them.
    EXPECT_EQ(callTool(client, "start",
                   JsonValue::object({{"config", config},
                                      {"configSha256", qorv::sha256Hex(std::string_view(config))},
                                      {"sessionId", "ab"},
                                      {"profileSha256", ""}})),
              "ok:null");
    auto log = tool.stop();
    EXPECT_EQ(tool.exitCode(), 0);
    // Two status calls, one refreshProfileState and one start. The first status counts as well:
    // its reply was rejected, but its request had been received.
    ASSERT_EQ(log.size(), 4u);
    // Lines are written as connections close, which need not be the order of the calls.
    std::sort(log.begin(), log.end(), [](const json &a, const json &b) {
        // Request ids rise with the order of the calls, so after sorting by id the start request
        // is at index 3.
        return a["request"]["id"].get<std::int64_t>() < b["request"]["id"].get<std::int64_t>();
    });
    EXPECT_EQ(log[0]["request"]["command"], "status");
    EXPECT_EQ(log[3]["request"]["args"]["sessionId"], "ab");
    // The logged count is four more than the length of the JSON text, so 100 bytes of JSON would
    // be logged as 104. The request passes through the plug-in's own reader and writer to get the
    // length as the client wrote it.
    EXPECT_EQ(log[3]["bytes"], 4 + qorv::plugin::writeJson(qorv::plugin::parseJson(log[3]["request"].dump())).size());
}

// The real refusal: a service process that dropped to another account before listen(). The
// client expects root, as the compiled-in setting does, and sends nothing.
TEST(FakeServiceTool, ServiceUnderAnotherUidReceivesNothing) {
    QORV_NEEDS_PRIVILEGE(qorv::test::canBecomeAnotherUser(), "needs root to start the fake under uid 65534");
    ToolRun tool(json{{"uid", 65534}, {"gid", 65534}});
    ASSERT_TRUE(tool.ready());
    const ServiceClient client(tool.socket(), 0, ServiceLimits{1000ms, 2000ms, 2000ms});
    // The client expects uid 0 but the process runs as 65534, so the call ends before the config
    // is handed over.
    EXPECT_EQ(callTool(client, "start", JsonValue::object({{"config", "{}"}})), "service must run as LocalSystem");
    // The same service is trusted by a client that expects its account: the check is the uid.
    const ServiceClient expectingNobody(tool.socket(), 65534, ServiceLimits{1000ms, 2000ms, 2000ms});
    EXPECT_EQ(callTool(expectingNobody, "status"), "ok:{\"state\":\"stopped\"}");
    const auto log = tool.stop();
    ASSERT_EQ(log.size(), 2u);
    // The refused connection has a log line too, with a null request. It is searched for because
    // the order of the lines is not fixed.
    const auto refused = std::find_if(log.begin(), log.end(), [](const json &l) { return l["request"].is_null(); });
    ASSERT_NE(refused, log.end());
    // Zero bytes is the actual proof: the error message alone would not show that the client had
    // kept the config to itself.
    EXPECT_EQ((*refused)["bytes"], 0);
}
