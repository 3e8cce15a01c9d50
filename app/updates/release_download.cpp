/*
 * Streams an artifact to disk while counting and hashing it, and by default lets a desktop
 * installer have it only once both values match the offer. installRelease screens the offer and
 * calls the injected download, normally downloadReleaseArtifact, which makes the folder and leaves
 * the transfer to downloadArtifactTo. Responsibility for the folder moves with the returned path:
 * a failed download removes it itself, and after a good one installRelease does so unless the file
 * was handed over or is left for manual installation.
 */
#include "release_download.h"

#include <memory>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/platform/http_client.h"
#include "app/updates/release_http_client.h"
#include "app/updates/release_manifest.h"
#include "base/digest.h"
#include "base/log.h"

namespace qorv {

namespace {

constexpr char kFolderPrefix[] = "qorv-update-";

bool isDesktop(const QString &p) { return p == u"macos" || p == u"windows" || p == u"linux"; }

// The body goes to the file and the digest chunk by chunk and is dropped: memory stays flat
// whatever the artifact's size.
class HashedWriter {
public:
    HashedWriter(const QString &path, std::int64_t size) : file_(path), size_(size) {}

    void open() {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateFormatError("artifact not writable");
    }

    void write(QByteArrayView chunk) {
        // Counted before writing, so bytes past the size never reach the disk: with size 1000 and
        // two chunks of 600, the second raises the count to 1200 and throws while only the first
        // 600 were written.
        count_ += chunk.size();
        if (count_ > size_) throw UpdateFormatError("artifact longer than the manifest");
        sha_.update(chunk.data(), static_cast<std::size_t>(chunk.size()));
        if (file_.write(chunk.data(), chunk.size()) != chunk.size()) throw UpdateFormatError("artifact not writable");
    }

    // Closes the file; true when count and digest are the manifest's.
    bool finish(const QString &sha256) {
        // Flushing first brings out write errors that buffering had held back. A body that is too
        // short fails on the count, and its digest is then not even computed.
        const bool flushed = file_.flush();
        file_.close();
        return flushed && file_.error() == QFileDevice::NoError && count_ == size_ &&
               QString::fromStdString(sha_.finalHex()) == sha256;
    }

    // Also works for a writer that was never opened, as after an error before the first body
    // piece. Closing comes first because Windows normally refuses to delete an open file.
    void discard() {
        file_.close();
        QFile::remove(file_.fileName());
    }

private:
    QFile file_;
    Sha256 sha_;
    std::int64_t size_;
    std::int64_t count_ = 0;
};

// An injected download may return a file from some other folder; the prefix test keeps the
// recursive delete away from it.
void removeDownloadFolder(const QString &artifactPath) {
    const QFileInfo info(artifactPath);
    QDir folder = info.absoluteDir();
    if (folder.dirName().startsWith(QLatin1String(kFolderPrefix))) folder.removeRecursively();
}

}  // namespace

QString artifactExtension(const QString &url) {
    const QString path = QUrl(url).path().toLower();
    // Only the end of the lowered path counts: /a/QORV.TAR.GZ?x=1 gives .tar.gz, and a path with
    // none of these endings gives .bin.
    for (const char *ext : {".tar.gz", ".appimage", ".zip", ".dmg", ".exe", ".msi", ".deb", ".rpm"}) {
        if (path.endsWith(QLatin1String(ext))) return QString::fromLatin1(ext);
    }
    return QStringLiteral(".bin");
}

Task<bool> downloadArtifactTo(UpdateOffer offer, QString target, DownloadOptions options) {
    // Keeps a client made here alive across the awaits; one passed in is only borrowed and must
    // outlive this task.
    std::unique_ptr<ReleaseHttpClient> own;
    ReleaseHttpClient *client = options.client;
    if (!client) {
        own = std::make_unique<ReleaseHttpClient>();
        client = own.get();
    }
    for (const QString &link : {offer.url, offer.mirror}) {
        if (link.isEmpty()) continue;
        QFile::remove(target);
        // The body callback holds a share of the writer, while it takes opened by reference, which
        // works because that flag lives in this coroutine's frame during the await.
        auto writer = std::make_shared<HashedWriter>(target, offer.size);
        bool opened = false;
        HttpRequest request;
        request.url = QUrl(link);
        request.maxRedirects = 10;  // CDNs redirect; https to https only
        request.connectTimeout = options.openTimeout;
        request.headTimeout = options.headTimeout;
        request.bodyInactivity = options.chunkTimeout;
        // The size check is the writer's, with its own message; this only backs it up.
        request.maxBodyBytes = offer.size + 1;
        request.extraCaCertificates = options.extraCaCertificates;
        request.client = client;
        request.onBodyPiece = [writer, &opened](QByteArrayView piece) {
            // Opening waits for the first piece, so a link that fails before its body creates no
            // file.
            if (!opened) {
                writer->open();
                opened = true;
            }
            writer->write(piece);
        };
        try {
            const HttpResponse response = co_await httpRequest(std::move(request));
            if (response.status == 200) {
                if (!opened) writer->open();  // an empty body: checked like any other
                if (writer->finish(offer.sha256)) co_return true;
                throw UpdateFormatError("artifact does not match the manifest");
            }
            // Any other status drops what was written and lets the loop go on to the mirror.
            writer->discard();
        } catch (const std::exception &error) {
            writer->discard();
            QORV_WARN() << "release download from" << redactUrl(link) << "failed:" << error.what();
            // A 200 answer was being streamed: the mirror is not tried.
            if (client->lastAnsweredOk() || opened) co_return false;
        }
    }
    co_return false;
}

Task<std::optional<QString>> downloadReleaseArtifact(UpdateOffer offer, DownloadOptions options) {
    if (!offer.installable || !isDesktop(offer.platform)) co_return std::nullopt;
    const QString parent = options.directory.isEmpty() ? QDir::tempPath() : options.directory;
    QTemporaryDir folder(parent + QStringLiteral("/") + QLatin1String(kFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!folder.isValid()) co_return std::nullopt;
    // The folder must outlive this object because a path inside it is returned; from here on a
    // failure has to delete it explicitly.
    folder.setAutoRemove(false);
    const QString folderPath = folder.path();
    // Built before offer is moved into the download below.
    const QString file = folderPath + QStringLiteral("/QORV-") + QString::number(offer.build) + artifactExtension(offer.url);
    bool ok = false;
    try {
        ok = co_await downloadArtifactTo(std::move(offer), file, std::move(options));
    } catch (...) {
        ok = false;
    }
    if (ok) co_return file;
    QDir(folderPath).removeRecursively();
    co_return std::nullopt;
}

Task<bool> unavailableDesktopInstall(QString, UpdateOffer) {
    QORV_WARN() << "no desktop installer in this build";
    co_return false;
}

bool openUpdate(QUrl uri) { return QDesktopServices::openUrl(uri); }

Task<std::optional<UpdateProblem>> installRelease(UpdateOffer offer, InstallOptions options) {
    if (!offer.installable) co_return UpdateProblem::failed;
    // An equal build is refused too: with build 50 installed, a desktop offer needs 51 or higher.
    if (offer.platform != u"android" && offer.build <= options.installedBuild) co_return UpdateProblem::failed;
    // The store link ("ios") and the signed package ("android") are not handled by this client yet.
    if (!isDesktop(offer.platform)) co_return UpdateProblem::failed;

    std::optional<QString> file;
    try {
        file = co_await options.download(offer);
    } catch (const std::exception &error) {
        QORV_WARN() << "release download failed:" << error.what();
    }
    if (!file) co_return UpdateProblem::failed;
    try {
        const bool handedOver = co_await options.desktopInstall(*file, offer);
        // A refusal leaves the try block and reaches the same cleanup as an error.
        if (handedOver) co_return std::nullopt;
    } catch (const LinuxManualInstallRequired &) {
        options.open(QUrl::fromLocalFile(QFileInfo(*file).absoluteFilePath()));
        co_return UpdateProblem::manualInstall;
    } catch (const std::exception &error) {
        QORV_WARN() << "release installation failed:" << error.what();
    } catch (...) {
        QORV_WARN() << "release installation failed";
    }
    // Each failed attempt would otherwise leave a whole artifact in the temporary folder.
    removeDownloadFolder(*file);
    co_return UpdateProblem::failed;
}

}  // namespace qorv
