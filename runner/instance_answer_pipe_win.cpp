#include "runner/instance_answer_pipe_win.h"

#include <system_error>
#include <thread>
#include <utility>

#include "runner/single_instance.h"

namespace qorv::runner {

bool pipeClientStillThere(HANDLE pipe) {
    DWORD available = 0;
    return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != FALSE;
}

bool writeAnswerAndAwaitRead(HANDLE pipe) {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return false;
    OVERLAPPED overlapped{};
    // The low bit keeps the completion out of any completion port the pipe is bound to: this
    // write is ours alone, whoever else reads the pipe.
    overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) | 1);
    DWORD written = 0;
    const BOOL started = ::WriteFile(pipe, &kShowAcknowledgement, 1, nullptr, &overlapped);
    const bool sent = (started || ::GetLastError() == ERROR_IO_PENDING) &&
                      ::GetOverlappedResult(pipe, &overlapped, &written, TRUE) && written == 1;
    ::CloseHandle(event);
    // A pipe with buffer room took the byte before the client read it: the flush waits for that.
    return sent && ::FlushFileBuffers(pipe);
}

void awaitAnswerOnThread(HANDLE pipe, std::function<void(bool taken)> done) {
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), pipe, ::GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        done(false);
        return;
    }
    try {
        std::thread([own, done]() mutable {
            const bool taken = writeAnswerAndAwaitRead(own);
            ::CloseHandle(own);
            std::exchange(done, nullptr)(taken);
        }).detach();
    } catch (const std::system_error &) {
        ::CloseHandle(own);
        done(false);
    }
}

}  // namespace qorv::runner
