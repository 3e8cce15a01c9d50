#pragma once
// The account's private networks from the control-panel client API.
#include <chrono>
#include <vector>

#include <QString>

#include <qorv/settings.h>

#include "app/connection/records/resource_networks.h"
#include "app/connection/service/request_context.h"
#include "base/async.h"

namespace qorv {

struct NetworksFetchOptions {
    // https and the control-panel host; the path follows.
    QString apiBase = QStringLiteral("https://") + QString::fromUtf8(settings::kControlPanelHost);
    // The user agent and the test CA; no install id is sent.
    RequestContext context;
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    std::chrono::milliseconds head{std::chrono::seconds(20)};
    std::chrono::milliseconds bodyInactivity{std::chrono::seconds(20)};
    int maxRedirects = 5;
    qint64 maxBodyBytes = 4 * 1024 * 1024;
};

// GET <apiBase>/api/v1/client/<token>/networks with the token as one percent-encoded path
// segment; redirects followed (at most 5, never from https to http). The empty list on any
// failure, for a status other than 200, and for an empty, "." or ".." token. Never raises.
Task<std::vector<ResourceNetwork>> fetchNetworks(QString deviceToken, NetworksFetchOptions options = {});

}  // namespace qorv
