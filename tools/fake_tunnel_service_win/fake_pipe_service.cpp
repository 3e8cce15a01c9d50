/*
 * Accepts clients on a named pipe and answers one framed JSON request per connection, or
 * misbehaves as the script tells it. The constructor creates the first pipe instance and starts
 * the accept thread, which hands each connected instance to a worker running serve() and prepares
 * the next. A worker asks take() for a scripted entry, reads the request, and lets handle() build
 * the normal answer from state that the connections share under mutex_. One stop event ends pipe
 * transfers, delays and hangs; stop() sets it, then joins the accept thread before the workers.
 */
#include "fake_pipe_service.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace qorv::test {

using plugin::JsonValue;

namespace {

constexpr std::uint32_t kMaxFrame = 4 * 1024 * 1024;

// One overlapped transfer, ended early when `stop` is set; the byte count, 0 on failure.
DWORD transfer(HANDLE pipe, HANDLE stop, bool write, void *data, DWORD size) {
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent) return 0;
    const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &ov) : ::ReadFile(pipe, data, size, nullptr, &ov);
    DWORD done = 0;
    // A transfer that completes at once also sets the event, so it takes the same path below as a
    // pending one.
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        ::CloseHandle(ov.hEvent);
        return 0;
    }
    const HANDLE events[2] = {ov.hEvent, stop};
    // If both events are set the lower index wins, so a finished transfer still counts during a
    // stop. Otherwise the transfer is cancelled and then waited for with TRUE, because the system
    // may use ov and the buffer until the cancellation has completed.
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &ov);
        ::GetOverlappedResult(pipe, &ov, &done, TRUE);
        ::CloseHandle(ov.hEvent);
        return 0;
    }
    const BOOL ok = ::GetOverlappedResult(pipe, &ov, &done, FALSE);
    ::CloseHandle(ov.hEvent);
    return ok ? done : 0;
}

// Puts the body length in front as four bytes, highest first: a body of 300 bytes gets 00 00 01
// 2C.
std::string frame(const std::string &body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           body;
}

// These two act before any command is known, so take() looks for them in a separate pass.
bool isBeforeReading(FakePipeService::Action a) {
    return a == FakePipeService::Action::NeverRead || a == FakePipeService::Action::CloseBeforeReading;
}

// The process id keeps parallel test processes apart, the counter several fakes within one
// process.
std::string freshPipeName() {
    static std::atomic<int> counter{0};
    return "\\\\.\\pipe\\qorv-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

std::wstring widen(const std::string &utf8) {
    // MultiByteToWideChar treats a zero length as an error, so empty input is answered here.
    // Below, the length is passed explicitly, so n counts no terminator.
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

FakePipeService::FakePipeService() : FakePipeService(Options{}) {}

FakePipeService::FakePipeService(Options options) : options_(std::move(options)) {
    name_ = options_.pipeName.empty() ? freshPipeName() : options_.pipeName;
    wideName_ = widen(name_);
    // Manual reset: once set it stays set, so one SetEvent releases every waiting thread and those
    // that start to wait later.
    stopEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto instance = [this](DWORD extra) {
        return ::CreateNamedPipeW(wideName_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | extra,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                  options_.instances < 0 ? PIPE_UNLIMITED_INSTANCES
                                                         : static_cast<DWORD>(options_.instances),
                                  options_.bufferBytes, options_.bufferBytes, 0, nullptr);
    };
    // The first instance exists before the constructor returns, so a client may call at once.
    HANDLE first = instance(FILE_FLAG_FIRST_PIPE_INSTANCE);
    // The first-instance flag makes creation fail when the name is already being served. The
    // destructor does not run after a throwing constructor, so the event is closed here.
    if (first == INVALID_HANDLE_VALUE) {
        ::CloseHandle(stopEvent_);
        throw std::runtime_error("fake pipe service: cannot create the pipe");
    }
    acceptThread_ = std::thread([this, first, instance] {
        HANDLE pipe = first;
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            // A client that has already closed again still counts: it connected, and what it
            // wrote (nothing, for a refused peer) is what the tests look at.
            auto connectedOr = [](DWORD error) { return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; };
            bool connected = ::ConnectNamedPipe(pipe, &ov) != FALSE;
            // Read at once, before another call can replace it. ERROR_PIPE_CONNECTED means that
            // the client arrived between the pipe's creation and this call.
            const DWORD error = ::GetLastError();
            if (!connected && connectedOr(error)) connected = true;
            if (!connected && error == ERROR_IO_PENDING) {
                // Nobody has connected yet, so this thread still owns the pipe and must close it
                // on a stop.
                const HANDLE events[2] = {ov.hEvent, stopEvent_};
                DWORD ignored = 0;
                if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
                    connected = ::GetOverlappedResult(pipe, &ov, &ignored, FALSE) != FALSE || connectedOr(::GetLastError());
                } else {
                    ::CancelIoEx(pipe, &ov);
                    ::GetOverlappedResult(pipe, &ov, &ignored, TRUE);
                    ::CloseHandle(ov.hEvent);
                    ::CloseHandle(pipe);
                    return;
                }
            }
            ::CloseHandle(ov.hEvent);
            // The next instance before this one is served: once the worker has answered and
            // closed it, a pipe without an instance would have no name, and the client's next
            // call would find none ("unavailable"). With a limit on instances this fails while
            // all are in use: the pipe is busy until a connection is closed.
            HANDLE next = instance(0);
            if (connected) {
                std::lock_guard lock(mutex_);
                // The worker gets an index, not a reference, because connections_ may reallocate
                // when later clients arrive. It also takes over the pipe handle and closes it.
                const std::size_t index = connections_.size();
                connections_.emplace_back();
                workers_.emplace_back([this, pipe, index] { serve(pipe, index); });
            } else {
                ::CloseHandle(pipe);
            }
            // With a limit of one instance this retries every 5 ms until the worker closes its
            // pipe. A stop can return directly: the previous pipe was handed over or closed, and
            // next holds no handle.
            while (next == INVALID_HANDLE_VALUE) {
                if (waitStop(std::chrono::milliseconds(5))) return;
                next = instance(0);
            }
            pipe = next;
        }
    });
}

FakePipeService::~FakePipeService() { stop(); }

void FakePipeService::stop() {
    // A null event marks a completed stop, so the destructor may follow an explicit stop().
    if (!stopEvent_) return;
    ::SetEvent(stopEvent_);
    // Only the accept thread adds workers, so after this join the list is final.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // The workers are joined without the lock, because they need mutex_ to finish. onFinished
        // must not call stop(): it runs on a worker, which would then join itself.
        workers.swap(workers_);
    }
    for (auto &w : workers) w.join();
    ::CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
}

bool FakePipeService::waitStop(std::chrono::milliseconds limit) const {
    // milliseconds(INFINITE) comes through this cast unchanged, which is how serve() waits until
    // the stop.
    return ::WaitForSingleObject(stopEvent_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

void FakePipeService::script(Scripted entry) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(entry));
}

// Removes and returns the first entry that fits; the others keep their place. With a Hang for
// "status" followed by a Reply for any command, a "start" request takes the Reply and the Hang
// stays for the next "status".
std::optional<FakePipeService::Scripted> FakePipeService::take(const std::string &command, bool beforeReading) {
    std::lock_guard lock(mutex_);
    for (auto it = script_.begin(); it != script_.end(); ++it) {
        if (isBeforeReading(it->action) != beforeReading) continue;
        if (!beforeReading && !it->command.empty() && it->command != command) continue;
        Scripted s = std::move(*it);
        script_.erase(it);
        return s;
    }
    return std::nullopt;
}

std::vector<FakePipeService::Connection> FakePipeService::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<JsonValue> FakePipeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakePipeService::waitFinished(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts all connections since the fake was created, not since this call: to wait for one more
    // after waitFinished(1), pass 2. Returns false if the limit runs out first.
    return changed_.wait_for(lock, limit, [&] {
        std::size_t finished = 0;
        for (const auto &c : connections_) finished += c.finished ? 1 : 0;
        return finished >= n;
    });
}

void FakePipeService::serve(void *raw, std::size_t index) {
    const HANDLE pipe = raw;
    const HANDLE stopEvent = stopEvent_;
    auto finish = [&] {
        // Closing (not disconnecting) the server end: bytes already written stay readable.
        ::CloseHandle(pipe);
        // Copied under the lock so that the callback runs without it and may itself call
        // connections() or requests().
        Connection closed;
        {
            std::lock_guard lock(mutex_);
            connections_[index].finished = true;
            closed = connections_[index];
            changed_.notify_all();
        }
        if (options_.onFinished) options_.onFinished(closed);
    };
    // A read returns whatever has arrived, hence the loop. Each piece is recorded at once, so a
    // client that stops in mid-frame leaves its partial bytes in received.
    auto read = [&](char *data, std::size_t size) {
        while (size > 0) {
            const DWORD n = transfer(pipe, stopEvent, false, data, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)));
            if (n == 0) return false;
            {
                std::lock_guard lock(mutex_);
                connections_[index].received.append(data, n);
            }
            data += n;
            size -= n;
        }
        return true;
    };
    auto write = [&](std::string bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const DWORD n = transfer(pipe, stopEvent, true, bytes.data() + at,
                                     static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20)));
            if (n == 0) return false;
            at += n;
        }
        return true;
    };

    // Decided before the first read, so received stays empty for these connections.
    if (auto early = take("", true)) {
        if (early->action == Action::NeverRead) waitStop(std::chrono::milliseconds(INFINITE));
        finish();
        return;
    }
    // Unsigned, so that bytes from 0x80 up are not sign-extended in the shifts below.
    unsigned char head[4];
    if (!read(reinterpret_cast<char *>(head), 4)) return finish();
    const std::uint32_t n = (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16) |
                            (std::uint32_t(head[2]) << 8) | std::uint32_t(head[3]);
    // Closed without a reply and before the body is allocated. A prefix of 00 40 00 00 (4 MiB) is
    // still accepted, 00 40 00 01 is not.
    if (n == 0 || n > kMaxFrame) return finish();
    std::string body(n, '\0');
    if (!read(body.data(), n)) return finish();
    JsonValue request;
    try {
        request = plugin::parseJson(body);
    } catch (const std::exception &) {
        return finish();
    }
    {
        std::lock_guard lock(mutex_);
        // Stored before any answer goes out, so a client that has its reply will find its request
        // in requests().
        requests_.push_back(request);
    }
    const std::string *command = request["command"].asText();
    const std::int64_t *id = request["id"].asInt();
    // Without a matching entry the default applies: a Reply with no delay. A missing command
    // counts as empty and matches only entries for any command.
    Scripted s = take(command ? *command : std::string(), false).value_or(Scripted{});
    if (s.delay.count() > 0 && s.action != Action::Drip && waitStop(s.delay)) return finish();

    JsonValue reply = JsonValue::object();
    // A scripted result or error bypasses handle(), so the state does not move. Otherwise handle()
    // runs whatever the action: a valid "start" that hangs or is cut off still sets state_ to
    // "connecting".
    if (s.result || s.error) {
        if (s.result) reply.set("result", *s.result);
        if (s.error) reply.set("error", *s.error);
    } else {
        reply = handle(command ? *command : std::string(), request["args"]);
    }
    // A request with id 7 gets 1007 under WrongId; a missing id counts as 0.
    reply.set("id", JsonValue((id ? *id : 0) + (s.action == Action::WrongId ? 1000 : 0)));
    const std::string answer = frame(plugin::writeJson(reply));

    switch (s.action) {
    case Action::Reply:
    case Action::WrongId: write(answer); break;
    case Action::Hang: waitStop(std::chrono::milliseconds(INFINITE)); break;
    case Action::CloseAfterPrefix: write(answer.substr(0, 4)); break;
    // For a 50-byte body this sends 4 + 25 bytes, while the prefix still promises 50.
    case Action::CloseMidBody: write(answer.substr(0, 4 + (answer.size() - 4) / 2)); break;
    case Action::Announce:
        // The prefix is independent of what follows: length 1000 with 10 bytes leaves the client
        // waiting for 990 more.
        if (write(std::string{static_cast<char>(s.length >> 24), static_cast<char>(s.length >> 16),
                              static_cast<char>(s.length >> 8), static_cast<char>(s.length)} +
                  s.bytes))
            waitStop(std::chrono::milliseconds(INFINITE));
        break;
    case Action::Raw: write(s.bytes); break;
    case Action::Drip:
        for (char c : answer) {
            // Ends early when the client has gone or the fake stops.
            if (!write(std::string(1, c)) || waitStop(s.delay)) break;
        }
        break;
    case Action::NeverRead:
    case Action::CloseBeforeReading: break;
    }
    finish();
}

// Plausible answers: enough state for a start, a few status polls and a stop.
JsonValue FakePipeService::handle(const std::string &command, const JsonValue &args) {
    std::lock_guard lock(mutex_);
    auto result = [](JsonValue value) { return JsonValue::object({{"result", std::move(value)}}); };
    if (command == "start") {
        const std::string *config = args["config"].asText();
        const std::string *digest = args["configSha256"].asText();
        // The digest is checked for its length only. A refused start leaves the state as it was.
        if (!config || config->empty() || !digest || digest->size() != 64)
            return JsonValue::object({{"error", "invalid start arguments"}});
        state_ = "connecting";
        configSha256_ = *digest;
        sessionId_ = args["sessionId"].asText() ? *args["sessionId"].asText() : std::string();
        ++logSequence_;
        return result(nullptr);
    }
    if (command == "stop" || command == "forget") {
        // Accepted even when nothing runs. downTotal_ is not reset, so traffic totals carry on
        // into the next session.
        state_ = "stopped";
        connectedAtMs_ = 0;
        ++logSequence_;
        return result(nullptr);
    }
    if (command == "urlTest") return result(nullptr);
    if (command == "status") {
        // Built before the state moves on: the first poll after a start says "connecting", the
        // next one "connected".
        JsonValue status = JsonValue::object({{"state", state_}});
        if (state_ == "connecting") {
            state_ = "connected";
            connectedAtMs_ = 1700000000000;
        }
        return result(std::move(status));
    }
    if (command == "runningSession") {
        if (state_ == "stopped") return result(JsonValue::object());
        return result(JsonValue::object({{"state", state_},
                                         {"sessionId", sessionId_},
                                         {"configSha256", configSha256_},
                                         {"connectedAtMs", connectedAtMs_}}));
    }
    if (command == "trafficStats") {
        // Grows with each poll, not with time: the first two connected polls give 4096 down and
        // 1024 up, then 8192 and 2048.
        downTotal_ += state_ == "connected" ? 4096 : 0;
        return result(JsonValue::object({{"traffic", state_ == "connected"}, {"downTotal", downTotal_}, {"upTotal", downTotal_ / 4}}));
    }
    if (command == "logs") {
        JsonValue::Array lines;
        for (std::int64_t i = 1; i <= logSequence_; ++i) lines.emplace_back("line " + std::to_string(i));
        return result(JsonValue::object({{"sequence", logSequence_}, {"lines", JsonValue(std::move(lines))}}));
    }
    if (command == "refreshProfileState" || command == "refreshProfileNow" || command == "configureProfileRefresh")
        return result(JsonValue::object({{"savedOnly", false}, {"accepted", false}, {"nativeOwned", false}, {"revoked", false}}));
    return JsonValue::object({{"error", "unknown command"}});
}

}  // namespace qorv::test
