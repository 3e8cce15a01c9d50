// fake_tunnel_service SCRIPT.json
//
// Runs the fake tunnel service as its own process, for end-to-end tests of the client and for
// manual runs against the sandbox build. The script is one JSON object:
//   "socket"       path of the Unix socket to listen on (required)
//   "uid", "gid"   drop to this account after bind() and before listen(), so that clients see a
//                  service that does not run as root (needs root)
//   "backlog"      listen backlog (64); "accepting": false never accepts (a full backlog)
//   "log"          file that gets one JSON line per closed connection: {"bytes": n, "request": ...}
//   "profileState" the saved profile state that the refresh commands answer with
//   "script"       list of misbehaviours: {"command", "action", "result", "error", "length",
//                  "bytes", "delayMs", "times"}; actions: reply, wrongId, hang, closeBeforeReading,
//                  closeMidPrefix, closeAfterPrefix, closeMidBody, announce, raw, drip
// Prints "ready" on stdout once it listens; stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_tunnel_service.h"

using nlohmann::json;
using qorv::test::FakeTunnelService;

namespace {

FakeTunnelService::Action actionNamed(const std::string &name) {
    static const std::map<std::string, FakeTunnelService::Action> names = {
        {"reply", FakeTunnelService::Action::Reply},
        {"wrongId", FakeTunnelService::Action::WrongId},
        {"hang", FakeTunnelService::Action::Hang},
        {"closeBeforeReading", FakeTunnelService::Action::CloseBeforeReading},
        {"closeMidPrefix", FakeTunnelService::Action::CloseMidPrefix},
        {"closeAfterPrefix", FakeTunnelService::Action::CloseAfterPrefix},
        {"closeMidBody", FakeTunnelService::Action::CloseMidBody},
        {"announce", FakeTunnelService::Action::Announce},
        {"raw", FakeTunnelService::Action::Raw},
        {"drip", FakeTunnelService::Action::Drip},
    };
    const auto it = names.find(name);
    if (it == names.end()) throw std::runtime_error("unknown action: " + name);
    return it->second;
}

FakeTunnelService::Scripted scriptedFrom(const json &j) {
    FakeTunnelService::Scripted s;
    s.command = j.value("command", std::string());
    s.action = actionNamed(j.value("action", std::string("reply")));
    if (j.contains("result")) s.result = j["result"];
    if (j.contains("error")) s.error = j["error"];
    s.length = j.value("length", std::uint32_t(0));
    s.bytes = j.value("bytes", std::string());
    s.delay = std::chrono::milliseconds(j.value("delayMs", 0));
    s.times = j.value("times", 1);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT.json\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        const json script = json::parse(in);

        // Every thread of the fake inherits this mask; the main thread waits for the signals.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        std::mutex logMutex;
        std::ofstream log;
        if (script.contains("log")) log.open(script["log"].get<std::string>(), std::ios::app);

        FakeTunnelService::Options options;
        options.socketPath = script.at("socket").get<std::string>();
        options.backlog = script.value("backlog", 64);
        options.accepting = script.value("accepting", true);
        if (script.contains("uid")) {
            const auto uid = script["uid"].get<uid_t>();
            const auto gid = script.value("gid", gid_t(uid));
            options.beforeListen = [uid, gid, path = options.socketPath](int) {
                // Clients of any account may connect; the peer check is what is under test.
                ::chmod(path.c_str(), 0666);
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::getuid() != uid)
                    throw std::runtime_error("cannot drop to the requested account");
            };
        }
        if (log.is_open()) {
            options.onFinished = [&](const FakeTunnelService::Connection &c) {
                json request;
                if (c.received.size() > 4) {
                    request = json::parse(c.received.substr(4), nullptr, false);
                    if (request.is_discarded()) request = nullptr;
                }
                std::lock_guard lock(logMutex);
                log << json{{"bytes", c.bytes}, {"request", request}}.dump(
                           -1, ' ', false, json::error_handler_t::replace)
                    << '\n'
                    << std::flush;
            };
        }

        FakeTunnelService service(options);
        if (script.contains("profileState")) service.setProfileState(script["profileState"]);
        for (const auto &entry : script.value("script", json::array())) service.script(scriptedFrom(entry));

        std::cout << "ready" << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        service.stop();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fake_tunnel_service: %s\n", e.what());
        return 1;
    }
}
