// The secure store on the real keychain path: QtKeychain against gnome-keyring's Secret Service
// in a private D-Bus session (run_with_keyring.sh sets it up).
#include <gtest/gtest.h>

#include <iostream>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/platform/keychain_key_provider.h"
#include "app/platform/sealed_file_store.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using test::runTask;

TEST(KeychainIntegration, TheKeyLivesInTheKeyringAndOpensTheFileAgain) {
    if (qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) GTEST_SKIP() << "needs run_with_keyring.sh";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    const QString service = QStringLiteral("QORV Client test");

    auto first = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service));
    runTask(first->write("subscription", "qorv://link?token=integration"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("integration"));

    // A new provider and store, as after a restart: the key comes back from the keyring.
    auto second = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service));
    EXPECT_EQ(runTask(second->read("subscription")), QStringLiteral("qorv://link?token=integration"));

    auto provider = std::make_shared<KeychainKeyProvider>(service);
    const auto key = runTask(provider->loadKey());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), KeyProvider::kKeyBytes);

    // The key is in the Secret Service itself, not in some fallback.
    if (!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
        QProcess lookup;
        lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                                     QStringLiteral("user"), QStringLiteral("secure-store-key")});
        ASSERT_TRUE(lookup.waitForFinished(10000));
        EXPECT_EQ(QByteArray::fromBase64(lookup.readAllStandardOutput().trimmed()), *key);
    } else {
        std::cout << "secret-tool missing (libsecret-tools): keyring contents not checked\n";
    }

    // Another entry holds no key yet: none, not an error.
    EXPECT_EQ(runTask(std::make_shared<KeychainKeyProvider>(service, QStringLiteral("absent"))->loadKey()), std::nullopt);
}

}  // namespace
}  // namespace qorv
