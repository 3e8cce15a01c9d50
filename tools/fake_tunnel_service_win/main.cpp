// fake_tunnel_service_win [--pipe NAME] [--instances N] [ACTION]...
//
// Runs the Windows stand-in for the tunnel service as its own process, so that the client's trust
// check looks at another process. Serves NAME (the service's own pipe by default) until its
// standard input ends. ACTIONs apply to the next requests in order: wrongId, hang, neverRead,
// closeBeforeReading, closeAfterPrefix, closeMidBody, announce=LENGTH, drip=MS, delay=MS.
// Prints "ready" once the pipe exists and "closed BYTES" for every connection it has closed.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "fake_pipe_service.h"

using qorv::test::FakePipeService;
using Action = FakePipeService::Action;

namespace {

FakePipeService::Scripted scriptedFrom(const std::string &arg) {
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const long value = eq == std::string::npos ? 0 : std::stol(arg.substr(eq + 1));
    FakePipeService::Scripted s;
    if (name == "wrongId") s.action = Action::WrongId;
    else if (name == "hang") s.action = Action::Hang;
    else if (name == "neverRead") s.action = Action::NeverRead;
    else if (name == "closeBeforeReading") s.action = Action::CloseBeforeReading;
    else if (name == "closeAfterPrefix") s.action = Action::CloseAfterPrefix;
    else if (name == "closeMidBody") s.action = Action::CloseMidBody;
    else if (name == "announce") s.action = Action::Announce, s.length = static_cast<std::uint32_t>(value);
    else if (name == "drip") s.action = Action::Drip, s.delay = std::chrono::milliseconds(value);
    else if (name == "delay") s.action = Action::Reply, s.delay = std::chrono::milliseconds(value);
    else throw std::runtime_error("unknown action: " + name);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        FakePipeService::Options options;
        options.pipeName = "\\\\.\\pipe\\qorv-client-daemon";
        std::vector<FakePipeService::Scripted> script;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--pipe" && i + 1 < argc) options.pipeName = argv[++i];
            else if (arg == "--instances" && i + 1 < argc) options.instances = std::stoi(argv[++i]);
            else script.push_back(scriptedFrom(arg));
        }
        std::mutex out;
        options.onFinished = [&](const FakePipeService::Connection &c) {
            std::lock_guard lock(out);
            std::cout << "closed " << c.received.size() << std::endl;
        };
        FakePipeService service(options);
        for (auto &s : script) service.script(std::move(s));
        {
            std::lock_guard lock(out);
            std::cout << "ready" << std::endl;
        }
        for (std::string line; std::getline(std::cin, line);) {
        }
        service.stop();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fake_tunnel_service_win: %s\n", e.what());
        return 1;
    }
}
