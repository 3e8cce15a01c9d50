// The keychain provider's reading of what the keychain answers, over a keychain in memory: which
// answers mean "no key", and that a locked keyring is asked to unlock once per run.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include "app/platform/keychain_key_provider.h"
#include "app/platform/sealed_file_store.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using test::runTask;
using ItemState = KeychainKeyProvider::ItemState;
using Outcome = KeychainKeyProvider::ReadResult::Outcome;

// A keychain whose answers the test sets; every read is where a real one could prompt.
struct Keychain {
    Outcome outcome = Outcome::found;
    ItemState state = ItemState::unlocked;
    QByteArray key = QByteArray(KeyProvider::kKeyBytes, '\x11');
    int reads = 0;

    std::shared_ptr<KeychainKeyProvider> provider() {
        KeychainKeyProvider::Backend backend;
        backend.read = [this]() -> Task<KeychainKeyProvider::ReadResult> {
            ++reads;
            co_return KeychainKeyProvider::ReadResult{outcome, outcome == Outcome::found ? key : QByteArray(), 0};
        };
        backend.itemState = [this]() -> Task<ItemState> { co_return state; };
        return std::make_shared<KeychainKeyProvider>(QStringLiteral("test"), QStringLiteral("entry"), std::move(backend));
    }
};

std::optional<std::optional<QByteArray>> loadOrError(KeychainKeyProvider &provider) {
    try {
        return runTask(provider.loadKey());
    } catch (const SecureStoreError &e) {
        EXPECT_EQ(e.problem(), SecureStoreError::Problem::keyUnavailable);
        return std::nullopt;
    }
}

TEST(KeychainKeyProvider, WithoutASessionBusAReadFailsInsteadOfWaitingForever) {
    // The real keychain, with no bus to reach it on: unavailable, at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qorv-test-bus");
    KeychainKeyProvider provider(QStringLiteral("qorv-test"), QStringLiteral("entry"));
    EXPECT_EQ(loadOrError(provider), std::nullopt);
}

TEST(KeychainKeyProvider, OnlyAnEntryTheSecretServiceDoesNotListIsNoKey) {
    struct Case {
        const char *name;
        Outcome outcome;
        ItemState state;
        bool noKey;  // else: unavailable
    } const cases[] = {
        {"not found, not listed", Outcome::notFound, ItemState::none, true},
        {"not found, listed locked", Outcome::notFound, ItemState::locked, false},
        {"not found, listed unlocked", Outcome::notFound, ItemState::unlocked, false},
        {"not found, the search failed", Outcome::notFound, ItemState::unknown, false},
        {"failed, not listed", Outcome::failed, ItemState::none, false},
        {"failed, the search failed", Outcome::failed, ItemState::unknown, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Keychain keychain{c.outcome, c.state};
        const auto loaded = loadOrError(*keychain.provider());
        if (c.noKey) EXPECT_EQ(loaded, std::optional<std::optional<QByteArray>>(std::in_place));
        else EXPECT_EQ(loaded, std::nullopt);
    }
}

TEST(KeychainKeyProvider, SearchRepliesAreReadStrictly) {
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                             QStringLiteral("/org/freedesktop/secrets"),
                                                             QStringLiteral("org.freedesktop.Secret.Service"),
                                                             QStringLiteral("SearchItems"));
    const QList<QDBusObjectPath> none;
    const QList<QDBusObjectPath> one{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login/1"))};
    const auto reply = [&](const QList<QDBusObjectPath> &unlocked, const QList<QDBusObjectPath> &locked) {
        return call.createReply(QVariantList{QVariant::fromValue(unlocked), QVariant::fromValue(locked)});
    };
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(reply(none, none)), ItemState::none);
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(reply(one, none)), ItemState::unlocked);
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(reply(none, one)), ItemState::locked);
    // A call that failed, or a reply of another shape, is never "no item".
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(
                  call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), QStringLiteral("gone"))),
              ItemState::unknown);
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(call.createReply(QVariantList{QVariant::fromValue(none)})),
              ItemState::unknown);
    EXPECT_EQ(KeychainKeyProvider::itemStateOfSearchReply(QDBusMessage()), ItemState::unknown);
}

// A start-up asks the store several times before the user answers anything: the prefetch, the
// link, the cached profile and more. A locked keyring whose prompt was dismissed is not asked
// again until it was unlocked some other way.
TEST(KeychainKeyProvider, ALockedKeyringIsAskedToUnlockOncePerRun) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    Keychain keychain;
    auto keys = keychain.provider();
    runTask(std::make_shared<SealedFileStore>(path, keys)->write("subscription", "link"));
    const int before = keychain.reads;

    keychain.outcome = Outcome::notFound;  // a dismissed prompt, as QtKeychain reports it
    keychain.state = ItemState::locked;
    auto provider = keychain.provider();   // a new run
    auto store = std::make_shared<SealedFileStore>(path, provider);
    store->prefetch();
    for (const char *key : {"subscription", "profile_cache_v2", "install-id", "support", "report"})
        EXPECT_THROW(runTask(store->read(key)), SecureStoreError) << key;
    EXPECT_EQ(keychain.reads - before, 1);
    EXPECT_TRUE(QFile::exists(path));

    // Unlocked from the desktop's keyring tool: the next read gets the key without a prompt.
    keychain.outcome = Outcome::found;
    keychain.state = ItemState::unlocked;
    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("link"));
    EXPECT_EQ(keychain.reads - before, 2);
}

}  // namespace
}  // namespace qorv
