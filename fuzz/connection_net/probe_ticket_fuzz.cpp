// The service's ticket reply: parsing never throws, and what it gives obeys its own rules (a
// destination only with a non-empty host and a port from 1 to 65,535).
#include <cstdint>
#include <cstdlib>

#include "app/connection/records/probe_ticket.h"

using namespace qorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::optional<ProbeTicket> ticket;
    try {
        ticket = parseProbeTicket(text);
    } catch (...) {
        std::abort();  // never raises
    }
    if (ticket && ticket->destination) {
        const ProbeDestination &d = *ticket->destination;
        if (d.host.isEmpty() || d.port < 1 || d.port > 65535) std::abort();
    }
    return 0;
}
