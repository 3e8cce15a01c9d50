/*
 * Exercises the two mobile update routes: opening a store link, and downloading, checking and
 * installing an Android package. The store test passes in an opener that records each link it is
 * given. The Android tests use a fake platform and a local HTTPS server; the fixture sets up
 * replies that let an install succeed, and each test overrides what it needs before calling
 * install(). An empty optional means success in both routes.
 */
#include "app/connection/core_client/qorv_core_platform.h"
#include "app/updates/mobile_install.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/digest.h"
#include "support/fake_core/fake_core.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using test::ScriptedResponse;

TEST(StoreRelease, OpensTheFirstStoreLinkThatOpensAndStopsAtAForeignOne) {
    ManifestRules rules;
    rules.storeHost = "apps.example";
    rules.betaHost = "beta.example";
    UpdateOffer offer;
    offer.platform = "ios";
    offer.url = "https://apps.example/app/qorv";
    offer.mirror = "https://beta.example/join/qorv";
    std::vector<QUrl> tried;
    // Builds an opener that records the link before answering, so refused links count as tried
    // too. The answer is a plain function pointer, so only lambdas without captures can be passed.
    auto opener = [&tried](bool (*answer)(const QUrl &)) {
        return [&tried, answer](QUrl uri) {
            tried.push_back(uri);
            return answer(uri);
        };
    };
    auto onlyBeta = opener([](const QUrl &u) { return u.host() == u"beta.example"; });
    EXPECT_EQ(test::runTask(openStoreRelease(offer, onlyBeta, rules)), std::nullopt);
    // The store link was tried first and refused, then the beta link opened.
    EXPECT_EQ(tried.size(), 2u);

    tried.clear();
    auto always = opener([](const QUrl &) { return true; });
    // These differ from an allowed link by host, port, user name or scheme. The opener would
    // accept anything, so a failure with nothing recorded shows that the link is checked before it
    // is opened.
    for (const QString &first : {QStringLiteral("https://evil.example/app"), QStringLiteral("https://apps.example:8443/app"),
                                QStringLiteral("https://u@apps.example/app"), QStringLiteral("http://apps.example/app")}) {
        offer.url = first;
        EXPECT_EQ(test::runTask(openStoreRelease(offer, always, rules)), UpdateProblem::failed) << first.toStdString();
    }
    EXPECT_TRUE(tried.empty()) << "the second link is not tried after a foreign first one";

    offer.url.clear();
    auto never = opener([](const QUrl &) { return false; });
    EXPECT_EQ(test::runTask(openStoreRelease(offer, never, rules)), UpdateProblem::failed);
    EXPECT_EQ(tried.size(), 1u) << "an empty link is left out";
}

class AndroidPackageTest : public ::testing::Test {
protected:
    AndroidPackageTest() : installed(fake) {
        server.route("/qorv.apk", ScriptedResponse::text(200, body, "application/vnd.android.package-archive"));
        fake->reply("canInstallPackages", engine::EncodableValue(true));
        // The platform reports the signer in upper case while the options hold it in lower case,
        // so a successful install depends on a comparison that ignores case.
        fake->reply("apkSignerSha256", engine::EncodableValue(signer.toUpper().toStdString()));
    }

    // Hash and size come from body, not from what the server currently sends, so a test can change
    // the route to produce a mismatch. The test CA is added so that the local server's certificate
    // is accepted.
    std::optional<UpdateProblem> install() {
        UpdateOffer offer;
        offer.platform = "android";
        offer.build = 61;
        offer.installable = true;
        offer.url = server.url("/qorv.apk").toString();
        offer.sha256 = QString::fromStdString(sha256Hex(body));
        offer.size = body.size();
        PackageInstallOptions options;
        options.folder = folder.path();
        options.download.extraCaCertificates = test::testCaCertificates();
        options.signerSha256 = signer;
        return test::runTask(installAndroidPackage(offer, options));
    }
    // The file name is built from the offer's build number, 61, so the two must change together.
    bool packageLeft() const { return QFile::exists(folder.path() + "/qorv-61.apk"); }

    const QByteArray body = QByteArray(5000, 'k');
    const QString signer = QString(64, u'a');
    std::shared_ptr<test::FakeQorvCorePlatform> fake = std::make_shared<test::FakeQorvCorePlatform>();
    // Must stay below fake: members are initialised in declaration order, and the constructor
    // passes fake to this one.
    test::ScopedQorvCorePlatform installed;
    test::HttpsServer server;
    QTemporaryDir folder;
};

TEST_F(AndroidPackageTest, AnUpperCaseSignerIsAcceptedAndThePackageRemoved) {
    EXPECT_EQ(install(), std::nullopt);
    ASSERT_EQ(fake->calls("installApk").size(), 1u);
    EXPECT_EQ(fake->lastCall("installApk")->text("path"), folder.path() + "/qorv-61.apk");
    EXPECT_FALSE(packageLeft());
}

TEST_F(AndroidPackageTest, PermissionSignerAndInstallerOutcomes) {
    fake->reply("canInstallPackages", engine::EncodableValue(false));
    EXPECT_EQ(install(), UpdateProblem::permission);
    EXPECT_EQ(fake->calls("openInstallSettings").size(), 1u);
    // Permission is asked for before anything is downloaded, so a refusal costs no request.
    EXPECT_TRUE(server.requests().empty());

    fake->reply("canInstallPackages", engine::EncodableValue(true));
    fake->reply("apkSignerSha256", engine::EncodableValue());
    EXPECT_EQ(install(), UpdateProblem::failed) << "no signer";
    fake->reply("apkSignerSha256", engine::EncodableValue(std::string(64, 'b')));
    EXPECT_EQ(install(), UpdateProblem::failed) << "another signer";
    EXPECT_TRUE(fake->calls("installApk").empty());
    EXPECT_FALSE(packageLeft());

    fake->reply("apkSignerSha256", engine::EncodableValue(signer.toStdString()));
    // The permission can also turn out to be missing at the install call itself. That opens the
    // settings again, which brings the running count to 2; another error code is reported as a
    // plain failure.
    fake->fail("installApk", "NEED_PERMISSION");
    EXPECT_EQ(install(), UpdateProblem::permission);
    EXPECT_EQ(fake->calls("openInstallSettings").size(), 2u);
    fake->fail("installApk", "INSTALL_FAILED");
    EXPECT_EQ(install(), UpdateProblem::failed);
    EXPECT_FALSE(packageLeft());
}

TEST_F(AndroidPackageTest, ADownloadThatDoesNotMatchFails) {
    // The server now sends 5001 bytes while the offer still describes 5000 and their hash. The
    // install must stop before the platform is asked for the signer, and leave no file.
    server.route("/qorv.apk", ScriptedResponse::text(200, body + "x", "application/octet-stream"));
    EXPECT_EQ(install(), UpdateProblem::failed);
    EXPECT_TRUE(fake->calls("apkSignerSha256").empty());
    EXPECT_FALSE(packageLeft());
}

}  // namespace
}  // namespace qorv
