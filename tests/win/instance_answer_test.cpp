// The first instance's answer on the instance pipe (Wine): whether the second start read it is
// told by the pipe itself, at whatever moment the client reads or closes, never by a time limit.
// The pipes are made as the message server makes them (overlapped, no buffer room, a read of the
// server's own pending on them) and, to check the flush, with buffer room.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "runner/instance_answer_pipe_win.h"
#include "runner/single_instance.h"

using namespace qorv::runner;
using namespace std::chrono_literals;

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

const std::string kMessage("show\0qorv://x\0\xFF", 15);

std::string uniqueName(const char *what) {
    return "qorv.test." + std::to_string(::GetCurrentProcessId()) + "." + what;
}
std::wstring pipePath(const std::string &name) { return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()); }

// The server end of one connection, with an overlapped read of the message.
class ServerPipe {
public:
    ServerPipe(const std::string &name, bool bufferRoom)
        : pipe_(::CreateNamedPipeW(pipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                   bufferRoom ? 4096 : 0, bufferRoom ? 4096 : 0, 3000, nullptr)),
          event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ServerPipe() {
        if (reading_) {
            ::CancelIoEx(pipe_.get(), &read_);
            DWORD n = 0;
            ::GetOverlappedResult(pipe_.get(), &read_, &n, TRUE);
        }
    }
    HANDLE handle() const { return pipe_.get(); }
    bool valid() const { return pipe_.get() != INVALID_HANDLE_VALUE; }

    // Waits for the client and reads its message up to the end mark; then, as the message
    // server's socket does, keeps a read pending.
    std::string accept() {
        OVERLAPPED connect{};
        connect.hEvent = event_.get();
        if (!::ConnectNamedPipe(pipe_.get(), &connect)) {
            const DWORD e = ::GetLastError();
            DWORD n = 0;
            if (e == ERROR_IO_PENDING && !::GetOverlappedResult(pipe_.get(), &connect, &n, TRUE)) return {};
            if (e != ERROR_IO_PENDING && e != ERROR_PIPE_CONNECTED) return {};
        }
        std::string got;
        while (!got.ends_with(std::string("\0\xFF", 2))) {
            char buffer[512];
            DWORD n = 0;
            if (!readSome(buffer, sizeof buffer, &n) || n == 0) break;
            got.append(buffer, n);
        }
        read_ = {};
        read_.hEvent = event_.get();
        reading_ = !::ReadFile(pipe_.get(), pending_, sizeof pending_, nullptr, &read_) && ::GetLastError() == ERROR_IO_PENDING;
        return got;
    }

private:
    bool readSome(char *buffer, DWORD size, DWORD *n) {
        OVERLAPPED o{};
        o.hEvent = event_.get();
        if (::ReadFile(pipe_.get(), buffer, size, nullptr, &o) || ::GetLastError() == ERROR_IO_PENDING)
            return ::GetOverlappedResult(pipe_.get(), &o, n, TRUE) != FALSE;
        return false;
    }

    Handle pipe_;
    Handle event_;
    OVERLAPPED read_{};
    char pending_[64];
    bool reading_ = false;
};

// The client end as a second start opens it.
Handle openClient(const std::string &name) {
    for (int i = 0; i < 300; ++i) {
        HANDLE h = ::CreateFileW(pipePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return Handle(h);
        ::Sleep(10);
    }
    return Handle(INVALID_HANDLE_VALUE);
}

bool writeMessage(HANDLE client) {
    DWORD written = 0;
    return ::WriteFile(client, kMessage.data(), static_cast<DWORD>(kMessage.size()), &written, nullptr) &&
           written == kMessage.size();
}

// The answer is in the client's pipe, unread: a look finds one byte.
bool answerWaits(HANDLE client) {
    for (int i = 0; i < 500; ++i) {
        DWORD available = 0;
        if (!::PeekNamedPipe(client, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 1) return true;
        ::Sleep(10);
    }
    return false;
}

int readAnswer(HANDLE client) {
    char c = 0;
    DWORD n = 0;
    return ::ReadFile(client, &c, 1, &n, nullptr) && n == 1 ? static_cast<unsigned char>(c) : -1;
}

class InstanceAnswer : public ::testing::TestWithParam<bool> {
protected:
    bool bufferRoom() const { return GetParam(); }
};

}  // namespace

TEST_P(InstanceAnswer, ARealSecondStartTakesItsAnswer) {
    const std::string name = uniqueName("real");
    ServerPipe server(name, bufferRoom());
    ASSERT_TRUE(server.valid());
    std::string got;
    bool taken = false;
    std::thread first([&] {
        got = server.accept();
        taken = writeAnswerAndAwaitRead(server.handle());
    });
    EXPECT_EQ(SingleInstance::sendShow({"qorv://x"}, name), ShowResult::Delivered);
    first.join();
    EXPECT_EQ(got, kMessage);
    EXPECT_TRUE(taken);
}

TEST_P(InstanceAnswer, TheAnswerCountsOnlyOnceTheClientReadItAndNotWhenItClosedWithoutReading) {
    struct Case {
        const char *name;
        std::chrono::milliseconds hold;  // the answer waits unread in the client's pipe this long
        bool read;                       // then the client reads it, or closes without reading
    } cases[] = {
        {"gone with the answer unread", 0ms, false},
        {"held the answer unread for a while, then gone", 100ms, false},
        {"read the answer", 0ms, true},
        {"held the answer unread for long, then read it", 1500ms, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = uniqueName("held");
        ServerPipe server(name, bufferRoom());
        ASSERT_TRUE(server.valid());
        // Shared with the waiting thread, which may still be inside set_value() when the
        // future is ready.
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> taken = result->get_future();
        std::atomic<bool> stillThere = false;
        std::thread first([&] {
            if (server.accept() != kMessage) return result->set_value(false);
            stillThere = pipeClientStillThere(server.handle());
            awaitAnswerOnThread(server.handle(), [result](bool t) { result->set_value(t); });
        });
        Handle client = openClient(name);
        ASSERT_NE(client.get(), INVALID_HANDLE_VALUE);
        ASSERT_TRUE(writeMessage(client.get()));
        ASSERT_TRUE(answerWaits(client.get()));
        std::this_thread::sleep_for(c.hold);
        // Unread so far: nothing is decided yet, however long it waited.
        EXPECT_EQ(taken.wait_for(0ms), std::future_status::timeout);
        if (c.read) {
            EXPECT_EQ(readAnswer(client.get()), 0x06);
            // Taken before the client goes; unread, only the close decides.
            EXPECT_EQ(taken.wait_for(10s), std::future_status::ready);
        }
        client.reset();
        ASSERT_EQ(taken.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(taken.get(), c.read);
        first.join();
        EXPECT_TRUE(stillThere);
    }
}

TEST_P(InstanceAnswer, AClientThatWentBeforeTheServerLookedIsSeenGone) {
    const std::string name = uniqueName("gone");
    ServerPipe server(name, bufferRoom());
    ASSERT_TRUE(server.valid());
    std::promise<void> read;
    std::promise<void> closed;
    bool stillThere = true;
    bool taken = true;
    std::thread first([&] {
        server.accept();
        read.set_value();
        closed.get_future().wait();
        stillThere = pipeClientStillThere(server.handle());
        taken = writeAnswerAndAwaitRead(server.handle());
    });
    Handle client = openClient(name);
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(writeMessage(client.get()));
    read.get_future().wait();
    client.reset();
    closed.set_value();
    first.join();
    EXPECT_FALSE(stillThere);
    EXPECT_FALSE(taken);
}

TEST_P(InstanceAnswer, DisconnectingTheServerEndEndsTheWaitAndTheUnreadAnswerWithIt) {
    // The first instance goes (its sockets close, which disconnects their pipes) while a start
    // holds its answer unread.
    const std::string name = uniqueName("quit");
    auto server = std::make_unique<ServerPipe>(name, bufferRoom());
    ASSERT_TRUE(server->valid());
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> taken = result->get_future();
    std::thread first([&] {
        server->accept();
        awaitAnswerOnThread(server->handle(), [result](bool t) { result->set_value(t); });
    });
    Handle client = openClient(name);
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(writeMessage(client.get()));
    ASSERT_TRUE(answerWaits(client.get()));
    first.join();
    ASSERT_TRUE(::DisconnectNamedPipe(server->handle()));
    server.reset();
    ASSERT_EQ(taken.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(taken.get());
    // The start that reads now finds no answer: it exits 1 and says so.
    EXPECT_EQ(readAnswer(client.get()), -1);
}

INSTANTIATE_TEST_SUITE_P(Pipes, InstanceAnswer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WithBufferRoom" : "AsTheMessageServerMakesThem";
                         });
