#include "keychain_key_provider.h"

#include <memory>

#include <qt6keychain/keychain.h>

#ifdef QORV_SECRET_SERVICE
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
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
// was dismissed. The Secret Service lists items of locked collections too: only when it lists
// none for the entry is it gone. Any failure to ask counts as not confirmed.
Task<bool> secretServiceHasNoSuchItem(const QString &service, const QString &entry) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    (void)registered;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), entry}});
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10'000);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
    Completer<> done;
    auto future = done.future();
    QObject::connect(
        watcher.get(), &QDBusPendingCallWatcher::finished, watcher.get(), [&done](QDBusPendingCallWatcher *) { done.complete(); },
        Qt::QueuedConnection);
    co_await future;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) co_return false;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return unlocked.isEmpty() && locked.isEmpty();
}
#endif

}  // namespace

KeychainKeyProvider::KeychainKeyProvider(QString service, QString entry)
    : service_(std::move(service)), entry_(std::move(entry)) {}

Task<std::optional<QByteArray>> KeychainKeyProvider::loadKey() {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry_);
    co_await runJob(*job);
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->binaryData();
    case QKeychain::EntryNotFound: {
        // The only definitive "no key": the store sets its file aside on it.
#ifdef QORV_SECRET_SERVICE
        auto confirm = secretServiceHasNoSuchItem(service_, entry_);
        if (!co_await confirm) {
            QORV_WARN() << "keychain has the key but cannot give it (a locked keyring?)";
            throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
        }
#endif
        co_return std::nullopt;
    }
    default:
        // Locked, no session bus, no backend, refused, or the keyring's own disk full: the key
        // may well be there, so nothing is given up on and the next operation asks again.
        // The error string may name the entry; the code is enough.
        QORV_WARN() << "keychain read failed, code" << int(job->error());
        throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
    }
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
