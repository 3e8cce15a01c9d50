/*
 * Joins the sealed file store and the keychain key provider into the single instance that shared()
 * hands out.
 */
#include "app/connection/service/client_secure_storage.h"

#include "app/platform/app_folder.h"
#include "app/platform/keychain_key_provider.h"
#include "app/platform/sealed_file_store.h"

namespace qorv {

ClientSecureStorage::ClientSecureStorage(std::shared_ptr<SecureStore> store) : store_(std::move(store)) {}

ClientSecureStorage &ClientSecureStorage::shared() {
    // The initialiser of a function static runs once even when threads race here, and the instance
    // is not deleted, so code running at process exit can still use it.
    static ClientSecureStorage *instance = [] {
        auto store = std::make_shared<SealedFileStore>(applicationFolder() + QStringLiteral("/secure-store.sealed"),
                                                       std::make_shared<KeychainKeyProvider>());
        // A locked keyring's prompt can outlast the start-up's bounded reads: ask now.
        store->prefetch();
        return new ClientSecureStorage(std::move(store));
    }();
    return *instance;
}

}  // namespace qorv
