#pragma once
// The platform's secure string store: text values under text keys, kept sealed on disk. The
// application reaches it only through ClientSecureStorage; tests put a fake behind that.
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

#include "base/async.h"

namespace qorv {

class SecureStoreError : public std::runtime_error {
public:
    enum class Problem {
        keyUnavailable,  // the keychain cannot be reached, is locked or refused access
        storage,         // the file or its folder cannot be read or written
    };
    explicit SecureStoreError(Problem problem);
    Problem problem() const { return problem_; }

private:
    Problem problem_;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The stored text; none when the key holds nothing.
    virtual Task<std::optional<QString>> read(QString key) = 0;
    // Completes when the value is on disk.
    virtual Task<> write(QString key, QString value) = 0;
    // Removing a missing key is not an error.
    virtual Task<> remove(QString key) = 0;
};

// Where the sealing key lives (the OS keychain in the product, memory in tests).
class KeyProvider {
public:
    static constexpr int kKeyBytes = 32;
    virtual ~KeyProvider() = default;
    // The stored key; none only when the keychain answered that it holds no key (a store whose
    // file it sealed then starts anew). Raises SecureStoreError(keyUnavailable) for every other
    // failure (locked, no session, no backend, refused, a full disk).
    virtual Task<std::optional<QByteArray>> loadKey() = 0;
    // Raises SecureStoreError(keyUnavailable) when the key could not be stored.
    virtual Task<> storeKey(QByteArray key) = 0;
};

}  // namespace qorv
