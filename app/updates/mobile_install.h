#pragma once
// The mobile branches of an installation attempt: on "ios" the release's page in the store or the
// beta-testing service is opened; on "android" the signed package is downloaded, its signer
// checked and handed to the system installer through the core channel.
#include <optional>

#include <QString>

#include "app/updates/release_download.h"
#include "app/updates/release_manifest.h"
#include "app/updates/update_decision.h"
#include "base/async.h"

namespace qorv {

// The store step: url, then mirror (empty ones left out); a link that is not an https link of
// the store's or the beta host on port 443 without user information fails the attempt at once.
Task<std::optional<UpdateProblem>> openStoreRelease(UpdateOffer offer, OpenUriFn open, ManifestRules rules = {});

struct PackageInstallOptions {
    QString folder;              // where the package is downloaded; empty: the temp folder
    DownloadOptions download;    // client and time limits of the download
    QString signerSha256 = QString::fromLatin1(settings::kAndroidSignerSha256);
};

// The package step. Errors of "canInstallPackages" and "openInstallSettings" reach the caller,
// after the package file is gone.
Task<std::optional<UpdateProblem>> installAndroidPackage(UpdateOffer offer, PackageInstallOptions options = {});

}  // namespace qorv
