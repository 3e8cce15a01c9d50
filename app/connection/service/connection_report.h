#pragma once
// Tells the service how the last connection attempt of an access link ended. The outcome is
// stored per link first (only the latest) and then posted next to the link's profile; what could
// not be delivered is sent again by a later flush. One reporter per home page: its operations
// run strictly one after another, so a forget is never overtaken by an older capture's send.
#include <chrono>
#include <exception>
#include <memory>

#include <QString>
#include <QUrl>

#include "app/connection/records/access_link.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/service/client_secure_storage.h"
#include "app/connection/service/request_context.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

struct ConnectionReportLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(4)};
    std::chrono::milliseconds exchange{std::chrono::seconds(6)};  // the whole POST
};

struct ConnectionReporterOptions {
    // The user agent and the test CA; the store is the reporter's own.
    RequestContext context;
    AccessLinkSettings settings = AccessLinkSettings::builtIn();
    ConnectionReportLimits limits;
    // The capture's observed_at_ms.
    Clock *clock = &Clock::system();
};

class WindowsConnectionReporter {
public:
    explicit WindowsConnectionReporter(ClientSecureStorage storage, ConnectionReporterOptions options = {});

    // Each returns the new tail of the chain: it completes when its own work is done and never
    // fails. Dropping it does not stop the work.

    // Stores {"observed_at_ms","stage","outcome"} (built now, at the call) and sends it.
    // `outcome` is "connected" or the name of a ConnectFailureReason.
    Task<> capture(QString accessLink, ConnectStage stage, QString outcome);
    // Sends the stored outcome of the link, if any.
    Task<> flush(QString accessLink);
    // Deletes the stored outcome of the link.
    Task<> forget(QString accessLink);

    // Operations queued or running.
    int pending() const { return chain_.pending(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    SerialChain chain_;
};

// The stored outcome's key: the link's support queue key and "-windows-connection".
// Throws SubscriptionError(invalidLink).
QString connectionReportKey(const QString &accessLink,
                            const AccessLinkSettings &settings = AccessLinkSettings::builtIn());
// Compact {"observed_at_ms":..,"stage":..,"outcome":..}: the stored text and the POST body.
QString connectionReportJson(WallTime observedAt, ConnectStage stage, const QString &outcome);
// The profile path followed by "/windows-connection" (the server's name on every platform).
QUrl windowsConnectionUri(const QUrl &profileUrl);

// The failure reason of an attempt that raised `error` at `stage`: SERVICE_UNAVAILABLE from the
// core at nativeStart, the profile layer's network, revocation and invalid profile at
// profileDownload, an invalid profile at profilePreparation; everything else is an exception.
ConnectFailureReason connectionException(ConnectStage stage, std::exception_ptr error);

}  // namespace qorv
