/*
 * Downloads a profile, confirms one by posting its digest, and collects the values a native
 * refresh needs. Both requests follow one path: check the URL's origin, gather the user agent and
 * install id, send through sendSubscriptionRequest, look for a revocation, and only then judge the
 * status. Transport failures surface as SubscriptionError(network), so callers can tell an
 * unreachable service from a refusal. nativeRefreshMetadata applies the same origin check but
 * sends no subscription request.
 */
#include "app/connection/service/profile_fetch.h"

#include "app/connection/service/client_identity.h"
#include "app/connection/service/refresh_policy.h"
#include "app/platform/http_client.h"
#include "base/json.h"

namespace qorv {
namespace {

// Redirects stay off for both requests: the origin check covers only the URL given, and a redirect
// could carry the install id to another host.
HttpRequest subscriptionRequest(const ProfileRequestOptions &options) {
    HttpRequest request;
    request.maxRedirects = 0;
    request.connectTimeout = options.limits.connect;
    request.headTimeout = options.limits.head;
    request.bodyInactivity = options.limits.bodyInactivity;
    request.maxBodyBytes = options.limits.maxBodyBytes;
    request.extraCaCertificates = options.context.extraCaCertificates;
    request.client = options.client;
    return request;
}

// The reply as the endpoint's rules read it; a revocation and other statuses raise here.
void checkSubscriptionReply(const QUrl &url, const HttpResponse &response, const QString &body,
                            const QStringList &builtInOrigins) {
    std::optional<QString> mediaType;
    if (const auto type = response.header("content-type")) mediaType = QString::fromLatin1(*type);
    // Runs ahead of the callers' own status tests, so a denial is reported as revoked and not as
    // an unexpected status. The built-in origins decide here, even when the download was allowed
    // from others.
    if (authoritativeProfileDenial(url, response.status, mediaType, body, builtInOrigins))
        throw SubscriptionError(SubscriptionProblem::revoked);
}

// Transport failures become the one kind callers fall back on; the rest passes unchanged.
[[noreturn]] void rethrowMapped(std::exception_ptr error, bool bodyIsProfile) {
    try {
        // An exception that is not an HttpError leaves the function directly from this line, which
        // keeps the [[noreturn]] promise.
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        if (e.isNetwork()) throw SubscriptionError(SubscriptionProblem::network);
        // Only a download treats an oversized body as an invalid profile. For a confirmation the
        // body is no profile, and the HttpError passes on as it is.
        if (bodyIsProfile && e.kind() == HttpErrorKind::tooLarge) throw SubscriptionError(SubscriptionProblem::notProfile);
        throw;
    }
}

// Sends one subscription request; the helper's failures become the profile layer's errors.
Task<HttpResponse> sendSubscriptionRequest(HttpRequest request, bool bodyIsProfile) {
    HttpResponse response;
    std::exception_ptr failure;
    try {
        auto call = httpRequest(std::move(request));
        response = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    // Mapped after the handler has ended, so the new error is raised from ordinary code and
    // `response` is returned only when nothing was caught.
    if (failure) rethrowMapped(failure, bodyIsProfile);
    co_return response;
}

}  // namespace

Task<ProfileResponse> fetchProfile(QUrl profileUrl, ProfileRequestOptions options) {
    // Comes before installId(), which may create and store an id: a refused URL neither causes
    // that nor receives the id. A caller's allowedOrigins replace the built-in list here and are
    // not added to it.
    validateProfileSource(profileUrl, options.allowedOrigins.value_or(options.builtInOrigins));

    HttpRequest request = subscriptionRequest(options);
    request.method = "GET";
    request.url = profileUrl;
    const QString agent = co_await options.context.agent();
    const QString install = co_await installId(options.context.store());
    request.headers = {{"user-agent", agent.toUtf8()}, {"X-QORV-Install", install.toUtf8()}};

    auto send = sendSubscriptionRequest(std::move(request), true);
    const HttpResponse response = co_await send;

    const QString body = response.text();  // malformed UTF-8 passes as HttpError(badUtf8)
    checkSubscriptionReply(profileUrl, response, body, options.builtInOrigins);
    // Only 200 carries a profile; even another success status such as 204 raises with its number.
    if (response.status != 200) throw SubscriptionError::withStatus(response.status);

    // An absent header goes on as none, leaving the choice of interval to
    // profileUpdateIntervalFromHeader.
    std::optional<QString> interval;
    if (const auto header = response.header("profile-update-interval")) interval = QString::fromLatin1(*header);
    co_return ProfileResponse{body, profileUpdateIntervalFromHeader(interval)};
}

Task<> confirmProfile(QUrl profileUrl, QString rawProfile, ProfileRequestOptions options) {
    // Confirmations are held to the built-in origins; options.allowedOrigins is not consulted.
    validateProfileSource(profileUrl, options.builtInOrigins);

    HttpRequest request = subscriptionRequest(options);
    request.method = "POST";
    request.url = appliedUri(profileUrl);
    const QString agent = co_await options.context.agent();
    const QString install = co_await installId(options.context.store());
    request.headers = {{"user-agent", agent.toUtf8()},
                       {"X-QORV-Install", install.toUtf8()},
                       {"content-type", "application/json"}};
    Json body = Json::object();
    // The digest is taken over the profile text exactly as passed in, so the caller must hand over
    // the text unaltered; even a change in white space gives another digest.
    body["sha256"] = profileSha256(rawProfile).toStdString();
    request.body = QByteArray::fromStdString(dumpJson(body));

    auto send = sendSubscriptionRequest(std::move(request), false);
    const HttpResponse response = co_await send;

    const QString text = response.text();
    // The denial is judged against the profile's own URL, not the derived address the request went
    // to.
    checkSubscriptionReply(profileUrl, response, text, options.builtInOrigins);
    if (response.status != 204) throw SubscriptionError::withStatus(response.status);
}

Task<NativeRefreshMetadata> nativeRefreshMetadata(DownloadedProfile profile, std::optional<QString> preferredCountry,
                                                 RefreshMetadataOptions options) {
    const QString url = nativeProfileUrl(profile.subscription(), options.settings);
    // The source must pass before the install id is read and copied into the metadata together
    // with the URL.
    validateProfileSource(subscriptionUri(profile.subscription(), options.settings), options.settings.allowedOrigins);

    const QString install = co_await installId(options.context.store());
    const QString agent = co_await options.context.agent();

    NativeRefreshMetadata metadata;
    metadata.url = url;
    metadata.installId = install;
    metadata.userAgent = agent;
    metadata.preferredCountry = preferredCountry;
    metadata.rawProfile = profile.rawProfile();
    metadata.fetchedAtMs = static_cast<std::int64_t>(msSinceEpoch(profile.fetchedAt()));
    // Whole hours, cut toward zero: an interval of 90 minutes is passed on as 1.
    metadata.intervalHours =
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::hours>(profile.refreshInterval()).count());
    // The list travels with the metadata, so its receiver has the same origins at hand that the
    // check above used.
    metadata.allowedOrigins = options.settings.allowedOrigins;
    co_return metadata;
}

}  // namespace qorv
