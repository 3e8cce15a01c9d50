#include "keychain_key_provider.h"

#include <memory>

#include <qt6keychain/keychain.h>

#ifdef QORV_SECRET_SERVICE
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QLibrary>
#include <QMap>
#endif

#include "base/log.h"

namespace qorv {
namespace {

// Runs the job to its end without a nested event loop.
Task<> runJob(QKeychain::Job &job) {
    Completer<> done;
    auto future = done.future();
    // Queued: the awaiting coroutine deletes the job, which must not happen while the job is
    // still inside its own finished() emission.
    QObject::connect(
        &job, &QKeychain::Job::finished, &job, [&done](QKeychain::Job *) { done.complete(); }, Qt::QueuedConnection);
    job.start();
    co_await future;
}

#ifdef QORV_SECRET_SERVICE
// QtKeychain reports "entry not found" also for a locked collection whose unlock prompt failed or
// was dismissed. The Secret Service lists items of locked collections too, and never prompts for
// a search: only when it lists none for the entry is it gone.
Task<KeychainKeyProvider::ItemState> searchSecretService(QString service, QString entry) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    (void)registered;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), entry}});
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the call is a null one, whose watcher never reports it finished.
    if (!bus.isConnected()) co_return KeychainKeyProvider::ItemState::unknown;
    QDBusPendingCall pending = bus.asyncCall(call, 10'000);
    if (!pending.isFinished()) {
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
        Completer<> done;
        auto future = done.future();
        QObject::connect(
            watcher.get(), &QDBusPendingCallWatcher::finished, watcher.get(),
            [&done](QDBusPendingCallWatcher *) { done.complete(); }, Qt::QueuedConnection);
        co_await future;
    }
    co_return KeychainKeyProvider::itemStateOfSearchReply(pending.reply());
}

// QtKeychain reaches the Secret Service through libsecret, which keeps its connection to the
// service, and the session opened on it, for the rest of the process: after another daemon took
// the name over, every read would go to a session the new one does not know. Dropped when the
// owner changes, so the next read opens a new one.
void dropSecretServiceConnection() {
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect) disconnect();
}
#endif

KeychainKeyProvider::Backend keychainBackend(const QString &service, const QString &entry) {
    KeychainKeyProvider::Backend backend;
    backend.read = [service, entry]() -> Task<KeychainKeyProvider::ReadResult> {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(entry);
        co_await runJob(*job);
        using Outcome = KeychainKeyProvider::ReadResult::Outcome;
        switch (job->error()) {
        case QKeychain::NoError: co_return KeychainKeyProvider::ReadResult{Outcome::found, job->binaryData(), 0};
        case QKeychain::EntryNotFound: co_return KeychainKeyProvider::ReadResult{Outcome::notFound, {}, 0};
        default: co_return KeychainKeyProvider::ReadResult{Outcome::failed, {}, int(job->error())};
        }
    };
    backend.itemState = [service, entry]() -> Task<KeychainKeyProvider::ItemState> {
#ifdef QORV_SECRET_SERVICE
        auto search = searchSecretService(service, entry);
        co_return co_await search;
#else
        co_return KeychainKeyProvider::ItemState::unknown;
#endif
    };
    return backend;
}

}  // namespace

KeychainKeyProvider::KeychainKeyProvider(QString service, QString entry)
    : KeychainKeyProvider(service, entry, keychainBackend(service, entry)) {}

KeychainKeyProvider::KeychainKeyProvider(QString service, QString entry, Backend backend)
    : service_(std::move(service)), entry_(std::move(entry)), backend_(std::move(backend)) {}

Task<std::optional<QByteArray>> KeychainKeyProvider::loadKey() {
    if (awaitingUnlock_) {
        // The prompt of this run was shown and failed or was dismissed: no second one while the
        // item stays locked. Unlocked meanwhile (or gone, or no longer listed), it is read again.
        auto state = backend_.itemState();
        if (co_await state == ItemState::locked) throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
        awaitingUnlock_ = false;
    }
    auto read = backend_.read();
    ReadResult result = co_await read;
    if (result.outcome == ReadResult::Outcome::found) co_return std::move(result.key);
    auto listed = backend_.itemState();
    const ItemState state = co_await listed;
    if (state == ItemState::locked) awaitingUnlock_ = true;
    if (result.outcome == ReadResult::Outcome::notFound) {
        // The only definitive "no key": the store sets its file aside on it. Where the Secret
        // Service cannot confirm it (a failed search included), the key may well be there.
        if (state == ItemState::none) co_return std::nullopt;
#ifdef QORV_SECRET_SERVICE
        QORV_WARN() << "keychain has the key but cannot give it (a locked keyring?)";
        throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
#else
        co_return std::nullopt;
#endif
    }
    // Locked, no session bus, no backend, refused, or the keyring's own disk full: the key may
    // well be there, so nothing is given up on and the next operation asks again. The error
    // string may name the entry; the code is enough.
    QORV_WARN() << "keychain read failed, code" << result.code;
    throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
}

KeychainKeyProvider::ItemState KeychainKeyProvider::itemStateOfSearchReply(const QDBusMessage &reply) {
#ifdef QORV_SECRET_SERVICE
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return ItemState::unknown;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    if (!unlocked.isEmpty()) return ItemState::unlocked;
    if (!locked.isEmpty()) return ItemState::locked;
    return ItemState::none;
#else
    (void)reply;
    return ItemState::unknown;
#endif
}

std::unique_ptr<QObject> KeychainKeyProvider::watchAppearing(std::function<void()> appeared) {
#ifdef QORV_SECRET_SERVICE
    // A daemon that replaces another takes the name over without it ever being free: an owner
    // change, not a registration.
    auto watcher = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.freedesktop.secrets"),
                                                        QDBusConnection::sessionBus(),
                                                        QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher.get(),
                     [appeared = std::move(appeared)](const QString &, const QString &, const QString &owner) {
                         if (owner.isEmpty()) return;
                         dropSecretServiceConnection();
                         appeared();
                     });
    return watcher;
#else
    (void)appeared;
    return nullptr;
#endif
}

Task<> KeychainKeyProvider::storeKey(QByteArray key) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry_);
    job->setBinaryData(key);
    co_await runJob(*job);
    if (job->error() != QKeychain::NoError) {
        QORV_WARN() << "keychain write failed, code" << int(job->error());
        throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
    }
}

}  // namespace qorv
