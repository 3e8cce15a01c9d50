#include "app/connection/service/exit_probe.h"

#include "app/platform/http_client.h"

namespace qorv {

Task<std::optional<ExitInfo>> fetchExitInfo(ExitLookupOptions options) {
    HttpRequest request;
    request.url = options.url;
    request.maxRedirects = 0;
    request.connectTimeout = options.connect;
    request.deadline = options.limit;
    request.maxBodyBytes = kMaxTraceBytes;  // also refuses a larger declared length up front
    request.extraCaCertificates = options.extraCaCertificates;

    QString text;
    try {
        auto call = httpRequest(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200) co_return std::nullopt;
        text = response.text();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!countryFromTrace(text)) co_return std::nullopt;
    co_return ExitInfo{ipFromTrace(text)};
}

}  // namespace qorv
