#pragma once
// One installation attempt of an offered release. On a desktop platform the artifact is
// downloaded into a fresh private folder ("qorv-update-XXXXXX", 0700) from the offer's link or
// its mirror, its byte count and SHA-256 checked against the signed manifest while it streams to
// the file, and only a verified file reaches the desktop installer. A failed attempt leaves
// nothing behind; only a manual installation keeps the folder (the user installs from it).
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "app/updates/update_decision.h"
#include "base/async.h"
#include "qorv/settings.h"

namespace qorv {

class ReleaseHttpClient;

// Raised by the Linux installer when the archive must be installed by hand.
class LinuxManualInstallRequired : public std::runtime_error {
public:
    LinuxManualInstallRequired() : std::runtime_error("manual installation required") {}
};

struct DownloadOptions {
    ReleaseHttpClient *client = nullptr;  // shared and left open; none: one of the download's own
    QString directory;                    // parent of the download folder; empty: the temp folder
    QList<QSslCertificate> extraCaCertificates;  // tests
    std::chrono::milliseconds openTimeout{20'000};
    std::chrono::milliseconds headTimeout{30'000};
    std::chrono::milliseconds chunkTimeout{60'000};  // longest wait for the next body chunk
};

// The artifact file's extension from the link's path (lower-cased, without query or fragment).
QString artifactExtension(const QString &url);

// The verified artifact's path, or none (and nothing of the download left behind).
Task<std::optional<QString>> downloadReleaseArtifact(UpdateOffer offer, DownloadOptions options = {});

// Fetches into target from the link, then the mirror (never after a 200 answer); true when the
// file holds the verified artifact. On false no file stands at target.
Task<bool> downloadArtifactTo(UpdateOffer offer, QString target, DownloadOptions options = {});

// Hands a verified artifact to the platform installer: true handed over, false refused; raises
// LinuxManualInstallRequired when the user must install it.
using DesktopInstallFn = std::function<Task<bool>(QString artifactPath, UpdateOffer offer)>;
using ArtifactDownloadFn = std::function<Task<std::optional<QString>>(UpdateOffer offer)>;
using OpenUriFn = std::function<bool(QUrl uri)>;

// Until the platform installers exist no desktop hand-off is made: refuses.
Task<bool> unavailableDesktopInstall(QString artifactPath, UpdateOffer offer);
// Opens the URI outside the client (browser, or the program of a local file).
bool openUpdate(QUrl uri);

struct InstallOptions {
    DesktopInstallFn desktopInstall = unavailableDesktopInstall;
    ArtifactDownloadFn download = [](UpdateOffer offer) { return downloadReleaseArtifact(std::move(offer)); };
    std::int64_t installedBuild = settings::kBuild;
    OpenUriFn open = openUpdate;
};

// None on a successful hand-off (on the desktop the process normally ends before that).
Task<std::optional<UpdateProblem>> installRelease(UpdateOffer offer, InstallOptions options = {});

}  // namespace qorv
