// Typed destinations and comments: the parsers never fail, and what they give is canonical.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/support/destinations.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Inputs above 4096 bytes return before any parser runs; exactly 4096 still goes through.
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        if (const auto host = inputHost(text)) {
            if (*host != host->toLower()) std::abort();
        }
        if (const auto domain = supportDomainHost(text)) {
            // An accepted host is a fixed point: domainFromHost must give it back unchanged, so a
            // refusal on this second pass aborts too.
            if (domain->isEmpty() || domainFromHost(*domain) != domain || *domain != domain->toLower()) std::abort();
        }
        if (const auto destination = routeDestination(text)) {
            if (destination->isEmpty() || destination->contains(u'%')) std::abort();
            if (routeDestination(*destination) != destination) std::abort();
        }
        // The result is dropped: this call only has to return without throwing.
        redactSupportLinks(text);
    } catch (...) {
        std::abort();
    }
    return 0;
}
