/*
 * Keeps the latest connection outcome of each access link in the secure store and posts it to the
 * service. The reporter's public calls only queue a step on the serial chain; each step works out
 * the link's storage key, touches the store and, for capture and flush, goes through sendStored. A
 * record leaves the store when the service has answered it with a final status or when the link is
 * forgotten. Steps swallow their errors, so a failed delivery shows only as a record that is still
 * stored. The end of the file sorts a failed attempt's exception into a reason.
 */
#include "app/connection/service/connection_report.h"

#include "app/connection/records/storage_keys.h"
#include "app/connection/service/client_identity.h"
#include "app/connection/service/refresh_policy.h"
#include "app/platform/http_client.h"
#include "base/json.h"
#include "app/connection/core_client/core_error.h"

namespace qorv {

// Held through a shared_ptr by the reporter and by each queued step, so a step can finish after
// the reporter is gone.
struct WindowsConnectionReporter::Shared {
    ClientSecureStorage storage;
    ConnectionReporterOptions options;
};

namespace {

using Shared = WindowsConnectionReporter::Shared;

// Removing by key after the reply is correct only because the chain runs one step at a time: a
// capture running alongside could have put a newer record under the same key, and it would be
// deleted unsent.
Task<> sendStored(std::shared_ptr<Shared> shared, QString accessLink, QString key, QString json) {
    const ConnectionReporterOptions &options = shared->options;
    const QUrl profileUrl = subscriptionUri(accessLink, options.settings);
    // A link outside the allowed origins has to raise here, before the install id is read and put
    // into a header.
    validateProfileSource(profileUrl, options.settings.allowedOrigins);
    // A device that never had an install id does not make one for a report.
    const auto install = co_await storedInstallId(shared->storage);
    // Leaves the record in the store, so a flush after an install id exists can still deliver it.
    if (!install || install->isEmpty()) co_return;
    const QString agent = co_await options.context.agent();

    HttpRequest request;
    request.method = "POST";
    request.url = windowsConnectionUri(profileUrl);
    request.maxRedirects = 0;
    request.connectTimeout = options.limits.connect;
    request.deadline = options.limits.exchange;
    request.extraCaCertificates = options.context.extraCaCertificates;
    request.headers = {{"user-agent", agent.toUtf8()},
                       {"X-QORV-Install", install->toUtf8()},
                       {"content-type", "application/json; charset=utf-8"}};
    request.body = json.toUtf8();
    request.onBodyPiece = [](QByteArrayView) {};  // read to its end and dropped
    auto call = httpRequest(std::move(request));
    const HttpResponse response = co_await call;
    // 422: the service will never take this record; keeping it would only repeat the refusal.
    if (response.status == 204 || response.status == 422) co_await shared->storage.remove(key);
}

// The write comes first so that the outcome survives a failed or interrupted send; it replaces the
// link's earlier record. If the write itself fails, nothing is sent.
Task<> captureStep(std::shared_ptr<Shared> shared, QString accessLink, QString json) {
    try {
        const QString key = connectionReportKey(accessLink, shared->options.settings);
        co_await shared->storage.write(key, json);
        auto send = sendStored(shared, accessLink, key, json);
        co_await send;
    } catch (...) {
        // Stays stored for the next flush.
    }
}

// Posts the stored text unchanged, so a late delivery still carries the time of the original
// capture.
Task<> flushStep(std::shared_ptr<Shared> shared, QString accessLink) {
    try {
        const QString key = connectionReportKey(accessLink, shared->options.settings);
        const auto stored = co_await shared->storage.read(key);
        if (!stored) co_return;
        auto send = sendStored(shared, accessLink, key, *stored);
        co_await send;
    } catch (...) {
    }
}

Task<> forgetStep(std::shared_ptr<Shared> shared, QString accessLink) {
    try {
        // Deriving the key raises for an invalid link, which is why it sits inside the try: the
        // chain's tasks must not fail.
        const QString key = connectionReportKey(accessLink, shared->options.settings);
        co_await shared->storage.remove(key);
    } catch (...) {
    }
}

}  // namespace

WindowsConnectionReporter::WindowsConnectionReporter(ClientSecureStorage storage, ConnectionReporterOptions options)
    : shared_(std::make_shared<Shared>(Shared{storage, std::move(options)})) {
    // The user agent and install id code reached through the context must use the reporter's own
    // store, whatever store the caller's context named. The initialiser above copied `storage`, so
    // it is still usable here.
    shared_->options.context.storage = storage;
}

Task<> WindowsConnectionReporter::capture(QString accessLink, ConnectStage stage, QString outcome) {
    // The time of the call, not of the step's turn in the chain.
    const QString json = connectionReportJson(wallTimeFromMs(shared_->options.clock->nowMs()), stage, outcome);
    auto shared = shared_;
    // The lambda captures the shared state and not `this`. The step takes its arguments by value,
    // so they live in its own frame and do not depend on the closure while it is suspended.
    return chain_.run([shared, accessLink, json] { return captureStep(shared, accessLink, json); });
}

Task<> WindowsConnectionReporter::flush(QString accessLink) {
    auto shared = shared_;
    return chain_.run([shared, accessLink] { return flushStep(shared, accessLink); });
}

Task<> WindowsConnectionReporter::forget(QString accessLink) {
    auto shared = shared_;
    return chain_.run([shared, accessLink] { return forgetStep(shared, accessLink); });
}

QString connectionReportKey(const QString &accessLink, const AccessLinkSettings &settings) {
    // The key depends on the link and settings alone, not on stage or time, which is what limits a
    // link to one stored record.
    return supportQueueStorageKey(accessLink, settings) + QLatin1String(secure_keys::kConnectionReportSuffix);
}

QString connectionReportJson(WallTime observedAt, ConnectStage stage, const QString &outcome) {
    Json value = Json::object();
    value["observed_at_ms"] = msSinceEpoch(observedAt);
    value["stage"] = name(stage);
    value["outcome"] = outcome.toStdString();
    return QString::fromStdString(dumpJson(value));
}

QUrl windowsConnectionUri(const QUrl &profileUrl) {
    return profileActionUri(profileUrl, QStringLiteral("windows-connection"));
}

// Both the exception type and the stage must match. A network problem gives profileNetwork at
// profileDownload but plain exception at profilePreparation, and a TunConfigError, being no
// SubscriptionError, also ends as exception.
ConnectFailureReason connectionException(ConnectStage stage, std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try.
    if (!error) return ConnectFailureReason::exception;
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        // A CoreError with another code or at another stage leaves the handler and reaches the
        // final return.
        if (stage == ConnectStage::nativeStart && e.code() == u"SERVICE_UNAVAILABLE")
            return ConnectFailureReason::serviceUnavailable;
    } catch (const SubscriptionError &e) {
        if (stage == ConnectStage::profileDownload) {
            // There is no default label, so the compiler can warn when a new SubscriptionProblem
            // has no reason assigned here.
            switch (e.problem()) {
            case SubscriptionProblem::network: return ConnectFailureReason::profileNetwork;
            case SubscriptionProblem::revoked: return ConnectFailureReason::profileRejected;
            case SubscriptionProblem::notProfile: return ConnectFailureReason::profileInvalid;
            case SubscriptionProblem::invalidLink:
            case SubscriptionProblem::status:
                return ConnectFailureReason::exception;
            }
        }
        if (stage == ConnectStage::profilePreparation && e.problem() == SubscriptionProblem::notProfile)
            return ConnectFailureReason::profileInvalid;
    } catch (...) {
    }
    return ConnectFailureReason::exception;
}

}  // namespace qorv
