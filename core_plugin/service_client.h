#pragma once
// The client of the privileged tunnel service: one connection per command, one length-prefixed
// JSON frame each way. Blocking; called on worker threads only, never on the UI thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core_plugin/json_value.h"
#include "core_plugin/service_connection.h"

namespace qorv::plugin {

// Both directions: 1 to 4 MiB after the 32-bit big-endian length.
inline constexpr std::size_t kMaxFrameBytes = 4 * 1024 * 1024;

struct ServiceLimits {
    std::chrono::milliseconds connect{3000};
    // Whole exchange, connect included. Forwarded commands may download a profile; the poll
    // commands only read state, and a hung poll must not freeze the status for long.
    std::chrono::milliseconds forwarded{60000};
    std::chrono::milliseconds poll{10000};
};

// The compiled-in endpoint: the socket path on Linux, the pipe name on Windows.
std::string defaultServiceEndpoint();
std::uint32_t defaultServiceUid();

class ServiceClient {
public:
    explicit ServiceClient(std::string endpoint = defaultServiceEndpoint(),
                           std::uint32_t expectedUid = defaultServiceUid(), ServiceLimits limits = {});
#ifdef _WIN32
    // The pipe's server must run as `expectedSid` instead of LocalSystem (tests only).
    ServiceClient(std::string endpoint, std::string expectedSid, ServiceLimits limits);
#endif

    // One round trip: {"args","command","id"} out, the checked "result" back (null when absent).
    // Raises qorv::ServiceUnavailable when the service cannot be reached, std::runtime_error
    // (std::out_of_range for an oversized integer) for every other failure.
    JsonValue callService(std::string_view command, JsonValue args) const;

    // Sends one request frame and reads one response frame within `limit`.
    std::string exchangeFrame(std::string_view request, std::chrono::milliseconds limit) const;

    const ServiceTarget &target() const { return target_; }
    const ServiceLimits &limits() const { return limits_; }

private:
    ServiceTarget target_;
    ServiceLimits limits_;
};

// Validates a response to request `id` and returns a copy of its "result".
JsonValue checkResponse(std::string_view response, std::int64_t id);

// The process-wide request counter: 1 for the first request, never repeated.
std::int64_t nextRequestId();

}  // namespace qorv::plugin
