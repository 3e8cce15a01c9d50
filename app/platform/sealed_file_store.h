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
// - A keychain that answers that it holds no key while a sealed file exists, or a file that does
//   not open with the key it gives: the file and its journal are set aside (renamed with ".lost-"
//   and the UTC time), and the store starts empty; its first write makes a new key when the
//   keychain holds none. "No key" and "another key" do not prove the key is gone (another
//   Secret Service may have answered), so setting aside is undone when it can be: whenever the
//   store opens empty, the kept copies are tried, newest first, with the key the keychain has
//   now, and the first that opens comes back in place (an empty file it replaces is dropped).
//   One copy per sealing key is kept (a copy brought back takes older copies of its key with
//   it), at most four; only past that bound does the oldest go. A rename that fails is an
//   error and the file stays where it was.
// - A keychain that cannot be asked is an error, nothing is renamed, and the next operation
//   asks again. There is never a plaintext fallback.
// - Without a file or kept copies, reads answer none without asking the keychain; the first
//   write creates the key when the keychain holds none.
//
// Create it with std::make_shared: pending operations keep it alive.
#include <functional>
#include <memory>

#include <QDateTime>
#include <QString>
#include <QStringList>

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
        // Test seam: how a file is set aside or brought back (QFile::rename when empty).
        std::function<bool(const QString &from, const QString &to)> renameFile;
        // Test seam: the UTC time a copy set aside is named after (the current time when empty).
        std::function<QDateTime()> now;
    };

    // At most this many copies are kept aside.
    static constexpr int kKeptCopies = 4;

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
    void setAside(const char *why);
    // The stamps of the kept copies, newest first.
    QStringList keptStamps() const;
    QString keptPath(const QString &stamp) const { return path_ + QStringLiteral(".lost-") + stamp; }
    QString keptJournalPath(const QString &stamp) const { return journalPath() + QStringLiteral(".lost-") + stamp; }
    void dropKept(const QString &stamp) const;
    bool keptOpensWithKey(const QString &stamp) const;
    // With the key in hand: brings back the newest kept copy that opens with it, in place of the
    // current file when `replaceCurrent` (else there is none). False when none opens.
    bool bringBackKept(const QStringList &stamps, bool replaceCurrent = false);
    bool renameFile(const QString &from, const QString &to) const;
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
