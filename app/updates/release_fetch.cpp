/*
 * Asks the release bases for a signed manifest and returns the highest build found over two
 * channels, or an empty result. readLimited fetches one bounded body, readReleaseHost chains two
 * such fetches with the signature check and the parsing, and fetchSignedRelease loops over
 * channels and bases. An answer other than 200 travels up as none and a broken one as an
 * exception; the outer loop treats both alike and goes on to the next base.
 */
#include "release_fetch.h"

#include <memory>

#include <QUrl>

#include "app/platform/http_client.h"
#include "app/updates/release_http_client.h"
#include "app/updates/release_signature.h"
#include "base/log.h"

namespace qorv {

namespace {

// A manifest older than the newest one seen: a replayed release, handled like any failed base.
class ReleaseRollback : public std::runtime_error {
public:
    ReleaseRollback() : std::runtime_error("manifest older than the one seen before") {}
};

// The body, or none for an answer other than 200. A body past the limit raises "too large".
Task<std::optional<QByteArray>> readLimited(ReleaseHttpClient *client, QUrl url, qint64 limit,
                                            ReleaseFetchOptions options) {
    HttpRequest request;
    request.url = std::move(url);
    request.maxRedirects = 10;  // https to https only; the content is signed
    request.connectTimeout = options.openTimeout;
    request.headTimeout = options.headTimeout;
    request.bodyInactivity = options.bodyInactivity;
    // Caps the whole request, since a body that sends a little now and then never trips the
    // inactivity limit. With the default limits this is 15 + 20 + 60 = 95 seconds, for the
    // manifest and the signature separately.
    request.deadline = options.openTimeout + options.headTimeout + options.bodyTotal;
    request.maxBodyBytes = limit;
    request.extraCaCertificates = options.extraCaCertificates;
    request.client = client;
    HttpResponse response;
    try {
        response = co_await httpRequest(std::move(request));
    } catch (const HttpError &error) {
        // An answer other than 200 ends at its head (see ReleaseHttpClient).
        if (error.failure() == HttpFailure::cancelled && !client->lastAnsweredOk()) co_return std::nullopt;
        if (error.failure() == HttpFailure::tooLarge) throw UpdateFormatError("too large");
        throw;
    }
    if (response.status != 200) co_return std::nullopt;
    co_return response.body;
}

}  // namespace

QStringList defaultReleaseBases() {
    return {QString::fromLatin1(settings::kReleaseBasePrimary), QString::fromLatin1(settings::kReleaseBaseSecondary)};
}

Task<std::optional<Release>> readReleaseHost(ReleaseHttpClient *client, QString base, QString channel,
                                             ReleaseFetchOptions options) {
    const QString manifestLink = base + QStringLiteral("/client/") + channel + QStringLiteral("/manifest.json");
    const auto manifest = co_await readLimited(client, QUrl(manifestLink), kManifestMaxBytes, options);
    if (!manifest) co_return std::nullopt;
    const auto signature =
        co_await readLimited(client, QUrl(manifestLink + QStringLiteral(".sig")), kSignatureMaxBytes, options);
    if (!signature) co_return std::nullopt;
    const auto signatureText = decodeUtf8Strict(*signature);
    if (!signatureText) throw UpdateFormatError("signature is not UTF-8");
    // Works on the raw bytes and comes before parsing, so parseRelease only sees content that
    // passed. A mismatch is reported by exception, not by a return value.
    verifyManifest(*manifest, *signatureText, options.publicKey);
    Release release = parseRelease(*manifest, options.targetArchitecture, options.targetPlatform, options.rules);
    // An equal stamp passes, so the manifest seen last time is accepted again. The order is that
    // of the stamps' text, which follows time only while they share one format.
    if (options.seenReleasedAt && release.releasedAt < *options.seenReleasedAt) throw ReleaseRollback();
    co_return release;
}

Task<Fetched> fetchSignedRelease(ReleaseFetchOptions options) {
    std::unique_ptr<ReleaseHttpClient> own;
    ReleaseHttpClient *client = options.client;
    if (!client) {
        own = std::make_unique<ReleaseHttpClient>();
        client = own.get();
    }
    const QStringList bases = options.hosts ? *options.hosts : defaultReleaseBases();
    Fetched fetched;
    for (const QString &channel : {QStringLiteral("beta"), QStringLiteral("stable")}) {
        for (const QString &base : bases) {
            std::optional<Release> release;
            try {
                release = co_await readReleaseHost(client, base, channel, options);
            } catch (const std::exception &error) {
                QORV_WARN() << "release base" << redactUrl(base) << channel << "failed:" << error.what();
            } catch (...) {
                QORV_WARN() << "release base" << redactUrl(base) << channel << "failed";
            }
            if (!release) continue;
            // A tie keeps beta: beta 120 with stable 120 stays beta, while stable 121 replaces it.
            // The break below also runs when the build is not higher, because the first valid
            // release settles the channel.
            if (!fetched.release || release->build > fetched.release->build) fetched.release = std::move(release);
            break;
        }
    }
    co_return fetched;
}

}  // namespace qorv
