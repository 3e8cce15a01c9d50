/*
 * Turns one command into one exchange with the tunnel service and hands back the checked answer.
 * callService builds the JSON request and picks a time limit, exchangeFrame carries the text over
 * a connection of its own, and checkResponse matches the reply to the request by id. A client's
 * calls change none of its members, so workers can share one client; the request counter is the
 * only state that calls modify.
 */
#include "core_plugin/service_client.h"
#include "core_plugin/plugin_error.h"

#include <atomic>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <qorv/settings.h>

#include "core_plugin/service_commands.h"

namespace qorv::plugin {

namespace {

std::atomic<std::int64_t> requestCounter{0};

}  // namespace

std::string defaultServiceEndpoint() {
#ifdef _WIN32
    return settings::kServicePipeName;
#else
    return settings::kServiceSocketPath;
#endif
}

std::uint32_t defaultServiceUid() {
#ifndef _WIN32
    if constexpr (settings::kServiceRunsAsCurrentUser) return static_cast<std::uint32_t>(::getuid());
#endif
    return settings::kServiceUid;
}

// fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough because
// only the number's uniqueness matters, not the order of other memory accesses.
std::int64_t nextRequestId() { return requestCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

ServiceClient::ServiceClient(std::string endpoint, std::uint32_t expectedUid, ServiceLimits limits)
    : target_{std::move(endpoint), expectedUid, limits.connect}, limits_(limits) {}

#ifdef _WIN32
ServiceClient::ServiceClient(std::string endpoint, std::string expectedSid, ServiceLimits limits)
    : ServiceClient(std::move(endpoint), defaultServiceUid(), limits) {
    target_.expectedSid = std::move(expectedSid);
}
#endif

JsonValue ServiceClient::callService(std::string_view command, JsonValue args) const {
    const std::int64_t id = nextRequestId();
    JsonValue request = JsonValue::object();
    request.set("args", std::move(args));
    request.set("command", JsonValue(command));
    request.set("id", JsonValue(id));
    const std::string text = writeJson(request);
    const auto limit = commands::isPollCommand(command) ? limits_.poll : limits_.forwarded;
    return checkResponse(exchangeFrame(text, limit), id);
}

std::string ServiceClient::exchangeFrame(std::string_view request, std::chrono::milliseconds limit) const {
    // Checked before connecting, so a bad size costs no connection; it also keeps the cast to 32
    // bits below lossless.
    if (request.empty() || request.size() > kMaxFrameBytes) fail("frame size");
    // The clock starts here, so connecting, writing and both reads share one limit. The destructor
    // closes the connection on return and on a throw.
    ServiceConnection connection(target_, std::chrono::steady_clock::now() + limit);

    // The length and the body leave in one write: a frame split over two writes costs the peer a
    // second wake-up and both sides extra system calls.
    const auto n = static_cast<std::uint32_t>(request.size());
    std::string frame;
    frame.reserve(4 + request.size());
    // Highest byte first: a 300-byte request (0x12C) gets the prefix 00 00 01 2C.
    frame += static_cast<char>(n >> 24);
    frame += static_cast<char>(n >> 16);
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n);
    frame += request;
    connection.writeAll(frame.data(), frame.size());

    unsigned char head[4];
    connection.readExact(reinterpret_cast<char *>(head), sizeof head);
    const std::uint32_t length = (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16) |
                                 (std::uint32_t(head[2]) << 8) | std::uint32_t(head[3]);
    // Checked before the body is touched: an announced length never decides an allocation
    // beyond the limit.
    if (length == 0 || length > kMaxFrameBytes) fail("invalid response frame");
    std::string response(length, '\0');
    connection.readExact(response.data(), response.size());
    return response;
}

JsonValue checkResponse(std::string_view response, std::int64_t id) {
    const JsonValue reply = parseJson(response);
    const std::int64_t *got = reply["id"].asInt();
    // A missing or non-integer id counts as 0, which never matches because the counter's ids start
    // at 1.
    if ((got ? *got : 0) != id) fail("IPC response mismatch");
    const JsonValue &error = reply["error"];
    if (!error.isNull()) {
        const std::string *text = error.asText();
        if (!text) fail("invalid IPC error");
        // The service's own wording is not passed on.
        if (!text->empty()) fail("native operation rejected");
    }
    return reply["result"];
}

}  // namespace qorv::plugin
