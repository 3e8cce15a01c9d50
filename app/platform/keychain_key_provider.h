#pragma once
// The sealing key in the OS keychain through QtKeychain (Secret Service on Linux, the Credential
// Store on Windows). The insecure fallback stays off: no key ever lands in a plain file.
//
// A locked keyring shows its unlock prompt once per run: after a read failed on a locked item,
// later reads first ask the Secret Service (which never prompts) and fail at once while the item
// stays locked, so a start-up's several reads do not raise one prompt after another.
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/platform/secure_store.h"

class QDBusMessage;

namespace qorv {

class KeychainKeyProvider final : public KeyProvider {
public:
    // What the keychain lists for the entry, asked without a prompt.
    enum class ItemState { unlocked, locked, none, unknown };
    struct ReadResult {
        enum class Outcome { found, notFound, failed } outcome = Outcome::failed;
        QByteArray key;
        int code = 0;  // the keychain's error code when failed
    };
    // The keychain as the provider uses it; tests give their own.
    struct Backend {
        std::function<Task<ReadResult>()> read;
        std::function<Task<ItemState>()> itemState;
    };

    explicit KeychainKeyProvider(QString service = QStringLiteral("QORV Client"),
                                 QString entry = QStringLiteral("secure-store-key"));
    KeychainKeyProvider(QString service, QString entry, Backend backend);

    Task<std::optional<QByteArray>> loadKey() override;
    Task<> storeKey(QByteArray key) override;

    // Secret Service platforms: the state a SearchItems reply shows. A failed call, or a reply
    // of another shape, is unknown, never "no item".
    static ItemState itemStateOfSearchReply(const QDBusMessage &reply);

    // Calls `appeared` whenever the keychain's service comes onto the session bus (the Secret
    // Service started, started again or replaced). The returned object owns the watch; none
    // where the platform has no such service.
    static std::unique_ptr<QObject> watchAppearing(std::function<void()> appeared);

private:
    QString service_;
    QString entry_;
    Backend backend_;
    bool awaitingUnlock_ = false;
};

}  // namespace qorv
