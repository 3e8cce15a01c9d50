#pragma once
// Shared by the Windows tests of the pipe client.
#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core_plugin/service_client.h"
#include "fake_pipe_service.h"

namespace qorv::test {

// The SID of the account this process runs as: under Wine the fake serves as this account, never
// as LocalSystem, so tests that want an accepted peer name it, as the Linux tests name their uid.
inline std::string processAccountSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("no token");
    unsigned char buffer[256];
    DWORD size = 0;
    const BOOL ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    if (!ok) throw std::runtime_error("no token user");
    char *text = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &text))
        throw std::runtime_error("no SID text");
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

// Limits that no call that is meant to succeed reaches, however busy the machine: Wine's threads
// can wait far longer than a second for their turn. The tests of the deadlines give their own.
inline plugin::ServiceLimits roomyLimits() {
    using namespace std::chrono_literals;
    return plugin::ServiceLimits{10000ms, 30000ms, 30000ms};
}

inline plugin::ServiceClient clientFor(const FakePipeService &fake, plugin::ServiceLimits limits = roomyLimits()) {
    return plugin::ServiceClient(fake.pipeName(), processAccountSid(), limits);
}

// "ok:<result as JSON>", "unavailable", or the failure message.
inline std::string call(const plugin::ServiceClient &client, std::string_view command,
                        plugin::JsonValue args = plugin::JsonValue::object()) {
    try {
        return "ok:" + plugin::writeJson(client.callService(command, std::move(args)));
    } catch (const ServiceUnavailable &) {
        return "unavailable";
    } catch (const std::exception &e) {
        return e.what();
    }
}

}  // namespace qorv::test
