#include "runner/single_instance.h"

#include <windows.h>

namespace qorv::runner {
namespace {

// The machine-wide lock; its exact name is what other copies look for.
constexpr const wchar_t *kMutexName = L"Global\\vexil.client.instance";
constexpr const wchar_t *kPipeName = L"\\\\.\\pipe\\vexil.client.instance";

}  // namespace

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

bool SingleInstance::sendShow(const std::vector<std::string> &arguments) {
    // The first instance may bring its popup to the front although this process started last.
    ::AllowSetForegroundWindow(ASFW_ANY);
    if (!::WaitNamedPipeW(kPipeName, 1000)) return false;
    HANDLE pipe = ::CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    const std::string message = encodeShowMessage(arguments);
    DWORD written = 0;
    const BOOL ok = ::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    ::FlushFileBuffers(pipe);
    ::CloseHandle(pipe);
    return ok && written == message.size();
}

bool SingleInstance::peerIsSameUser(std::intptr_t socketDescriptor) {
    ULONG client = 0;
    DWORD mine = 0;
    if (!::GetNamedPipeClientSessionId(reinterpret_cast<HANDLE>(socketDescriptor), &client)) return false;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &mine)) return false;
    return client == mine;
}

}  // namespace qorv::runner
