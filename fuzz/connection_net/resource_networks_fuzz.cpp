// A control-panel reply: reading it either refuses the whole reply with NetworksFormatError or
// gives records that keep the reader's promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/connection/records/resource_networks.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Json value;
    try {
        value = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        return 0;
    }
    try {
        for (const ResourceNetwork &network : parseNetworks(value)) {
            for (const NetworkResource &resource : network.resources) {
                if (resource.id && *resource.id < 1) std::abort();
                if (resource.canProbe() && (!resource.probeAvailable || !resource.id)) std::abort();
            }
        }
    } catch (const NetworksFormatError &) {
    } catch (...) {
        std::abort();  // nothing else may escape
    }
    return 0;
}
