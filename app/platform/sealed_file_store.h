#pragma once
// The secure string store on disk: one JSON object of text values in one file, sealed with
// XChaCha20-Poly1305 under a 32-byte key that lives in the OS keychain (a KeyProvider).
//
// - Every operation runs after the previous one and is on disk when it completes. A write that is
//   small beside the object is one sealed record appended to a journal next to the file (one
//   fdatasync); a large one, or a journal grown past its bound, rewrites the whole object
//   atomically (temporary file, fsync, rename), which also retires the journal. Both files have
//   mode 0600. Each record is bound to the file it follows and to its place in the journal, so
//   records apply in order, only to that file; a torn last record (a crash while appending) is
//   dropped, leaving what was there before.
// - The opened object and the key stay in memory after the first operation; a write that fails
//   drops them, so the next operation reads what is on disk.
// - A file that fails authentication or parsing with the key in hand is deleted and the store
//   starts empty. A keychain that answers that it holds no key while a sealed file exists: the
//   file and its journal are set aside (renamed with ".lost-" and the UTC time; one kept copy,
//   an earlier one is removed), and the store starts empty; its first write makes a new key.
//   A keychain that cannot be asked is an error, nothing is renamed, and the next operation
//   asks again. There is never a plaintext fallback.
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
        // Test seam: runs when a write's bytes are ready but not yet in effect (before the
        // rename of a whole rewrite, before a journal record is appended). An exception thrown
        // here stops the write there, as a crash would.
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
    // The journal of small writes that follows the file.
    QString journalPath() const { return path_ + QStringLiteral(".journal"); }

private:
    Task<std::optional<QString>> doRead(QString key);
    Task<> doWrite(QString key, QString value);
    Task<> doRemove(QString key);
    Task<> doPrefetch();
    Task<> ensureOpen();
    Task<> ensureKey(bool create);
    // The change is already in object_; these put it on disk.
    void persist(const std::string &key, const std::string *value);
    void rewrite();
    void forget();
    void setAside();
    void replayJournal(const QByteArray &journal);

    QString path_;
    std::shared_ptr<KeyProvider> keys_;
    Options options_;
    SerialChain chain_;
    bool open_ = false;
    Json object_;
    std::optional<QByteArray> key_;
    QByteArray fileNonce_;       // of the file that the journal follows; empty without a file
    qint64 fileBytes_ = 0;       // the file's size, which bounds the journal
    qint64 journalBytes_ = 0;    // the valid records; anything after them is cut by the next append
    quint64 journalRecords_ = 0;
};

}  // namespace qorv
