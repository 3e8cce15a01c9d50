#pragma once
// Who a request to the service comes from and whom it trusts. The defaults are the application's
// own (the shared secure store, the memoised client user agent, the system's CAs); tests put
// their store, agent and test CA here.
#include <functional>
#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>

#include "app/connection/service/client_secure_storage.h"
#include "base/async.h"

namespace qorv {

using UserAgentSource = std::function<Task<QString>()>;

struct RequestContext {
    // Holds the install id. Default: ClientSecureStorage::shared(), reached only when needed.
    std::optional<ClientSecureStorage> storage;
    // Default: clientUserAgent().
    UserAgentSource userAgent;
    // Trusted in addition to the system's CAs (tests only).
    QList<QSslCertificate> extraCaCertificates;

    ClientSecureStorage store() const;
    Task<QString> agent() const;
};

}  // namespace qorv
