/*
 * Opens a store page or installs a downloaded package, and reports the outcome as an optional
 * problem, where none means success. The package path asks the core for permission, then
 * downloads, compares the signer and installs, in that order. Its inner step turns standard
 * exceptions into a result, so the outer one can still delete the package afterwards.
 */
#include "mobile_install.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/connection/core_client/qorv_core.h"
#include "base/log.h"

namespace qorv {

namespace {

// port(443) yields 443 for a link that names no port, so such a link passes while one with port
// 8443 fails. Hosts must match exactly: a subdomain is refused.
bool storeLink(const QString &text, const ManifestRules &rules) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.port(443) != 443) return false;
    return url.host() == rules.storeHost || url.host() == rules.betaHost;
}

enum class Step { done, noPermission, failed };

Task<Step> downloadCheckInstall(QorvCore &core, UpdateOffer offer, QString package, PackageInstallOptions options) {
    try {
        const bool downloaded = co_await downloadArtifactTo(offer, package, options.download);
        if (!downloaded) co_return Step::failed;
        const std::optional<QString> signer = co_await core.apkSignerSha256(package);
        // options.signerSha256 must be lower case, since only the digest read from the package is
        // lowered. No digest counts as a mismatch, and neither case reaches installApk.
        if (!signer || signer->toLower() != options.signerSha256) co_return Step::failed;
        co_await core.installApk(package);
        co_return Step::done;
    } catch (const CoreError &error) {
        if (error.code() == u"NEED_PERMISSION") co_return Step::noPermission;
        QORV_WARN() << "package installation failed:" << error.code();
    } catch (const std::exception &error) {
        QORV_WARN() << "package installation failed:" << error.what();
    }
    co_return Step::failed;
}

}  // namespace

Task<std::optional<UpdateProblem>> openStoreRelease(UpdateOffer offer, OpenUriFn open, ManifestRules rules) {
    for (const QString &link : {offer.url, offer.mirror}) {
        if (link.isEmpty()) continue;
        if (!storeLink(link, rules)) co_return UpdateProblem::failed;
        // When the opener returns false, the mirror gets its turn.
        if (open(QUrl(link))) co_return std::nullopt;
    }
    co_return UpdateProblem::failed;
}

Task<std::optional<UpdateProblem>> installAndroidPackage(UpdateOffer offer, PackageInstallOptions options) {
    QorvCore core;
    if (!(co_await core.canInstallPackages())) {
        co_await core.openInstallSettings();
        co_return UpdateProblem::permission;
    }
    const QString folder = options.folder.isEmpty() ? QDir::tempPath() : options.folder;
    const QString package = folder + QStringLiteral("/qorv-") + QString::number(offer.build) + QStringLiteral(".apk");
    const Step step = co_await downloadCheckInstall(core, std::move(offer), package, options);
    // Deleted before the settings call below, which may throw and would then skip a later removal.
    QFile::remove(package);
    if (step == Step::noPermission) {
        co_await core.openInstallSettings();
        co_return UpdateProblem::permission;
    }
    if (step == Step::failed) co_return UpdateProblem::failed;
    co_return std::nullopt;
}

}  // namespace qorv
