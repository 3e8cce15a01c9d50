#pragma once
// Finds the newest signed release: for the channels "beta" then "stable", each release base in
// turn, the manifest and its detached signature are fetched (bounded in size and time), the
// signature verified, the manifest validated for this platform; the first base yielding a
// release settles its channel, and stable replaces beta only with a strictly greater build.
// Every failure of a base (network, status, size, signature, format, rollback below the floor)
// passes to the next one; the fetch itself never fails.
#include <chrono>
#include <optional>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include "app/updates/release_manifest.h"
#include "base/async.h"
#include "qorv/settings.h"

namespace qorv {

class ReleaseHttpClient;

struct Fetched {
    std::optional<Release> release;
};

inline constexpr qint64 kManifestMaxBytes = 65'536;
inline constexpr qint64 kSignatureMaxBytes = 4'096;

struct ReleaseFetchOptions {
    // Shared with the caller and left open; none: a client of this fetch, closed at its end.
    ReleaseHttpClient *client = nullptr;
    // The release bases; none: the two built-in ones.
    std::optional<QStringList> hosts;
    // The released-at stamp of the newest manifest seen before: older ones are refused.
    std::optional<QString> seenReleasedAt;
    std::optional<QString> targetPlatform;
    std::optional<QString> targetArchitecture;

    QString publicKey = QString::fromLatin1(settings::kReleasePublicKey);
    ManifestRules rules;
    QList<QSslCertificate> extraCaCertificates;  // tests

    std::chrono::milliseconds openTimeout{15'000};
    std::chrono::milliseconds headTimeout{20'000};
    // A body that trickles must not hang the check (and the installations waiting behind it).
    std::chrono::milliseconds bodyInactivity{20'000};
    std::chrono::milliseconds bodyTotal{60'000};
};

QStringList defaultReleaseBases();

Task<Fetched> fetchSignedRelease(ReleaseFetchOptions options = {});

// One base and channel: the verified release, none when an answer was not 200; raises on any
// other failure (UpdateSignatureException, UpdateFormatError, HttpError, the rollback).
Task<std::optional<Release>> readReleaseHost(ReleaseHttpClient *client, QString base, QString channel,
                                             ReleaseFetchOptions options);

}  // namespace qorv
