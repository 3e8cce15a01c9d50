#pragma once
// The tunnel service as the plug-in's workers see it: one blocking round trip per command. The
// ServiceClient in production; tests script the answers.
#include <memory>
#include <string_view>

#include "core_plugin/json_value.h"
#include "core_plugin/service_client.h"

namespace qorv::plugin {

class ServiceCaller {
public:
    virtual ~ServiceCaller() = default;
    // Called on worker threads, several at once. Raises qorv::ServiceUnavailable when the service
    // cannot be reached and any other exception for every other failure.
    virtual JsonValue callService(std::string_view command, JsonValue args) const = 0;
};

class ServiceClientCaller final : public ServiceCaller {
public:
    explicit ServiceClientCaller(ServiceClient client = ServiceClient()) : client_(std::move(client)) {}
    JsonValue callService(std::string_view command, JsonValue args) const override {
        return client_.callService(command, std::move(args));
    }

private:
    const ServiceClient client_;
};

}  // namespace qorv::plugin
