#pragma once
// The network client for release manifests and artifacts. Qt offers no hook between a reply's
// head and its body, so this manager ends every answer other than 200 at its head: an error body,
// however long or slow, is never read (and never mistaken for the artifact). Redirect heads pass,
// Qt follows them. Used through the HTTP helper like any caller-supplied client.
#include <QNetworkAccessManager>

namespace qorv {

class ReleaseHttpClient final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // Whether the latest reply started answered 200 (its body is the one being read).
    bool lastAnsweredOk() const { return lastOk_; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *body) override;

private:
    bool lastOk_ = false;
};

}  // namespace qorv
