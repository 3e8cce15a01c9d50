#pragma once
// Shared pieces of the network tests: a link on the loopback fixture, its settings, a request
// context with an in-memory store, a fixed user agent and the test CA.
#include <memory>

#include <QString>
#include <QUrl>

#include "app/connection/records/access_link.h"
#include "app/connection/service/client_secure_storage.h"
#include "app/connection/service/request_context.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/https_server/https_server.h"

namespace qorv::test {

inline const QString kToken = QStringLiteral("AbCdEfGhIjKlMnOp0123");
inline const QByteArray kUserAgent = "QORVClient/0.1.58 (Linux test)";

inline UserAgentSource fixedUserAgent() {
    return []() -> Task<QString> { co_return QString::fromLatin1(kUserAgent); };
}

inline RequestContext contextWith(std::shared_ptr<FakeSecureStore> store) {
    RequestContext context;
    context.storage = ClientSecureStorage(std::move(store));
    context.userAgent = fixedUserAgent();
    context.extraCaCertificates = testCaCertificates();
    return context;
}

// The fixture's origin as the only allowed (and built-in) one.
inline AccessLinkSettings settingsFor(const HttpsServer &server) {
    return AccessLinkSettings::make(server.origin().mid(8), server.origin());
}

inline QString linkOn(const HttpsServer &server, const QString &token = kToken) {
    return server.origin() + QStringLiteral("/api/v1/sub/") + token;
}

inline QUrl profileUrlOn(const HttpsServer &server, const QString &token = kToken) {
    return subscriptionUri(linkOn(server, token), settingsFor(server));
}

inline QByteArray profilePath(const QString &token = kToken) { return "/api/v1/sub/" + token.toLatin1(); }

}  // namespace qorv::test
