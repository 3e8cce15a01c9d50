#pragma once
// The service's ticket for a reachability measurement, as its reply gives it. Pure parsing; the
// measurement itself is in the service role.
#include <optional>

#include <QString>

namespace qorv {

struct ProbeDestination {
    QString host;
    int port = 0;
    bool operator==(const ProbeDestination &) const = default;
};

struct ProbeTicket {
    QString ticket;
    std::optional<ProbeDestination> destination;
    bool operator==(const ProbeTicket &) const = default;
};

// A ticket reply: a JSON object whose "ticket" is text; its destination only when "destination"
// is an object with a non-empty text "host" and an integer "port" from 1 to 65,535. None for
// anything else. Never raises.
std::optional<ProbeTicket> parseProbeTicket(const QString &text);

}  // namespace qorv
