#pragma once
// The one object through which the application reads, writes and deletes its secret and per-link
// state. It passes the store's errors to the caller unchanged and adds no time-out, retry or
// second store: callers bound their own waits.
#include <memory>
#include <optional>

#include <QString>

#include "app/platform/secure_store.h"
#include "base/async.h"

namespace qorv {

class ClientSecureStorage {
public:
    explicit ClientSecureStorage(std::shared_ptr<SecureStore> store);

    // The application's instance over the sealed file in the per-user folder, with its key in the
    // OS keychain. Created on the first call (which also starts fetching the key), never disposed.
    static ClientSecureStorage &shared();

    Task<std::optional<QString>> read(QString key) const { return store_->read(std::move(key)); }
    Task<> write(QString key, QString value) const { return store_->write(std::move(key), std::move(value)); }
    // `delete` in the store's vocabulary; removing a missing key is not an error.
    Task<> remove(QString key) const { return store_->remove(std::move(key)); }

    const std::shared_ptr<SecureStore> &store() const { return store_; }

private:
    std::shared_ptr<SecureStore> store_;
};

}  // namespace qorv
