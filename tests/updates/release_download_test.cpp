/*
 * Tests the download of a release artifact and the install step that follows it. The download
 * fixture scripts a local HTTPS server with a main and a mirror path, then looks at the returned
 * file, the number of requests and what is left on disk. The install fixture swaps the download,
 * the installer and the opener for lambdas, so what is tested is which problem installRelease
 * reports and when it deletes the folder.
 */
#include "app/updates/release_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/digest.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using std::chrono::milliseconds;
using test::ScriptedResponse;

// 300,000 bytes that can be made again at will. As 7 is odd, the low byte of i * 7 runs through
// all 256 values before it repeats.
QByteArray artifact() {
    QByteArray a;
    for (int i = 0; i < 300'000; ++i) a.append(static_cast<char>(i * 7));
    return a;
}

class ReleaseDownloadTest : public ::testing::Test {
protected:
    UpdateOffer offer() const {
        UpdateOffer o;
        o.version = "0.1.60";
        o.build = 61;
        o.platform = "linux";
        o.installable = true;
        o.url = server.url("/dl/QORV.tar.gz").toString();
        o.mirror = server.url("/mirror/QORV.tar.gz").toString();
        // Digest and size are taken from body, so the offer fits exactly that content. Tests break
        // the match by changing what the server sends, not the offer.
        o.sha256 = QString::fromStdString(sha256Hex(body));
        o.size = body.size();
        return o;
    }
    DownloadOptions options() const {
        DownloadOptions d;
        d.directory = parent.path();
        d.extraCaCertificates = test::testCaCertificates();
        d.openTimeout = milliseconds(2000);
        d.headTimeout = milliseconds(2000);
        // Far shorter than the other limits, so the stalled download below fails after about 300
        // ms without data.
        d.chunkTimeout = milliseconds(300);
        return d;
    }
    // Sends the body in 64 KiB pieces: the 300,000 bytes go out as four full pieces and a last one
    // of 37,856.
    static ScriptedResponse paced(QByteArray b) {
        auto r = ScriptedResponse::text(200, std::move(b), "application/octet-stream");
        r.pieceSize = 64 * 1024;
        return r;
    }
    std::optional<QString> download(UpdateOffer o) { return test::runTask(downloadReleaseArtifact(std::move(o), options())); }
    QStringList leftOver() const { return QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QByteArray body = artifact();
    QTemporaryDir parent;
    test::HttpsServer server;
};

TEST_F(ReleaseDownloadTest, TheVerifiedFileInAPrivateFolder) {
    server.route("/dl/QORV.tar.gz", paced(body));
    const auto file = download(offer());
    ASSERT_TRUE(file);
    const QFileInfo info(*file);
    EXPECT_EQ(info.fileName(), "QORV-61.tar.gz");
    // The file sits in a folder of its own directly below the given directory, not in that
    // directory itself.
    EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QFileInfo(parent.path()).absoluteFilePath());
    EXPECT_TRUE(info.absoluteDir().dirName().startsWith("qorv-update-"));
    // In QFile's permission bits 0x0070 is the group and 0x0007 is everyone else, so only the
    // owner's bits may be set.
    EXPECT_EQ(QFile::permissions(info.absolutePath()) & 0x0077, 0) << "no access for group and others";
    EXPECT_EQ(read(*file), body);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ReleaseDownloadTest, TheMirrorWhenTheLinkGivesNoAnswer) {
    struct Case {
        const char *label;
        ScriptedResponse first;
    };
    // 8 MiB in 1 KiB pieces with 50 ms between them would take about 410 seconds, so the mirror is
    // reached in reasonable time only if the error body is not read to its end.
    auto endless503 = ScriptedResponse::text(503, QByteArray(8 * 1024 * 1024, 'x'));
    endless503.pieceSize = 1024;
    endless503.pieceDelay = milliseconds(50);
    const std::vector<Case> cases = {
        {"503", ScriptedResponse::text(503, "busy")},
        {"endless 503 body", endless503},
        {"404", ScriptedResponse::text(404, "gone")},
    };
    for (const Case &c : cases) {
        server.clearRoutes();
        server.clearLog();
        server.route("/dl/QORV.tar.gz", c.first);
        server.route("/mirror/QORV.tar.gz", paced(body));
        const auto file = download(offer());
        ASSERT_TRUE(file) << c.label;
        EXPECT_EQ(read(*file), body) << c.label;
        // The fixture is shared by all cases, so each removes its finished download before the
        // next starts.
        QDir(QFileInfo(*file).absolutePath()).removeRecursively();
    }
    // A link on a closed port.
    UpdateOffer o = offer();
    // No server listens here, so the connection itself fails and there is no HTTP status to judge
    // by.
    o.url = QStringLiteral("https://127.0.0.1:%1/dl/QORV.tar.gz").arg(test::HttpsServer::closedPort());
    const auto file = download(o);
    ASSERT_TRUE(file);
    EXPECT_EQ(read(*file), body);
}

TEST_F(ReleaseDownloadTest, AWrongArtifactLeavesNothingAndTheMirrorIsNotTriedAfterA200) {
    struct Case {
        const char *label;
        ScriptedResponse response;
    };
    // One changed bit keeps the length right, so only the digest can tell this body from the real
    // one.
    QByteArray flipped = body;
    flipped[1000] = static_cast<char>(flipped[1000] ^ 1);
    auto stalled = paced(body);
    // The stalled answer goes silent with the connection open, so the chunk timeout has to end it;
    // the cut one below closes the connection after as many bytes.
    stalled.stallAfterBodyBytes = 100'000;
    auto cut = paced(body);
    cut.closeAfterBodyBytes = 100'000;
    const std::vector<Case> cases = {
        {"one byte longer", paced(body + "x")},
        {"much longer, length announced", paced(body + QByteArray(100'000, 'x'))},
        {"one byte shorter", paced(body.left(body.size() - 1))},
        {"wrong digest", paced(flipped)},
        {"stalled", stalled},
        {"cut off", cut},
        {"empty", paced({})},
    };
    for (const Case &c : cases) {
        server.clearRoutes();
        server.clearLog();
        server.route("/dl/QORV.tar.gz", c.response);
        // The mirror would deliver the right file, so a failed download together with a single
        // request shows that a 200 answer settles the matter, even with a bad body.
        server.route("/mirror/QORV.tar.gz", paced(body));
        EXPECT_FALSE(download(offer())) << c.label;
        EXPECT_EQ(server.requestCount(), 1) << c.label << ": mirror not tried";
        EXPECT_EQ(leftOver(), QStringList()) << c.label;
    }
}

TEST_F(ReleaseDownloadTest, LongerBodyWithoutLengthFailsAtThePassingChunk) {
    auto r = paced(body + QByteArray(4 * 1024 * 1024, 'x'));
    // Chunked framing announces no length, so the excess can be noticed only by counting the bytes
    // as they arrive.
    r.framing = ScriptedResponse::Framing::chunked;
    r.pieceDelay = milliseconds(20);
    server.route("/dl/QORV.tar.gz", r);
    EXPECT_FALSE(download(offer()));
    EXPECT_EQ(leftOver(), QStringList());
}

TEST_F(ReleaseDownloadTest, NoDownloadForOffersThatCannotBeInstalledHere) {
    UpdateOffer o = offer();
    o.installable = false;
    EXPECT_FALSE(download(o));
    o = offer();
    o.platform = "android";
    EXPECT_FALSE(download(o));
    // Covers both offers above: each is turned down before a connection is made.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(leftOver(), QStringList());
}

// The extension is matched without regard to case, after the query and the fragment are cut off.
// Only the end of the path counts, so a.tar.gz.exe gives .exe, and an ending that is not known,
// such as a bare .gz, gives .bin.
TEST(ArtifactExtension, FromThePathOnly) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"https://x/QORV.TAR.GZ?x=1", ".tar.gz"}, {"https://x/dl?f=a.zip", ".bin"},
        {"https://x/a.AppImage#b", ".appimage"},  {"https://x/a.tar.gz.exe", ".exe"},
        {"https://x/a.msi", ".msi"},              {"https://x/a.deb", ".deb"},
        {"https://x/a.rpm", ".rpm"},              {"https://x/a.dmg", ".dmg"},
        {"https://x/a.gz", ".bin"},
    };
    for (const auto &[url, ext] : cases) EXPECT_EQ(artifactExtension(url), ext) << url;
}

// installRelease with its steps replaced.
class InstallReleaseTest : public ::testing::Test {
protected:
    // Builds what a finished download leaves behind: a qorv-update- folder with the artifact in
    // it, so that the cleanup has something real to delete.
    void SetUp() override {
        QTemporaryDir made(parent.path() + "/qorv-update-XXXXXX");
        // Without this the folder would vanish when made goes out of scope at the end of SetUp.
        // The parent folder removes it after the test.
        made.setAutoRemove(false);
        folder = made.path();
        file = folder + "/QORV-61.tar.gz";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("artifact");
    }
    UpdateOffer offer(const char *platform = "linux", std::int64_t build = 61) const {
        UpdateOffer o;
        o.build = build;
        o.platform = platform;
        o.installable = true;
        return o;
    }
    // Replaces each outside step: the download hands back the prepared file and counts its calls,
    // the installer is the caller's, and the opener records the address. The lambdas hold this, so
    // the options must not outlive the fixture.
    InstallOptions options(std::function<Task<bool>(QString, UpdateOffer)> install) {
        InstallOptions o;
        o.download = [this](UpdateOffer) -> Task<std::optional<QString>> {
            ++downloads;
            co_return QString(file);  // a copy: QCoro moves from a named member
        };
        o.desktopInstall = std::move(install);
        o.open = [this](QUrl uri) {
            opened.push_back(uri);
            // Reports that nothing could be opened; the manual case below still has to end as
            // manualInstall.
            return false;
        };
        return o;
    }
    std::optional<UpdateProblem> install(UpdateOffer o, InstallOptions opts) {
        return test::runTask(installRelease(std::move(o), std::move(opts)));
    }

    QTemporaryDir parent;
    QString folder, file;
    int downloads = 0;
    std::vector<QUrl> opened;
};

// Lets a plain lambda hand back a Task with a fixed result without being a coroutine itself.
Task<bool> answer(bool value) { co_return value; }

TEST_F(InstallReleaseTest, OutcomesOfTheHandOff) {
    // The three outcomes share one folder, so the order matters: the refused install comes last
    // because it deletes what the first two check.
    EXPECT_EQ(install(offer(), options([](QString, UpdateOffer) { return answer(true); })), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(file));

    EXPECT_EQ(install(offer(), options([](QString, UpdateOffer) -> Task<bool> {
                  throw LinuxManualInstallRequired();
                  // Never reached, but the co_return makes the lambda a coroutine, so the
                  // exception travels in the task as it would from a real installer.
                  co_return false;
              })),
              UpdateProblem::manualInstall);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFileInfo::exists(file)) << "kept for the user";

    EXPECT_EQ(install(offer(), options([](QString, UpdateOffer) { return answer(false); })), UpdateProblem::failed);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a refused artifact is removed";
}

TEST_F(InstallReleaseTest, AnInstallerErrorIsAFailureAndCleansUp) {
    EXPECT_EQ(install(offer(), options([](QString, UpdateOffer) -> Task<bool> {
                  throw std::runtime_error("Update preparation failed");
                  co_return true;
              })),
              UpdateProblem::failed);
    // An exception from the installer is treated like a refusal: the whole folder goes, not just
    // the file.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(InstallReleaseTest, NothingIsFetchedForAnOfferThatCannotBeInstalled) {
    // Would report success if it were called, so each failure below must come from the checks made
    // before the download.
    auto never = [](QString, UpdateOffer) { return answer(true); };
    EXPECT_EQ(install(offer("windows", 59), options(never)), UpdateProblem::failed) << "not newer";
    UpdateOffer o = offer();
    o.installable = false;
    EXPECT_EQ(install(o, options(never)), UpdateProblem::failed);
    EXPECT_EQ(install(offer("plan9"), options(never)), UpdateProblem::failed);
    // Counts over all three offers: an old build, one marked as not installable and an unknown
    // platform.
    EXPECT_EQ(downloads, 0);
}

TEST_F(InstallReleaseTest, WithoutAnInstallerTheDownloadIsRefused) {
    InstallOptions o = options(unavailableDesktopInstall);
    EXPECT_EQ(install(offer(), o), UpdateProblem::failed);
    // The refusal comes after the download has handed over its file, so the folder still has to be
    // cleaned up.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
}  // namespace qorv
