#include "release_http_client.h"

#include <QNetworkReply>
#include <QPointer>

namespace qorv {

QNetworkReply *ReleaseHttpClient::createRequest(Operation op, const QNetworkRequest &request, QIODevice *body) {
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, body);
    lastOk_ = false;
    // Connected before the helper's own slots, so this runs first on the head.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply = QPointer<QNetworkReply>(reply)] {
        if (!reply) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        if (code >= 300 && code < 400) return;  // followed by Qt, or refused as a redirect
        lastOk_ = code == 200;
        if (!lastOk_) reply->abort();
    });
    return reply;
}

}  // namespace qorv
