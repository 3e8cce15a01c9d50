/*
 * Runs a Unix-socket server on its own threads: an accept thread queues each new connection, a
 * worker takes it, reads one framed JSON request, picks a scripted or normal answer and closes the
 * descriptor. The normal answers come from a small state machine that keeps the session, profile,
 * traffic and log between connections. Nearly all of this state is guarded by mutex_; work_ wakes
 * idle workers, while changed_ wakes replies that are held or delayed and callers waiting for
 * connections to finish. The destructor calls stop(), which ends blocked reads and joins the
 * threads before the socket file is removed.
 */
#include "fake_tunnel_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/digest.h"

namespace qorv::test {

using nlohmann::json;

namespace {

// Bounds the buffer that serve() allocates from a length the client merely announced.
constexpr std::size_t kMaxRequest = 16 * 1024 * 1024;  // reads more than the client may send
constexpr std::size_t kKeptLogLines = 50;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stream socket may take only part of the data, so this loops until all of it is sent.
// MSG_NOSIGNAL turns a client that has gone away into a false result; without it SIGPIPE would by
// default end the whole test process.
bool sendAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Big-endian by shifts, independent of the host's byte order: 300 gives the bytes 0, 0, 1, 44.
std::string prefixOf(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

json defaultProfileState(const std::string &url) {
    return json{{"savedOnly", false}, {"accepted", false}, {"nativeOwned", false}, {"revoked", false},
                {"owner", ""},        {"url", url},        {"fetchedAtMs", 0},     {"intervalHours", 12}};
}

}  // namespace

FakeTunnelService::FakeTunnelService() : FakeTunnelService(Options{}) {}

// Everything is set up before the accept thread starts, because that thread reads listenFd_ and
// wakeFd_ without a lock.
FakeTunnelService::FakeTunnelService(Options options) : options_(std::move(options)) {
    path_ = options_.socketPath;
    if (path_.empty()) {
        char dir[] = "/tmp/qorv-fake-tunnel-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("fake tunnel service: mkdtemp failed");
        dir_ = dir;
        path_ = dir_ + "/service.sock";
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The limit is strict so that at least one zero byte of the cleared sun_path remains after the
    // copied path.
    if (path_.size() >= sizeof addr.sun_path) throw std::runtime_error("fake tunnel service: path too long");
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    ::unlink(path_.c_str());
    // The destructor does not run when a constructor throws, so the descriptor, socket file and
    // folder are cleaned up here.
    try {
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error(std::string("fake tunnel service: bind failed: ") + std::strerror(errno));
        if (options_.beforeListen) options_.beforeListen(listenFd_);
        if (::listen(listenFd_, options_.backlog) != 0) throw std::runtime_error("fake tunnel service: listen failed");
        if (::pipe2(wakeFd_, O_CLOEXEC) != 0) throw std::runtime_error("fake tunnel service: pipe failed");
    } catch (...) {
        if (listenFd_ >= 0) ::close(listenFd_);
        ::unlink(path_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
        throw;
    }
    // With accepting off, clients can still connect until the backlog is full, but nobody serves
    // them.
    if (options_.accepting) acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeTunnelService::~FakeTunnelService() {
    stop();
    ::unlink(path_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
}

// A second call returns at once, so the destructor may follow an explicit stop(). Must not be
// called from onFinished: that runs on a worker thread, which stop() joins.
void FakeTunnelService::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        // Wakes every connection thread blocked in a read (hung and announcing ones included).
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    work_.notify_all();
    // The accept thread sleeps in poll(), which a condition variable cannot interrupt; one byte in
    // the pipe makes it return.
    if (wakeFd_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_[1], &c, 1);
    }
    // The accept thread goes first, since it is the one that adds to workers_; after this join the
    // vector can be walked without the lock. It is not joinable when accepting was off.
    if (acceptThread_.joinable()) acceptThread_.join();
    for (auto &w : workers_) w.join();
    workers_.clear();
    // Closed only after the join, so the accept loop never polls a descriptor number that has been
    // closed and perhaps reused.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    for (int &fd : wakeFd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// Sleeps until a client connects or stop() writes to the pipe. The pipe is checked first, so a
// stop wins over a waiting client.
void FakeTunnelService::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            // stop() has already shut down the descriptors it found in openFds_, and this one was
            // not among them. Queued now, it could block a worker in recv() and stop() would wait
            // for it.
            if (stopping_) {
                ::close(fd);
                return;
            }
            openFds_.insert(fd);
            // The index is a running number, not a position in the deque, so it stays valid when
            // old records are dropped: with 10 dropped and 4096 kept, the new connection gets
            // 4106.
            pending_.emplace_back(fd, droppedConnections_ + connections_.size());
            connections_.push_back({});
            if (connections_.size() > options_.keptRecords) {
                connections_.pop_front();
                ++droppedConnections_;
            }
            // Every waiting connection gets a thread of its own: a hung one never delays another.
            if (pending_.size() > idle_) workers_.emplace_back([this] { workerLoop(); });
        }
        work_.notify_one();
    }
}

// The lock is held except while a connection is served. idle_ counts workers in the wait,
// including those notified but not yet awake, which is why acceptLoop() compares it with the whole
// queue: two quick connections and one idle worker start a second thread.
void FakeTunnelService::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        --idle_;
        // An empty queue here means stopping. Connections still queued at a stop are served first;
        // their sockets are already shut down, so reads end at once and finish() closes them.
        if (pending_.empty()) return;
        const auto [fd, index] = pending_.front();
        pending_.pop_front();
        lock.unlock();
        serve(fd, index);
        lock.lock();
    }
}

// Call with mutex_ held, and use the pointer only while holding it, as the accept thread may drop
// the record. With 10 dropped, index 12 is element 2 and index 9 gives nullptr.
FakeTunnelService::Connection *FakeTunnelService::connectionAt(std::size_t index) {
    if (index < droppedConnections_) return nullptr;
    return &connections_[index - droppedConnections_];
}

void FakeTunnelService::record(std::size_t index, const char *data, std::size_t size) {
    std::lock_guard lock(mutex_);
    Connection *c = connectionAt(index);
    if (!c) return;
    // The total keeps growing after the stored copy is full. With keptBytes 10 and 8 bytes stored,
    // a read of 5 adds 5 to bytes but only 2 to received.
    c->bytes += size;
    if (c->received.size() < options_.keptBytes)
        c->received.append(data, std::min(size, options_.keptBytes - c->received.size()));
}

// Ends every served connection, exactly once per descriptor.
void FakeTunnelService::finish(std::size_t index, int fd) {
    Connection copy;
    {
        std::lock_guard lock(mutex_);
        // Erased and closed under one lock, so stop() cannot shut down a number the system has
        // already given to another descriptor.
        openFds_.erase(fd);
        ::close(fd);
        ++finishedCount_;
        if (Connection *c = connectionAt(index)) {
            c->finished = true;
            // The callback gets a copy and runs without the lock, so it may call the accessors. If
            // the record was already dropped, it gets an empty Connection.
            if (options_.onFinished) copy = *c;
        }
    }
    // Waiters are woken before the callback runs, so waitFinished() can return while onFinished is
    // still to come.
    changed_.notify_all();
    if (options_.onFinished) options_.onFinished(copy);
}

// Takes the first entry that fits and uses up one of its times. serve() asks twice: before
// reading, when only CloseBeforeReading entries count, and after, when only the others do. Entries
// of the other phase are passed over and keep their place.
std::optional<FakeTunnelService::Scripted> FakeTunnelService::takeScripted(const std::string &command,
                                                                          bool beforeReading) {
    std::lock_guard lock(mutex_);
    for (auto it = script_.begin(); it != script_.end(); ++it) {
        const bool early = it->action == Action::CloseBeforeReading;
        if (beforeReading != early) continue;
        if (!beforeReading && !it->command.empty() && it->command != command) continue;
        Scripted entry = *it;
        // With times 2 the entry survives the first match and is erased on the second. A times of
        // 0 or less still applies once.
        if (--it->times <= 0) script_.erase(it);
        return entry;
    }
    return std::nullopt;
}

// Runs on a worker without holding mutex_ during socket calls, so a slow client does not stall the
// other connections.
void FakeTunnelService::serve(int fd, std::size_t index) {
    // Reads exactly `size` bytes, recording them; false at the end of the stream.
    auto readExact = [&](char *data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::recv(fd, data, size, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            record(index, data, static_cast<std::size_t>(n));
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    // Keeps the connection open until the client closes it or the fake stops.
    auto holdOpen = [&] {
        char sink[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            record(index, sink, static_cast<std::size_t>(n));
        }
    };

    if (takeScripted({}, true)) return finish(index, fd);

    unsigned char head[4];
    if (!readExact(reinterpret_cast<char *>(head), 4)) return finish(index, fd);
    // The bytes 0, 0, 1, 44 give 300. The casts come before the shifts so that a high first byte
    // does not shift into the sign bit of an int.
    const std::size_t length = (std::size_t(head[0]) << 24) | (std::size_t(head[1]) << 16) |
                               (std::size_t(head[2]) << 8) | std::size_t(head[3]);
    // Closed without a reply. The four prefix bytes are in the connection's record, but nothing is
    // added to requests().
    if (length == 0 || length > kMaxRequest) return finish(index, fd);
    std::string body(length, '\0');
    if (!readExact(body.data(), length)) return finish(index, fd);

    // Parsing without exceptions: bad JSON gives a discarded value, which is recorded as null
    // below and later answered as malformed.
    json request = json::parse(body, nullptr, false);
    std::string command;
    json id = 0;
    if (request.is_object()) {
        if (request.contains("command") && request["command"].is_string()) command = request["command"];
        if (request.contains("id")) id = request["id"];
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.is_discarded() ? json() : request);
        if (requests_.size() > options_.keptRecords) requests_.pop_front();
    }

    {
        // The request is already recorded, so a test can see it in requests() while its reply is
        // held.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !held_ || stopping_; });
    }
    // Taken after the hold, so an entry scripted while replies are held still applies to them.
    const Scripted entry = takeScripted(command, false).value_or(Scripted{});
    if (entry.delay.count() > 0 && entry.action != Action::Drip) {
        std::unique_lock lock(mutex_);
        // Waits on changed_ rather than sleeping, so that stop() cuts the delay short.
        changed_.wait_for(lock, entry.delay, [this] { return stopping_; });
    }

    json reply;
    // A scripted result or error skips answer(), so the service state stays as it was. Other
    // actions do run the command: a "start" scripted to Hang can still move the state to
    // "connecting".
    if (entry.action == Action::Reply && (entry.result || entry.error)) {
        reply = json{{"id", id}};
        if (entry.result) reply["result"] = *entry.result;
        if (entry.error) reply["error"] = *entry.error;
    } else if (!request.is_object() || !id.is_number_integer() || command.empty()) {
        reply = json{{"id", id}, {"error", "malformed request"}};
    } else {
        reply = answer(request);
    }
    // Request id 7 is answered as 1007.
    if (entry.action == Action::WrongId) reply["id"] = id.is_number_integer() ? id.get<std::int64_t>() + 1000 : 1000;
    const std::string text = reply.dump();
    const std::string frame = prefixOf(static_cast<std::uint32_t>(text.size())) + text;

    switch (entry.action) {
    case Action::Reply:
    case Action::WrongId: sendAll(fd, frame.data(), frame.size()); break;
    case Action::Hang: holdOpen(); break;
    case Action::CloseBeforeReading: break;
    case Action::CloseMidPrefix: sendAll(fd, frame.data(), 2); break;
    case Action::CloseAfterPrefix: sendAll(fd, frame.data(), 4); break;
    // For a text of 31 bytes this sends the prefix and 15 more, 19 in all.
    case Action::CloseMidBody: sendAll(fd, frame.data(), 4 + text.size() / 2); break;
    case Action::Announce: {
        const std::string out = prefixOf(entry.length) + entry.bytes;
        sendAll(fd, out.data(), out.size());
        holdOpen();
        break;
    }
    case Action::Raw: sendAll(fd, entry.bytes.data(), entry.bytes.size()); break;
    case Action::Drip:
        for (char c : frame) {
            if (!sendAll(fd, &c, 1)) break;
            // The lock lives only for this wait and is released before the next byte is sent. The
            // break leaves the byte loop, not the switch.
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, entry.delay, [this] { return stopping_; })) break;
        }
        break;
    }
    finish(index, fd);
}

// One lock covers the whole command, so concurrent requests see each state change complete.
json FakeTunnelService::answer(const json &request) {
    const std::string command = request["command"];
    const json args = request.contains("args") ? request["args"] : json();
    std::lock_guard lock(mutex_);
    json out = handle(command, args);
    json reply{{"id", request["id"]}};
    if (out.is_object() && out.contains("__error"))
        reply["error"] = out["__error"];
    else
        reply["result"] = out;
    return reply;
}

// Call with mutex_ held. The sequence counts lines ever logged, not lines kept: after 60 lines it
// is 60 and the deque holds the last 50.
void FakeTunnelService::logLine(std::string line) {
    ++logSequence_;
    logLines_.push_back(std::move(line));
    while (logLines_.size() > kKeptLogLines) logLines_.pop_front();
}

// Runs with mutex_ held. An object {"__error": text} stands for a refusal.
json FakeTunnelService::handle(const std::string &command, const json &args) {
    auto refuse = [](const char *why) { return json{{"__error", why}}; };
    // A missing argument and one that is not a string both read as empty.
    auto text = [&](const char *key) -> std::string {
        if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key];
        return {};
    };

    if (command == "start") {
        if (!args.is_object()) return refuse("invalid arguments");
        // The digest rule end to end: the configuration that runs is the one that was checked.
        if (text("configSha256") != sha256Hex(std::string_view(text("config"))))
            return refuse("config digest mismatch");
        // A start replaces a running session without a "stopped" log line, and resets the
        // connection time and totals.
        hasSession_ = true;
        sessionId_ = text("sessionId");
        configSha256_ = text("configSha256");
        profileSha256_ = text("profileSha256");
        state_ = "connecting";
        connectedAtMs_ = 0;
        upTotal_ = downTotal_ = 0;
        logLine("session " + sessionId_ + ": starting");
        return nullptr;
    }
    if (command == "stop") {
        if (hasSession_) logLine("session " + sessionId_ + ": stopped");
        hasSession_ = false;
        state_ = "stopped";
        return nullptr;
    }
    if (command == "forget") {
        if (hasSession_) logLine("session " + sessionId_ + ": stopped");
        hasSession_ = false;
        state_ = "stopped";
        profileState_ = nullptr;
        logLine("profile forgotten");
        return nullptr;
    }
    if (command == "urlTest") {
        logLine("url test requested");
        return nullptr;
    }
    if (command == "status") {
        // Built before the state changes, so the first status after a start says "connecting" and
        // the second "connected". Without a status request the tunnel never comes up.
        json out{{"state", state_}};
        // A started tunnel reports "connecting" once, then it is up.
        if (state_ == "connecting") {
            state_ = "connected";
            connectedAtMs_ = nowMs();
            logLine("session " + sessionId_ + ": connected");
        }
        return out;
    }
    if (command == "runningSession") {
        if (!hasSession_) return json::object();
        json out{{"state", state_},
                 {"sessionId", sessionId_},
                 {"configSha256", configSha256_},
                 {"profileSha256", profileSha256_}};
        // Left out until a status request has brought the session up.
        if (connectedAtMs_ > 0) out["connectedAtMs"] = connectedAtMs_;
        return out;
    }
    if (command == "refreshProfileState" || command == "refreshProfileNow") {
        const std::string url = text("url");
        const bool saved = profileState_.is_object() && profileState_.value("url", std::string()) == url;
        // The default is returned but not stored, so asking about an unknown url leaves the saved
        // profile alone.
        if (!saved) return defaultProfileState(url);
        if (command == "refreshProfileNow") profileState_["fetchedAtMs"] = nowMs();
        return profileState_;
    }
    if (command == "configureProfileRefresh") {
        // Without a refresh object the saved url is kept and nativeOwned becomes false.
        const json refresh = args.is_object() && args.contains("refresh") ? args["refresh"] : json();
        std::string url = refresh.is_object() ? refresh.value("url", std::string()) : std::string();
        if (!profileState_.is_object()) profileState_ = defaultProfileState(url);
        if (!url.empty()) profileState_["url"] = url;
        profileState_["nativeOwned"] = refresh.is_object();
        profileState_["configSha256"] = text("configSha256");
        profileState_["profileSha256"] = text("profileSha256");
        return profileState_;
    }
    if (command == "trafficStats") {
        if (state_ != "connected")
            return json{{"traffic", false}, {"up", 0}, {"down", 0}, {"upTotal", 0}, {"downTotal", 0},
                        {"paths", json::array()}};
        // The figures vary but are repeatable. After one start and one status on a new fake the
        // sequence is 2, so up is 12200 and down 96000; on the next request upTotal_ is 12200,
        // whose remainder by 13 is 6, so down is 102000.
        const std::int64_t up = 12000 + (logSequence_ % 7) * 100, down = 96000 + (upTotal_ % 13) * 1000;
        upTotal_ += up;
        downTotal_ += down;
        const std::string tag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA de-1";  // flag of Germany, then a name
        return json{{"networkEpoch", 1},
                    {"traffic", true},
                    {"up", up},
                    {"down", down},
                    {"upTotal", upTotal_},
                    {"downTotal", downTotal_},
                    {"selected", tag},
                    {"paths", json::array({json{{"tag", tag}, {"type", "vless"}, {"delay", 42}, {"checkedAt", nowMs()}}})},
                    {"startedAt", connectedAtMs_},
                    {"sessionId", sessionId_},
                    {"configSha256", configSha256_},
                    {"profileSha256", profileSha256_}};
    }
    if (command == "logs") {
        return json{{"sequence", logSequence_}, {"lines", json(logLines_)}};
    }
    return refuse("unknown command");
}

void FakeTunnelService::holdReplies(bool hold) {
    {
        // Changed under the lock, so a worker between checking held_ and going to sleep cannot
        // miss the wake-up.
        std::lock_guard lock(mutex_);
        held_ = hold;
    }
    changed_.notify_all();
}

void FakeTunnelService::script(Scripted entry) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(entry));
}

std::vector<FakeTunnelService::Connection> FakeTunnelService::connections() const {
    std::lock_guard lock(mutex_);
    return {connections_.begin(), connections_.end()};
}

std::size_t FakeTunnelService::connectionCount() const {
    std::lock_guard lock(mutex_);
    return droppedConnections_ + connections_.size();
}

std::vector<json> FakeTunnelService::requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

// Counts from construction, not from the previous call: after three finished connections, waiting
// for the next one means passing 4. Returns false when the limit passes first.
bool FakeTunnelService::waitFinished(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finishedCount_ >= n; });
}

std::string FakeTunnelService::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// A value that is not an object counts as no saved profile for the refresh commands.
void FakeTunnelService::setProfileState(json state) {
    std::lock_guard lock(mutex_);
    profileState_ = std::move(state);
}

json FakeTunnelService::profileState() const {
    std::lock_guard lock(mutex_);
    return profileState_;
}

}  // namespace qorv::test
