#include "keychain_key_provider.h"

#include <memory>

#include <qt6keychain/keychain.h>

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
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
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
