#pragma once
// A stand-in for the tunnel service on Windows: serves a named pipe with the frame protocol
// (u32 big-endian length + JSON, one request and one reply per connection), answers the service's
// commands with plausible state, records every byte it receives, and can be scripted to
// misbehave (hang, drip, close mid-frame, announce any length, answer with a wrong id, never
// read). Win32 and the plug-in's JSON only, no Qt. Used in-process by the Windows tests and by
// the fake_tunnel_service_win program.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core_plugin/json_value.h"

namespace qorv::test {

class FakePipeService {
public:
    enum class Action {
        Reply,             // the normal answer, or `result` / `error` in its place
        WrongId,           // the normal answer under another id
        Hang,              // read the request, never answer (until the fake stops)
        NeverRead,         // accept, read nothing, keep the pipe open (matches any command)
        CloseBeforeReading,// accept and close at once (matches any command)
        CloseAfterPrefix,  // send the length of the normal answer, then close
        CloseMidBody,      // send the length and half of the normal answer, then close
        Announce,          // send `length` as the prefix, then `bytes`, then keep the pipe open
        Raw,               // send `bytes` as they are, then close
        Drip,              // send the normal answer one byte at a time, `delay` apart
    };

    struct Scripted {
        std::string command;  // empty: any command
        Action action = Action::Reply;
        std::optional<plugin::JsonValue> result;  // Reply: the result to send
        std::optional<plugin::JsonValue> error;   // Reply: an "error" member to add
        std::uint32_t length = 0;                 // Announce
        std::string bytes;                        // Announce, Raw
        std::chrono::milliseconds delay{0};       // before answering; Drip: between bytes
    };

    struct Connection {
        std::string received;   // every byte read, the prefix included
        bool finished = false;  // the fake has closed it
    };

    struct Options {
        std::string pipeName;   // UTF-8; empty: a fresh name under \\.\pipe\ for this fake
        int instances = -1;     // -1: unlimited; 1 leaves the pipe busy while one client is served
        std::uint32_t bufferBytes = 64 * 1024;
        // Called (on the connection's thread) when the fake has closed a connection.
        std::function<void(const Connection &)> onFinished;
    };

    FakePipeService();
    explicit FakePipeService(Options options);
    ~FakePipeService();
    FakePipeService(const FakePipeService &) = delete;
    FakePipeService &operator=(const FakePipeService &) = delete;

    const std::string &pipeName() const { return name_; }

    // Applies to the next matching request, in the order given.
    void script(Scripted entry);

    std::vector<Connection> connections() const;
    // The parsed requests, in arrival order.
    std::vector<plugin::JsonValue> requests() const;
    // Waits (bounded) until `n` connections have been closed by the fake.
    bool waitFinished(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Closes every pipe instance (hung ones included) and joins all threads.
    void stop();

private:
    void acceptLoop();
    void serve(void *pipe, std::size_t index);
    std::optional<Scripted> take(const std::string &command, bool beforeReading);
    plugin::JsonValue handle(const std::string &command, const plugin::JsonValue &args);
    bool waitStop(std::chrono::milliseconds limit) const;

    Options options_;
    std::string name_;
    std::wstring wideName_;
    void *stopEvent_ = nullptr;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::deque<Scripted> script_;
    std::vector<Connection> connections_;
    std::vector<plugin::JsonValue> requests_;

    std::string state_ = "stopped";
    std::string sessionId_, configSha256_;
    std::int64_t connectedAtMs_ = 0, downTotal_ = 0, logSequence_ = 0;
};

// UTF-8 <-> UTF-16 for Win32 names.
std::wstring widen(const std::string &utf8);

}  // namespace qorv::test
