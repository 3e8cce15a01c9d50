// The tunnel service's named pipe on Windows. Win32 only, no Qt.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "core_plugin/service_connection.h"
#include "core_plugin/plugin_error.h"

namespace qorv::plugin {

namespace {

using Clock = std::chrono::steady_clock;

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() {
        if (h_) ::CloseHandle(h_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_;
};

std::wstring widen(const std::string &utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

DWORD millisecondsLeft(ServiceDeadline deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// The server's process must run as LocalSystem (S-1-5-18), or as the account a test names;
// checked before a byte is written.
void checkServer(HANDLE pipe, const std::string &expectedSid) {
    ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &pid)) fail("untrusted service");
    Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) fail("untrusted service");
    Handle token;
    if (!::OpenProcessToken(process.get(), TOKEN_QUERY, token.out())) fail("untrusted service");
    DWORD needed = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) fail("untrusted service");
    std::vector<unsigned char> buffer(needed);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) fail("untrusted service");
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());

    PSID expected = nullptr;
    bool same = false;
    if (expectedSid.empty()) {
        SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
        if (!::AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &expected))
            fail("SID unavailable");
        same = ::EqualSid(user->User.Sid, expected) != FALSE;
        ::FreeSid(expected);
    } else {
        if (!::ConvertStringSidToSidA(expectedSid.c_str(), &expected)) fail("SID unavailable");
        same = ::EqualSid(user->User.Sid, expected) != FALSE;
        ::LocalFree(expected);
    }
    if (!same) fail("service must run as LocalSystem");
}

// Runs one overlapped read or write to its end, bounded by the deadline; the byte count, 0 on
// failure or time-out.
template <typename Start>
DWORD overlapped(HANDLE pipe, HANDLE event, ServiceDeadline deadline, Start start) {
    OVERLAPPED ov{};
    ov.hEvent = event;
    ::ResetEvent(event);
    DWORD done = 0;
    if (!start(&ov)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return 0;
    }
    if (::WaitForSingleObject(event, millisecondsLeft(deadline)) != WAIT_OBJECT_0) {
        // The operation must be over before `ov` goes out of scope.
        ::CancelIoEx(pipe, &ov);
        ::GetOverlappedResult(pipe, &ov, &done, TRUE);
        return 0;
    }
    // A message-mode server may hand a message in pieces: ERROR_MORE_DATA still carries bytes.
    if (!::GetOverlappedResult(pipe, &ov, &done, FALSE) && ::GetLastError() != ERROR_MORE_DATA) return 0;
    return done;
}

}  // namespace

ServiceConnection::ServiceConnection(const ServiceTarget &target, ServiceDeadline deadline) : deadline_(deadline) {
    const std::wstring name = widen(target.endpoint);
    if (name.empty()) throw ServiceUnavailable();
    // The wait ends when an instance is free, but another caller may open it first (the plug-in
    // calls from many workers at once): a busy open waits again, within the same connect limit.
    const ServiceDeadline connectUntil = std::min(deadline, Clock::now() + target.connectLimit);
    HANDLE opened = INVALID_HANDLE_VALUE;
    for (;;) {
        // A zero wait would mean the server's default time-out, not "no time left".
        const DWORD wait = millisecondsLeft(connectUntil);
        if (wait == 0 || !::WaitNamedPipeW(name.c_str(), wait)) throw ServiceUnavailable();
        // Identification only: the service may learn who calls but cannot act as the caller.
        opened = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED, nullptr);
        if (opened != INVALID_HANDLE_VALUE) break;
        if (::GetLastError() != ERROR_PIPE_BUSY) throw ServiceUnavailable();
    }
    Handle pipe(opened);
    checkServer(pipe.get(), target.expectedSid);
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) fail("IPC write");
    handle_ = reinterpret_cast<std::intptr_t>(pipe.release());
    event_ = reinterpret_cast<std::intptr_t>(event.release());
}

ServiceConnection::~ServiceConnection() {
    if (event_) ::CloseHandle(reinterpret_cast<HANDLE>(event_));
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ServiceConnection::writeAll(const char *data, std::size_t size) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(handle_);
    const HANDLE event = reinterpret_cast<HANDLE>(event_);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        const DWORD n = overlapped(pipe, event, deadline_,
                                   [&](OVERLAPPED *ov) { return ::WriteFile(pipe, data, chunk, nullptr, ov) != FALSE; });
        if (n == 0) fail("IPC write");
        data += n;
        size -= n;
    }
}

void ServiceConnection::readExact(char *data, std::size_t size) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(handle_);
    const HANDLE event = reinterpret_cast<HANDLE>(event_);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        const DWORD n = overlapped(pipe, event, deadline_,
                                   [&](OVERLAPPED *ov) { return ::ReadFile(pipe, data, chunk, nullptr, ov) != FALSE; });
        if (n == 0) fail("IPC read");
        data += n;
        size -= n;
    }
}

}  // namespace qorv::plugin
