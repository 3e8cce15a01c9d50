/*
 * Downloads the account's network list with the device token as part of the path. The token and
 * the finished URL are checked before anything is sent, and every failure after that ends in the
 * same empty list, so a caller cannot tell a failed fetch from an account without networks.
 */
#include "app/connection/service/networks_fetch.h"

#include <QUrl>

#include "app/platform/http_client.h"

namespace qorv {

Task<std::vector<ResourceNetwork>> fetchNetworks(QString deviceToken, NetworksFetchOptions options) {
    // The token is one path segment, whatever it holds; "." and ".." would climb out of it.
    if (deviceToken.isEmpty() || deviceToken == QLatin1String(".") || deviceToken == QLatin1String(".."))
        co_return std::vector<ResourceNetwork>{};
    // Encoding turns a "/" in the token into "%2F", so "a/b" stays one segment. Dots are left as
    // they are, hence the separate test above.
    const QByteArray encoded = options.apiBase.toUtf8() + "/api/v1/client/" +
                               QUrl::toPercentEncoding(deviceToken) + "/networks";
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    // Guards against an apiBase with another scheme, which would send the token unencrypted.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) co_return std::vector<ResourceNetwork>{};

    try {
        HttpRequest request;
        request.url = url;
        request.maxRedirects = options.maxRedirects;
        request.connectTimeout = options.connect;
        request.headTimeout = options.head;
        request.bodyInactivity = options.bodyInactivity;
        request.maxBodyBytes = options.maxBodyBytes;
        request.extraCaCertificates = options.context.extraCaCertificates;
        const QString agent = co_await options.context.agent();
        request.headers = {{"user-agent", agent.toUtf8()}};
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200) co_return std::vector<ResourceNetwork>{};
        // Parsing is inside the try too, so a reply that is not valid JSON gives the empty list.
        co_return parseNetworks(parseJson(response.text()));
    } catch (...) {
        co_return std::vector<ResourceNetwork>{};
    }
}

}  // namespace qorv
