#pragma once
// The sealing key in the OS keychain through QtKeychain (Secret Service on Linux, the Credential
// Store on Windows). The insecure fallback stays off: no key ever lands in a plain file.
#include <QString>

#include "app/platform/secure_store.h"

namespace qorv {

class KeychainKeyProvider final : public KeyProvider {
public:
    explicit KeychainKeyProvider(QString service = QStringLiteral("QORV Client"),
                                 QString entry = QStringLiteral("secure-store-key"));

    Task<std::optional<QByteArray>> loadKey() override;
    Task<> storeKey(QByteArray key) override;

private:
    QString service_;
    QString entry_;
};

}  // namespace qorv
