// Validation of the tunnel service's replies on any bytes: it either fails cleanly or accepts a
// reply that carries the request's id and no refusal.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core_plugin/service_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    constexpr std::int64_t kId = 7;
    qorv::plugin::JsonValue result;
    try {
        result = qorv::plugin::checkResponse(input, kId);
    } catch (const std::exception &) {
        return 0;
    }
    const qorv::plugin::JsonValue reply = qorv::plugin::parseJson(input);
    const std::int64_t *id = reply["id"].asInt();
    if (!id || *id != kId) std::abort();
    const auto &error = reply["error"];
    if (!error.isNull() && !(error.isText() && error.asText()->empty())) std::abort();
    if (!(result == reply["result"])) std::abort();
    return 0;
}
