#pragma once
// A keychain in memory for SealedFileStore tests: holds one key (or none), can be made
// unavailable, and counts what it was asked.
#include <optional>

#include "app/platform/secure_store.h"

namespace qorv::test {

class MemoryKeyProvider final : public KeyProvider {
public:
    std::optional<QByteArray> key;  // what the keychain holds
    bool unavailable = false;       // every call raises SecureStoreError(keyUnavailable)
    int loads = 0;
    int stores = 0;

    Task<std::optional<QByteArray>> loadKey() override {
        ++loads;
        if (unavailable) throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return std::optional<QByteArray>(key);
    }
    Task<> storeKey(QByteArray k) override {
        ++stores;
        if (unavailable) throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
        key = std::move(k);
        co_return;
    }
};

}  // namespace qorv::test
