#include "app/connection/records/ip_address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace qorv {

std::optional<IpFamily> ipAddressFamily(const QString &text) {
    // inet_pton reads up to the first NUL; an embedded one would hide the rest.
    if (text.isEmpty() || text.contains(QChar(u'\0'))) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    unsigned char buffer[16];
    if (inet_pton(AF_INET, bytes.constData(), buffer) == 1) return IpFamily::v4;
    if (inet_pton(AF_INET6, bytes.constData(), buffer) == 1) return IpFamily::v6;
    return std::nullopt;
}

}  // namespace qorv
