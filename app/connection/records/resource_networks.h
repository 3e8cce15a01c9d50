#pragma once
// The account's private networks (groups of hosts and ports inside an organisation that the
// tunnel can reach) as plain records, read from the control-panel client API's reply
// (networks_fetch.h downloads it). No I/O here.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>

#include "base/json.h"

namespace qorv {

struct NetworkResource {
    std::optional<std::int64_t> id;  // at least 1
    QString name;
    QString address;
    std::optional<std::int64_t> port;  // as given; its range is not checked
    std::optional<QString> protocol;
    bool probeAvailable = true;

    // Probing needs the service's consent, an id to ask a ticket for, and TCP.
    bool canProbe() const;
    bool operator==(const NetworkResource &) const = default;
};

struct ResourceNetwork {
    std::vector<NetworkResource> resources;  // reply order
    bool operator==(const ResourceNetwork &) const = default;
};

// A member of a kept network has the wrong type ("state" neither text nor null, "resources"
// neither an array nor null). Fixed English text.
class NetworksFormatError : public std::runtime_error {
public:
    explicit NetworksFormatError(const char *what) : std::runtime_error(what) {}
};

// Not an array: empty. Networks without an integer "id" and a text "name" are skipped, resources
// without text "name" and "address" too. Raises NetworksFormatError as above.
std::vector<ResourceNetwork> parseNetworks(const Json &value);

}  // namespace qorv
