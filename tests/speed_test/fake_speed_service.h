#pragma once
// The speed-test service on the loopback HTTPS fixture: honest answers of protocol version 2
// (ping and upload receipts that echo the nonce, download bodies opening with the marker), and a
// tweak that turns any answer into a faulty one. The tweak runs on the server's thread.
#include <functional>
#include <utility>

#include <QUrlQuery>

#include "app/support/speed_probe.h"
#include "app/support/speed_proof.h"
#include "support/https_server/https_server.h"

namespace qorv::test {

inline QByteArray nonceOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("nonce")).toLatin1();
}

inline qint64 bytesOf(const RecordedRequest &request) {
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("bytes")).toLongLong();
}

inline QByteArray endpointName(const RecordedRequest &request) {
    const auto slash = request.path.lastIndexOf('/');
    return request.path.mid(slash + 1);
}

inline ScriptedResponse identityReply(QByteArray nonce, std::optional<qint64> received = std::nullopt, int version = 2) {
    QByteArray body = "{\"version\":" + QByteArray::number(version) + ",\"nonce\":\"" + nonce + "\"";
    if (received) body += ",\"received\":" + QByteArray::number(*received);
    body += "}";
    return ScriptedResponse::text(200, body, "application/json");
}

inline ScriptedResponse downloadReply(const QByteArray &nonce, qint64 size) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", "application/octet-stream"}, {"X-Qorv-Test", "2"}, {"X-Qorv-Nonce", nonce}};
    response.body = speedMarker(nonce);
    response.body.append(QByteArray(size - response.body.size(), 'x'));
    return response;
}

// The genuine service's answer to a request.
inline ScriptedResponse honestSpeedReply(const RecordedRequest &request) {
    const QByteArray name = endpointName(request);
    const QByteArray nonce = nonceOf(request);
    if (name == "ping") return identityReply(nonce);
    if (name == "download") return downloadReply(nonce, bytesOf(request));
    if (name == "upload") return identityReply(nonce, request.body.size());
    return ScriptedResponse::empty(404);
}

using SpeedTweak = std::function<void(const RecordedRequest &, ScriptedResponse &)>;

class FakeSpeedService {
public:
    explicit FakeSpeedService(SpeedTweak tweak = {}) {
        server.handle([tweak = std::move(tweak)](const RecordedRequest &request) {
            ScriptedResponse response = honestSpeedReply(request);
            if (tweak) tweak(request, response);
            return response;
        });
    }

    QUrl endpoint() const { return server.url(QStringLiteral("/connection-test/v2/")); }

    std::vector<RecordedRequest> requestsTo(const QByteArray &name) const {
        std::vector<RecordedRequest> found;
        for (auto &request : server.requests()) {
            if (endpointName(request) == name) found.push_back(request);
        }
        return found;
    }

    HttpsServer server;
};

}  // namespace qorv::test
