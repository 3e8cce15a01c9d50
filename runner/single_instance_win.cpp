#include "runner/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/single_instance_win.h"

namespace qorv::runner {
namespace {

// The machine-wide lock; its exact name is what other copies look for.
constexpr const wchar_t *kMutexName = L"Global\\vexil.client.instance";

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The user SID of a process's token, or empty.
std::vector<unsigned char> tokenUser(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    OwnedHandle token(raw);
    DWORD needed = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<unsigned char> buffer(needed);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) return {};
    return buffer;
}

}  // namespace

bool pipeServerRunsAs(HANDLE pipe, const std::string &sid) {
    ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &pid)) return false;
    OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    const std::vector<unsigned char> server = tokenUser(process.get());
    if (server.empty()) return false;
    PSID expected = nullptr;
    if (!::ConvertStringSidToSidA(sid.c_str(), &expected)) return false;
    const bool same = ::EqualSid(reinterpret_cast<const TOKEN_USER *>(server.data())->User.Sid, expected) != FALSE;
    ::LocalFree(expected);
    return same;
}

std::string currentUserSid() {
    const std::vector<unsigned char> mine = tokenUser(::GetCurrentProcess());
    if (mine.empty()) return {};
    char *text = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<const TOKEN_USER *>(mine.data())->User.Sid, &text)) return {};
    std::string sid(text);
    ::LocalFree(text);
    return sid;
}

bool pipeServerRunsAsCurrentUser(HANDLE pipe) {
    const std::string sid = currentUserSid();
    return !sid.empty() && pipeServerRunsAs(pipe, sid);
}

SingleInstance::~SingleInstance() {
    if (handle_ != -1 && handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

SingleInstance::Result SingleInstance::acquire() {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD e = ::GetLastError();
    if (!mutex) {
        // Held from another logon: another runner exists, nothing shows across sessions.
        if (e == ERROR_ACCESS_DENIED) return Result::Secondary;
        error_ = "CreateMutexW failed: " + std::to_string(e);
        return Result::Failed;
    }
    if (e == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Result::Secondary;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return Result::Primary;
}

std::intptr_t SingleInstance::takeServerDescriptor() { return -1; }

ShowResult SingleInstance::sendShow(const std::vector<std::string> &arguments, std::string_view name) {
    // The first instance may bring its popup to the front although this process started last.
    ::AllowSetForegroundWindow(ASFW_ANY);
    const std::wstring pipeName = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(kShowConnectLimit.count());
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = ::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        const DWORD e = ::GetLastError();
        const ULONGLONG now = ::GetTickCount64();
        // A pipe this user may not open is another user's runner's.
        if (e == ERROR_ACCESS_DENIED) return ShowResult::ForeignOwner;
        // Busy: wait for a free instance; not there yet: the first is still starting. Either way
        // only until the deadline.
        if ((e != ERROR_PIPE_BUSY && e != ERROR_FILE_NOT_FOUND) || now >= deadline) return ShowResult::Unreachable;
        if (e != ERROR_PIPE_BUSY || !::WaitNamedPipeW(pipeName.c_str(), static_cast<DWORD>(deadline - now))) ::Sleep(10);
    }
    // The pipe name is machine-wide: nothing goes to a server that runs as another user.
    if (!pipeServerRunsAsCurrentUser(pipe)) {
        ::CloseHandle(pipe);
        return ShowResult::ForeignOwner;
    }
    const std::string message = encodeShowMessage(arguments);
    DWORD written = 0;
    const bool sent = ::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
                      written == message.size();
    // Only the first instance's answer says it read the message. A pipe has no timed read of its
    // own: look for the byte until the deadline; a closed pipe ends the wait at once.
    bool answered = false;
    const ULONGLONG answerDeadline = ::GetTickCount64() + static_cast<ULONGLONG>(kShowAnswerLimit.count());
    while (sent) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            char answer = 0;
            DWORD read = 0;
            answered = ::ReadFile(pipe, &answer, 1, &read, nullptr) && read == 1 && answer == kShowAcknowledgement;
            break;
        }
        if (::GetTickCount64() >= answerDeadline) break;
        ::Sleep(10);
    }
    ::CloseHandle(pipe);
    return answered ? ShowResult::Delivered : ShowResult::NoAnswer;
}

bool SingleInstance::peerIsSameUser(std::intptr_t socketDescriptor) {
    ULONG client = 0;
    DWORD mine = 0;
    if (!::GetNamedPipeClientSessionId(reinterpret_cast<HANDLE>(socketDescriptor), &client)) return false;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &mine)) return false;
    return client == mine;
}

}  // namespace qorv::runner
