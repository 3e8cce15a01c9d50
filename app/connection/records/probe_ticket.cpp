/*
 * Turns a ticket reply into a record in which the ticket is required and the destination optional,
 * so a bad destination never costs the caller the ticket.
 */
#include "app/connection/records/probe_ticket.h"

#include "base/json.h"

namespace qorv {

std::optional<ProbeTicket> parseProbeTicket(const QString &text) {
    try {
        const Json value = parseJson(text);
        if (!value.is_object()) return std::nullopt;
        const auto ticket = stringMember(value, "ticket");
        if (!ticket) return std::nullopt;
        ProbeTicket result{QString::fromStdString(*ticket), std::nullopt};
        if (const Json *destination = member(value, "destination"); destination && destination->is_object()) {
            const auto host = stringMember(*destination, "host");
            const auto port = intMember(*destination, "port");
            // The range is checked before the narrowing cast; port 70000, for example, gives a
            // ticket without a destination.
            if (host && !host->empty() && port && *port >= 1 && *port <= 65535)
                result.destination = ProbeDestination{QString::fromStdString(*host), static_cast<int>(*port)};
        }
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qorv
