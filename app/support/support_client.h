#pragma once
// The client of the control panel's support API: file a problem report, list the requests filed,
// reply, rate, close, and ask how traffic to a destination would leave the tunnel. Every call is
// one HTTPS request on a fresh HTTP client, closed at its end, with no redirects and no retry;
// retrying and idempotency belong to the stores (support_queue.h), which keep a report's
// submission id across attempts. A transport failure, a time-out, a redirect, a server error and
// an unusable receipt all raise SupportError(network); only 429 is `limit`; any other 4xx is
// `rejected`. URLs and bodies are never logged: the device token is in the path.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/connection/records/access_link.h"
#include "app/connection/service/request_context.h"
#include "app/support/support_records.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

// The stored install id, or none; asked for on each call to a "support" path.
using InstallIdReader = std::function<Task<std::optional<QString>>()>;

struct SupportClientOptions {
    // The user agent and the test CA (the store is not used).
    RequestContext context;
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    // The whole call: connect, send, status and body.
    std::chrono::milliseconds overall{std::chrono::seconds(20)};
    // How long the install id may take before the request goes without it.
    std::chrono::milliseconds installIdWait{std::chrono::seconds(1)};
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    Clock *clock = &Clock::system();
};

// "https://" + the control-panel host + "/api/v1/client/".
QString defaultSupportBaseUrl();

// The device token of a link: the access token of its profile URL. None for an invalid link.
std::optional<QString> deviceToken(const QString &accessLink,
                                   const AccessLinkSettings &settings = AccessLinkSettings::builtIn());

// Immutable; copies share their state. Operations may overlap and may outlive the object.
class SupportClient {
public:
    SupportClient(QString token, QString baseUrl, InstallIdReader installIdReader, SupportClientOptions options = {});

    const QString &token() const;
    const QString &baseUrl() const;
    // The scheme, host and port of baseUrl: the control panel's other client paths live there.
    QString apiOrigin() const;
    const SupportClientOptions &options() const;

    // POST "support" with the draft's body; the receipt or the incident answer.
    Task<SupportRequestView> open(SupportDraft draft) const;
    // GET "support"; a reply that is not an array of objects raises SupportFormatError.
    Task<std::vector<SupportRequestView>> list() const;
    // POST "support/<id>/messages" {"text", "submission_id"}; the receipt must name the request.
    Task<> reply(std::int64_t requestId, QString text, QString submissionId) const;
    // POST "support/<id>/rating" {"rating"}; the reply is decoded and ignored.
    Task<> rate(std::int64_t requestId, QString rating) const;
    // POST "support/<id>/close" without a body; the reply is decoded and ignored.
    Task<> close(std::int64_t requestId) const;
    // POST "route-estimate" {"destination"}; never carries the install id.
    Task<RouteEstimate> estimateRoute(QString destination) const;

    struct State;

private:
    std::shared_ptr<const State> state_;
};

}  // namespace qorv
