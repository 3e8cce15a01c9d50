#pragma once
// A stand-in for the privileged tunnel service: listens on a Unix stream socket, speaks the frame
// protocol (u32 big-endian length + JSON, one request and one reply per connection), answers the
// service's commands with plausible state, records what it receives (the most recent connections
// and requests, within bounds, so a long run does not grow without end), and can be scripted to
// misbehave (hang, drip, close early, announce any length, answer with a wrong id).
// Used in-process by the tests and by the tools/fake_tunnel_service program.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace qorv::test {

class FakeTunnelService {
public:
    enum class Action {
        Reply,               // the normal answer, or `result` / `error` in its place
        WrongId,             // the normal answer under another id
        Hang,                // read the request, never answer (until the fake stops)
        CloseBeforeReading,  // accept and close at once (matches any command)
        CloseMidPrefix,      // send two bytes of a length, then close
        CloseAfterPrefix,    // send the length of the normal answer, then close
        CloseMidBody,        // send the length and half of the normal answer, then close
        Announce,            // send `length` as the prefix, then `bytes`, then keep the connection open
        Raw,                 // send `bytes` as they are, then close
        Drip,                // send the normal answer one byte at a time, `delay` apart
    };

    struct Scripted {
        std::string command;  // empty: any command
        Action action = Action::Reply;
        std::optional<nlohmann::json> result;  // Reply: the result to send
        std::optional<nlohmann::json> error;   // Reply: an "error" member to add
        std::uint32_t length = 0;              // Announce
        std::string bytes;                     // Announce, Raw
        std::chrono::milliseconds delay{0};    // before answering; Drip: between bytes
        int times = 1;                         // how many requests this applies to
    };

    struct Connection {
        std::string received;    // the bytes read, the prefix included (the first keptBytes)
        std::size_t bytes = 0;   // how many were read in all
        bool finished = false;   // the fake has closed it
    };

    struct Options {
        std::string socketPath;  // empty: a socket in a fresh private temporary folder
        int backlog = 64;
        bool accepting = true;   // false: listen but never accept (a full backlog)
        // Runs after bind() and before listen(): the peer credentials that clients see are taken
        // at listen(), so a program can drop its privileges here.
        std::function<void(int listenFd)> beforeListen;
        // Called (on the connection's thread) when the fake has closed a connection.
        std::function<void(const Connection &)> onFinished;
        // Records kept: the last keptRecords connections and requests, keptBytes of each
        // connection (a frame of the largest size the client sends fits).
        std::size_t keptRecords = 4096;
        std::size_t keptBytes = 4 + 4 * 1024 * 1024 + 4096;
    };

    FakeTunnelService();
    explicit FakeTunnelService(Options options);
    ~FakeTunnelService();
    FakeTunnelService(const FakeTunnelService &) = delete;
    FakeTunnelService &operator=(const FakeTunnelService &) = delete;

    const std::string &socketPath() const { return path_; }

    // Applies to the next matching requests, in the order given.
    void script(Scripted entry);

    // Records: the kept ones, oldest first; the count is of every connection accepted.
    std::vector<Connection> connections() const;
    std::size_t connectionCount() const;
    // The parsed requests (objects with "args", "command", "id"), in arrival order (the kept ones).
    std::vector<nlohmann::json> requests() const;
    // Waits (bounded) until `n` connections have been closed by the fake.
    bool waitFinished(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    // While held, requests are read and recorded but not answered (concurrency tests).
    void holdReplies(bool hold);

    // Service state.
    std::string state() const;
    void setProfileState(nlohmann::json state);
    nlohmann::json profileState() const;

    // Closes the listener and every open connection (hung ones included) and joins all threads.
    void stop();

private:
    void acceptLoop();
    void workerLoop();
    void serve(int fd, std::size_t index);
    std::optional<Scripted> takeScripted(const std::string &command, bool beforeReading);
    nlohmann::json answer(const nlohmann::json &request);
    nlohmann::json handle(const std::string &command, const nlohmann::json &args);
    void logLine(std::string line);
    void record(std::size_t index, const char *data, std::size_t size);
    Connection *connectionAt(std::size_t index);  // nullptr once its record was dropped
    void finish(std::size_t index, int fd);

    Options options_;
    std::string dir_;
    std::string path_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Only the idle workers wait here, so each accepted connection wakes one of them.
    std::condition_variable work_;
    bool stopping_ = false;
    bool held_ = false;
    // Connections are served by a pool that grows to the number served at once.
    std::vector<std::thread> workers_;
    std::deque<std::pair<int, std::size_t>> pending_;  // accepted descriptor, connection index
    std::size_t idle_ = 0;
    std::set<int> openFds_;
    std::deque<Scripted> script_;
    std::deque<Connection> connections_;
    std::size_t droppedConnections_ = 0;  // records dropped from the front of connections_
    std::size_t finishedCount_ = 0;
    std::deque<nlohmann::json> requests_;

    // What the service would hold.
    std::string state_ = "stopped";
    bool hasSession_ = false;
    std::string sessionId_, configSha256_, profileSha256_;
    std::int64_t connectedAtMs_ = 0;
    std::int64_t upTotal_ = 0, downTotal_ = 0;
    std::int64_t logSequence_ = 0;
    std::deque<std::string> logLines_;
    nlohmann::json profileState_;
};

}  // namespace qorv::test
