/*
 * Reads the reply's array into records in one pass. Incomplete entries are dropped quietly, while
 * a wrongly typed state or resources in a kept network raises and abandons the whole parse. A
 * network's id, name and state are only checked, so a network without usable resources still
 * yields an empty record.
 */
#include "app/connection/records/resource_networks.h"

namespace qorv {
namespace {

// Dereferences without a check: callers must have seen stringMember succeed for the same key.
QString textOf(const Json &object, const char *key) { return QString::fromStdString(*stringMember(object, key)); }

void requireTextOrNull(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value && !value->is_null() && !value->is_string()) throw NetworksFormatError("network state is not a text");
}

}  // namespace

// A missing protocol counts as TCP. The comparison is case-sensitive, so "TCP" does not qualify.
bool NetworkResource::canProbe() const {
    return probeAvailable && id && *id > 0 && (!protocol || *protocol == QLatin1String("tcp"));
}

std::vector<ResourceNetwork> parseNetworks(const Json &value) {
    std::vector<ResourceNetwork> networks;
    if (!value.is_array()) return networks;
    for (const Json &entry : value) {
        if (!entry.is_object() || !intMember(entry, "id") || !stringMember(entry, "name")) continue;
        requireTextOrNull(entry, "state");
        const Json *resources = member(entry, "resources");
        if (resources && !resources->is_null() && !resources->is_array())
            throw NetworksFormatError("network resources are not a list");
        // "closed" is part of the reply but decides nothing here.

        ResourceNetwork network;
        if (resources && resources->is_array()) {
            for (const Json &item : *resources) {
                if (!item.is_object() || !stringMember(item, "name") || !stringMember(item, "address")) continue;
                NetworkResource resource;
                resource.name = textOf(item, "name");
                resource.address = textOf(item, "address");
                // An id of 0 or less leaves the resource listed but without an id, which makes
                // canProbe false.
                if (const auto id = intMember(item, "id"); id && *id >= 1) resource.id = id;
                resource.port = intMember(item, "port");
                if (const auto protocol = stringMember(item, "protocol")) resource.protocol = QString::fromStdString(*protocol);
                const Json *probe = member(item, "probe_available");
                // Only an explicit false withdraws consent; a missing member, null or the text
                // "false" leaves it true.
                resource.probeAvailable = !(probe && probe->is_boolean() && !probe->get<bool>());
                network.resources.push_back(std::move(resource));
            }
        }
        networks.push_back(std::move(network));
    }
    return networks;
}

}  // namespace qorv
