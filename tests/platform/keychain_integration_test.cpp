// The secure store on the real keychain path: QtKeychain against gnome-keyring's Secret Service
// in a private D-Bus session (run_with_keyring.sh sets it up).
#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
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

// The keyring's own collection, locked or unlocked again, through the Secret Service.
bool setLocked(bool locked) {
    QProcess call;
    call.start(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                locked ? QStringLiteral("org.freedesktop.Secret.Service.Lock")
                       : QStringLiteral("org.freedesktop.Secret.Service.Unlock"),
                QStringLiteral("[objectpath '/org/freedesktop/secrets/collection/login']")});
    return call.waitForFinished(10000) && call.exitCode() == 0;
}

QStringList keptCopies(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList({QStringLiteral("*.lost-*")}, QDir::Files);
}

// The store's key removed from the keyring behind the client's back.
bool clearKeyringEntry(const QString &service) {
    QProcess clear;
    clear.start(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("server"), service,
                                                QStringLiteral("user"), QStringLiteral("secure-store-key")});
    return clear.waitForFinished(10000) && clear.exitCode() == 0;
}

TEST(KeychainIntegration, AKeyGoneFromTheKeyringSetsTheFileAsideAndANewKeyIsMade) {
    if (qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) GTEST_SKIP() << "needs run_with_keyring.sh";
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) GTEST_SKIP() << "needs secret-tool";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    const QString service = QStringLiteral("QORV Client lost test");
    runTask(std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service))
                ->write("subscription", "qorv://link?token=lost"));
    ASSERT_TRUE(clearKeyringEntry(service));

    auto store = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service));
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
    EXPECT_EQ(keptCopies(dir).size(), 1);
    runTask(store->write("subscription", "qorv://link?token=again"));
    EXPECT_TRUE(runTask(std::make_shared<KeychainKeyProvider>(service)->loadKey()).has_value());
    auto restarted = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service));
    EXPECT_EQ(runTask(restarted->read("subscription")), QStringLiteral("qorv://link?token=again"));
}

// The keyring loses the entry (as when another keyring or Secret Service answers), the link is
// added again under a new key, and then the first key is back: so is the store it sealed.
TEST(KeychainIntegration, AKeyBackInTheKeyringBringsBackTheStoreItSealed) {
    if (qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) GTEST_SKIP() << "needs run_with_keyring.sh";
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) GTEST_SKIP() << "needs secret-tool";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    const QString service = QStringLiteral("QORV Client returning test");
    const auto store = [&] { return std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service)); };
    runTask(store()->write("subscription", "qorv://link?token=first"));
    const auto first = runTask(std::make_shared<KeychainKeyProvider>(service)->loadKey());
    ASSERT_TRUE(first.has_value());

    ASSERT_TRUE(clearKeyringEntry(service));
    auto second = store();
    EXPECT_EQ(runTask(second->read("subscription")), std::nullopt);
    runTask(second->write("subscription", "qorv://link?token=second"));
    ASSERT_TRUE(clearKeyringEntry(service));
    runTask(std::make_shared<KeychainKeyProvider>(service)->storeKey(*first));

    EXPECT_EQ(runTask(store()->read("subscription")), QStringLiteral("qorv://link?token=first"));
    EXPECT_EQ(keptCopies(dir).size(), 1) << "the second store is kept aside in its turn";
}

TEST(KeychainIntegration, ALockedKeyringIsNotAMissingKeyAndNothingIsSetAside) {
    if (qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) GTEST_SKIP() << "needs run_with_keyring.sh";
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty()) GTEST_SKIP() << "needs gdbus";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    const QString service = QStringLiteral("QORV Client locked test");
    runTask(std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service))
                ->write("subscription", "qorv://link?token=locked"));
    ASSERT_TRUE(setLocked(true));
    // No prompt can be shown here: the unlock fails, as a dismissed one does.
    auto store = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(service));
    try {
        const auto value = runTask(store->read("subscription"));
        ADD_FAILURE() << "a locked keyring read as " << (value ? "the value" : "an empty store");
    } catch (const SecureStoreError &e) {
        EXPECT_EQ(e.problem(), SecureStoreError::Problem::keyUnavailable);
    }
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(keptCopies(dir).isEmpty()) << "nothing is set aside";

    // Asked again by the next operation, and still no new key while it stays locked.
    EXPECT_THROW(runTask(store->write("subscription", "qorv://link?token=other")), SecureStoreError);
    EXPECT_TRUE(keptCopies(dir).isEmpty());
    // (It stays locked until the test below replaces the daemon.)
}

// Runs last: the keyring's daemon is replaced by an unlocked one, as when the Secret Service is
// restarted or another one takes the name over. The watch reports it, and a provider that met
// the locked keyring before reads the key from the new daemon.
TEST(KeychainIntegration, ANewSecretServiceOnTheBusIsReportedAndAnswersTheNextRead) {
    if (qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) GTEST_SKIP() << "needs run_with_keyring.sh";
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty()) GTEST_SKIP() << "needs gdbus";
    // The entry of the test above, in the keyring it left locked.
    auto keys = std::make_shared<KeychainKeyProvider>(QStringLiteral("QORV Client locked test"));
    EXPECT_THROW(runTask(keys->loadKey()), SecureStoreError);
    EXPECT_THROW(runTask(keys->loadKey()), SecureStoreError);

    int appeared = 0;
    auto watch = KeychainKeyProvider::watchAppearing([&] { ++appeared; });
    ASSERT_TRUE(watch);
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    daemon.write("test-keyring-password");
    daemon.closeWriteChannel();
    ASSERT_TRUE(daemon.waitForFinished(20000));
    EXPECT_TRUE(test::waitUntil([&] { return appeared > 0; }));

    const auto key = runTask(keys->loadKey());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), KeyProvider::kKeyBytes);
}

}  // namespace
}  // namespace qorv
