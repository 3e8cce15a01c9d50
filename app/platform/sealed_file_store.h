#pragma once
// The secure string store on disk: one JSON object of text values in one file, sealed with
// XChaCha20-Poly1305 under a 32-byte key that lives in the OS keychain (a KeyProvider).
//
// - Every operation runs after the previous one; each write rewrites the whole object atomically
//   (temporary file, fsync, rename) with mode 0600.
// - The opened object and the key stay in memory after the first operation.
// - A file that fails authentication or parsing with the key in hand is deleted and the store
//   starts empty. A keychain that cannot be asked is an error and the file stays; no new key is
//   made while a sealed file exists; there is never a plaintext fallback.
// - Without a file, reads answer none without asking the keychain; the first write creates the
//   key when the keychain holds none.
//
// Create it with std::make_shared: pending operations keep it alive.
#include <functional>
#include <memory>

#include <QString>

#include "app/platform/secure_store.h"
#include "base/json.h"

namespace qorv {

class SealedFileStore final : public SecureStore, public std::enable_shared_from_this<SealedFileStore> {
public:
    struct Options {
        qint64 maxFileBytes = 64 * 1024 * 1024;
        // Test seam, see AtomicWriteOptions::beforeRename.
        std::function<void()> beforeRename;
    };

    SealedFileStore(QString filePath, std::shared_ptr<KeyProvider> keys);
    SealedFileStore(QString filePath, std::shared_ptr<KeyProvider> keys, Options options);
    ~SealedFileStore() override;

    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, QString value) override;
    Task<> remove(QString key) override;

    // Opens the file and fetches the key now, so a slow keychain (a locked keyring's prompt)
    // is answered before the first read needs it. Failures are logged and retried by the next
    // operation.
    void prefetch();

    const QString &filePath() const { return path_; }

private:
    Task<std::optional<QString>> doRead(QString key);
    Task<> doWrite(QString key, QString value);
    Task<> doRemove(QString key);
    Task<> doPrefetch();
    Task<> ensureOpen();
    Task<> ensureKey(bool create);
    void persist(const Json &object);

    QString path_;
    std::shared_ptr<KeyProvider> keys_;
    Options options_;
    SerialChain chain_;
    bool open_ = false;
    Json object_;
    std::optional<QByteArray> key_;
};

}  // namespace qorv
