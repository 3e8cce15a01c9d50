#include "sealed_file_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <sodium.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/platform/atomic_file.h"
#include "app/platform/sealed_file_store_object.h"
#include "base/log.h"
#include "base/random.h"
#include "base/sodium_init.h"

namespace qorv {
namespace {

// File layout: magic | nonce | ciphertext with tag. The magic is also the associated data, so a
// file of another format or version never authenticates.
constexpr char kMagic[] = "QSS1";
constexpr std::size_t kMagicBytes = 4;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Journal record: ciphertext length (4 bytes, little-endian) | nonce | ciphertext with tag, of
// the JSON {"k": key, "v": value} ({"k": key} for a removal). The associated data binds it to
// the file it follows (that file's nonce) and to its number in the journal.
constexpr char kJournalMagic[] = "QSJ1";
constexpr std::size_t kRecordHeadBytes = 4 + kNonceBytes;
using RecordContext = std::array<unsigned char, kMagicBytes + kNonceBytes + 8>;
// The journal may grow to half the file's size (at least this much) before a write rewrites the
// file instead: opening stays about as cheap as reading the file alone.
constexpr qint64 kJournalMinBound = 64 * 1024;
// Framing, tag and JSON punctuation of a record beyond its key and value.
constexpr qint64 kRecordOverhead = 64;

const unsigned char *bytesOf(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

QByteArray seal(const std::string &plaintext, const QByteArray &key) {
    ensureSodium();
    QByteArray out(static_cast<qsizetype>(kMagicBytes + kNonceBytes + plaintext.size() + kTagBytes), '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(p, kMagic, kMagicBytes);
    secureRandom(p + kMagicBytes, kNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + kMagicBytes + kNonceBytes, &written,
                                               reinterpret_cast<const unsigned char *>(plaintext.data()),
                                               plaintext.size(), p, kMagicBytes, nullptr, p + kMagicBytes,
                                               bytesOf(key));
    return out;
}

RecordContext recordContext(const QByteArray &fileNonce, quint64 number) {
    RecordContext ad{};
    std::memcpy(ad.data(), kJournalMagic, kMagicBytes);
    std::memcpy(ad.data() + kMagicBytes, fileNonce.constData(), kNonceBytes);
    for (int i = 0; i < 8; ++i) ad[kMagicBytes + kNonceBytes + i] = static_cast<unsigned char>(number >> (8 * i));
    return ad;
}

QByteArray sealRecord(const std::string &plaintext, const QByteArray &key, const QByteArray &fileNonce,
                      quint64 number) {
    ensureSodium();
    const std::size_t cipherBytes = plaintext.size() + kTagBytes;
    QByteArray out(static_cast<qsizetype>(kRecordHeadBytes + cipherBytes), '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(cipherBytes >> (8 * i));
    secureRandom(p + 4, kNonceBytes);
    const RecordContext ad = recordContext(fileNonce, number);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + kRecordHeadBytes, &written,
                                               reinterpret_cast<const unsigned char *>(plaintext.data()),
                                               plaintext.size(), ad.data(), ad.size(), nullptr, p + 4, bytesOf(key));
    return out;
}

// The object, or none when the file does not authenticate or is not an object of texts. The
// ciphertext's room in `file` is the reader's scratch once it is decrypted (it is as long as the
// plaintext and its tag); both are wiped before this returns.
std::optional<Json> unseal(QByteArray &file, const QByteArray &key) {
    ensureSodium();
    const auto size = static_cast<std::size_t>(file.size());
    if (size < kMagicBytes + kNonceBytes + kTagBytes) return std::nullopt;
    auto *p = reinterpret_cast<unsigned char *>(file.data());
    if (std::memcmp(p, kMagic, kMagicBytes) != 0) return std::nullopt;
    unsigned char *cipher = p + kMagicBytes + kNonceBytes;
    const std::size_t cipherBytes = size - kMagicBytes - kNonceBytes;
    QByteArray plain(static_cast<qsizetype>(cipherBytes - kTagBytes), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &plainSize,
                                                   nullptr, cipher, cipherBytes, p, kMagicBytes, p + kMagicBytes,
                                                   bytesOf(key)) != 0)
        return std::nullopt;
    const std::string_view text(plain.constData(), plainSize);
    std::optional<Json> object = readSealedObject(text, reinterpret_cast<char *>(cipher), cipherBytes);
    sodium_memzero(cipher, cipherBytes);
    if (!object) try {
        Json parsed = parseJson(text);
        bool valid = parsed.is_object();
        for (auto it = parsed.begin(); valid && it != parsed.end(); ++it) valid = it->is_string();
        if (valid) object = std::move(parsed);
    } catch (const JsonParseError &) {
    }
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    return object;
}

// Makes a rename in the file's folder durable (best effort), before a new key can make the old
// file unreadable should the rename be lost.
void syncFolderOf(const QString &path) {
#ifndef _WIN32
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)path;
#endif
}

}  // namespace

SealedFileStore::SealedFileStore(QString filePath, std::shared_ptr<KeyProvider> keys)
    : SealedFileStore(std::move(filePath), std::move(keys), Options{}) {}

SealedFileStore::SealedFileStore(QString filePath, std::shared_ptr<KeyProvider> keys, Options options)
    : path_(std::move(filePath)), keys_(std::move(keys)), options_(std::move(options)), object_(Json::object()) {}

SealedFileStore::~SealedFileStore() {
    if (key_) sodium_memzero(key_->data(), static_cast<std::size_t>(key_->size()));
}

Task<std::optional<QString>> SealedFileStore::read(QString key) {
    auto self = shared_from_this();
    return chain_.run([self, key] { return self->doRead(key); });
}

Task<> SealedFileStore::write(QString key, QString value) {
    auto self = shared_from_this();
    return chain_.run([self, key, value] { return self->doWrite(key, value); });
}

Task<> SealedFileStore::remove(QString key) {
    auto self = shared_from_this();
    return chain_.run([self, key] { return self->doRemove(key); });
}

void SealedFileStore::prefetch() {
    auto self = shared_from_this();
    spawn(chain_.run([self] { return self->doPrefetch(); }), "secure store prefetch");
}

Task<std::optional<QString>> SealedFileStore::doRead(QString key) {
    co_await ensureOpen();
    const auto it = object_.find(key.toStdString());
    if (it == object_.end()) co_return std::nullopt;
    co_return QString::fromStdString(it->get_ref<const std::string &>());
}

Task<> SealedFileStore::doWrite(QString key, QString value) {
    co_await ensureOpen();
    co_await ensureKey(true);
    const std::string k = key.toStdString();
    std::string text = value.toStdString();
    Json &stored = object_[k];
    stored = std::move(text);
    try {
        persist(k, &stored.get_ref<const std::string &>());
    } catch (...) {
        forget();
        throw;
    }
}

Task<> SealedFileStore::doRemove(QString key) {
    co_await ensureOpen();
    const std::string k = key.toStdString();
    if (!object_.contains(k)) co_return;
    co_await ensureKey(true);
    object_.erase(k);
    try {
        persist(k, nullptr);
    } catch (...) {
        forget();
        throw;
    }
}

void SealedFileStore::forget() {
    open_ = false;
    object_ = Json::object();
    fileNonce_.clear();
    fileBytes_ = journalBytes_ = 0;
    journalRecords_ = 0;
}

Task<> SealedFileStore::doPrefetch() {
    co_await ensureOpen();
    co_await ensureKey(false);
}

Task<> SealedFileStore::ensureOpen() {
    if (open_) co_return;
    // Two rounds at most: the second opens a kept copy that the first brought back.
    for (int round = 0; round < 2; ++round) {
        std::optional<QByteArray> file;
        try {
            file = readWholeFile(path_, options_.maxFileBytes);
        } catch (const FileError &) {
            throw SecureStoreError(SecureStoreError::Problem::storage);
        }
        forget();
        const QStringList kept = keptStamps();
        if (!file) {
            // A journal without its file is stale: the first write rewrites the file and cuts it.
            // Copies kept aside may open with the key the keychain has now.
            if (!kept.isEmpty() && round == 0) {
                co_await ensureKey(false);
                if (key_ && bringBackKept(kept)) continue;
            }
            open_ = true;
            co_return;
        }
        co_await ensureKey(false);
        std::optional<Json> object;
        if (key_) object = unseal(*file, *key_);
        if (!object) {
            sodium_memzero(file->data(), static_cast<std::size_t>(file->size()));
            // No key, or a key this file does not open with: perhaps another keychain's answer,
            // perhaps a damaged file. Kept aside, not deleted, should the right key come back.
            setAside(key_ ? "does not open with the keychain's key" : "has no key in the keychain");
            const bool back = key_ && round == 0 && bringBackKept(keptStamps());
            // Past the bound the oldest copies go, once the one brought back has left the count.
            const QStringList stamps = keptStamps();
            for (qsizetype i = kKeptCopies; i < stamps.size(); ++i) dropKept(stamps[i]);
            if (back) continue;
            open_ = true;
            co_return;
        }
        std::optional<QByteArray> journal;
        try {
            journal = readWholeFile(journalPath(), options_.maxFileBytes);
        } catch (const FileError &) {
            throw SecureStoreError(SecureStoreError::Problem::storage);
        }
        object_ = std::move(*object);
        fileNonce_ = file->mid(kMagicBytes, kNonceBytes);
        fileBytes_ = file->size();
        if (journal) replayJournal(*journal);
        if (object_.empty() && !kept.isEmpty() && round == 0) {
            // An empty store over kept copies: one of them may be what this key sealed before.
            if (bringBackKept(kept, /*replaceCurrent=*/true)) continue;
        }
        open_ = true;
        co_return;
    }
    open_ = true;
}

bool SealedFileStore::renameFile(const QString &from, const QString &to) const {
    if (options_.renameFile) return options_.renameFile(from, to);
    return QFile::rename(from, to);
}

QStringList SealedFileStore::keptStamps() const {
    const QFileInfo info(path_);
    const QString prefix = info.fileName() + QStringLiteral(".lost-");
    QStringList stamps;
    for (const QString &name : info.absoluteDir().entryList({prefix + u'*'}, QDir::Files | QDir::Hidden))
        stamps.push_back(name.mid(prefix.size()));
    // "<UTC time>" or "<UTC time>.<n>" for later ones of the same second.
    const auto order = [](const QString &stamp) {
        const qsizetype dot = stamp.indexOf(u'.');
        return std::pair(dot < 0 ? stamp : stamp.left(dot), dot < 0 ? 0 : stamp.mid(dot + 1).toInt());
    };
    std::sort(stamps.begin(), stamps.end(), [&](const QString &a, const QString &b) { return order(a) > order(b); });
    return stamps;
}

void SealedFileStore::dropKept(const QString &stamp) const {
    QFile::remove(keptPath(stamp));
    QFile::remove(keptJournalPath(stamp));
}

bool SealedFileStore::keptOpensWithKey(const QString &stamp) const {
    std::optional<QByteArray> file;
    try {
        file = readWholeFile(keptPath(stamp), options_.maxFileBytes);
    } catch (const FileError &) {
        return false;
    }
    if (!file) return false;
    // Only whether it authenticates: the journal replays when it is open again.
    const bool opens = unseal(*file, *key_).has_value();
    sodium_memzero(file->data(), static_cast<std::size_t>(file->size()));
    return opens;
}

bool SealedFileStore::bringBackKept(const QStringList &stamps, bool replaceCurrent) {
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const QString &stamp = stamps[i];
        if (!keptOpensWithKey(stamp)) continue;
        if (replaceCurrent && !QFile::remove(path_)) throw SecureStoreError(SecureStoreError::Problem::storage);
        // Its own journal first, or none: what is there belongs to no file (a stale one would
        // not authenticate against it, but is cut anyway). A rename that fails leaves the copy
        // whole where it was.
        QFile::remove(journalPath());
        const bool journal = QFile::exists(keptJournalPath(stamp));
        if (journal && !renameFile(keptJournalPath(stamp), journalPath()))
            throw SecureStoreError(SecureStoreError::Problem::storage);
        if (!renameFile(keptPath(stamp), path_)) {
            if (journal) renameFile(journalPath(), keptJournalPath(stamp));
            throw SecureStoreError(SecureStoreError::Problem::storage);
        }
        syncFolderOf(path_);
        // Older copies sealed with the same key are earlier states of the store just brought back.
        for (qsizetype j = i + 1; j < stamps.size(); ++j)
            if (keptOpensWithKey(stamps[j])) dropKept(stamps[j]);
        // The name holds the time only.
        QORV_WARN() << "secure store: the copy set aside as" << QFileInfo(keptPath(stamp)).fileName()
                    << "opens with the keychain's key and is back in use";
        return true;
    }
    return false;
}

void SealedFileStore::setAside(const char *why) {
    const QDateTime now = options_.now ? options_.now() : QDateTime::currentDateTimeUtc();
    const QString time = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // Later than every copy of the same second that is still there, not the first free name: a
    // copy brought back frees its name, and a newer one taking it would sort as older and be the
    // one dropped past the bound.
    int last = 0;
    for (const QString &kept : keptStamps()) {
        if (kept == time) last = std::max(last, 1);
        else if (kept.startsWith(time + u'.')) last = std::max(last, kept.mid(time.size() + 1).toInt());
    }
    QString stamp = last == 0 ? time : time + u'.' + QString::number(last + 1);
    for (int n = last + 2; QFile::exists(keptPath(stamp)) || QFile::exists(keptJournalPath(stamp)); ++n)
        stamp = time + u'.' + QString::number(n);
    const QString kept = keptPath(stamp);
    if (!renameFile(path_, kept)) throw SecureStoreError(SecureStoreError::Problem::storage);
    // Without its file the journal is of no use, but it belongs to the kept copy.
    if (QFile::exists(journalPath()) && !renameFile(journalPath(), keptJournalPath(stamp))) QFile::remove(journalPath());
    syncFolderOf(path_);
    // The name holds the time only.
    QORV_WARN() << "secure store: the sealed file" << why << "; it was set aside as" << QFileInfo(kept).fileName()
                << "and the store starts empty";
}

// Applies the records that follow the file, in order, up to the first one that does not
// authenticate: a torn tail, or records of a file that has since been rewritten.
void SealedFileStore::replayJournal(const QByteArray &journal) {
    ensureSodium();
    const unsigned char *p = bytesOf(journal);
    const auto size = static_cast<std::size_t>(journal.size());
    std::size_t at = 0;
    quint64 number = 0;
    std::string plain;
    while (size - at >= kRecordHeadBytes) {
        std::size_t cipherBytes = 0;
        for (int i = 0; i < 4; ++i) cipherBytes |= std::size_t(p[at + i]) << (8 * i);
        if (cipherBytes < kTagBytes || cipherBytes > size - at - kRecordHeadBytes) break;
        plain.resize(cipherBytes - kTagBytes);
        const RecordContext ad = recordContext(fileNonce_, number);
        unsigned long long plainSize = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &plainSize,
                                                       nullptr, p + at + kRecordHeadBytes, cipherBytes, ad.data(),
                                                       ad.size(), p + at + 4, bytesOf(*key_)) != 0)
            break;
        std::optional<std::string> key, value;
        bool removal = false;
        try {
            const Json change = parseJson(std::string_view(plain.data(), plainSize));
            key = stringMember(change, "k");
            value = stringMember(change, "v");
            removal = change.is_object() && !change.contains("v");
        } catch (const JsonParseError &) {
        }
        sodium_memzero(plain.data(), plain.size());
        if (!key || (!value && !removal)) break;
        if (value)
            object_[*key] = std::move(*value);
        else
            object_.erase(*key);
        at += kRecordHeadBytes + cipherBytes;
        ++number;
    }
    journalBytes_ = static_cast<qint64>(at);
    journalRecords_ = number;
}

Task<> SealedFileStore::ensureKey(bool create) {
    if (key_) co_return;
    std::optional<QByteArray> loaded;
    try {
        loaded = co_await keys_->loadKey();
    } catch (const SecureStoreError &) {
        throw;
    } catch (const std::exception &) {
        throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
    }
    if (key_) co_return;
    if (loaded) {
        if (loaded->size() != KeyProvider::kKeyBytes) throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
        key_ = std::move(loaded);
        co_return;
    }
    if (!create) co_return;
    QByteArray fresh(KeyProvider::kKeyBytes, '\0');
    secureRandom(fresh.data(), static_cast<std::size_t>(fresh.size()));
    try {
        co_await keys_->storeKey(fresh);
    } catch (const SecureStoreError &) {
        throw;
    } catch (const std::exception &) {
        throw SecureStoreError(SecureStoreError::Problem::keyUnavailable);
    }
    key_ = std::move(fresh);
}

void SealedFileStore::persist(const std::string &key, const std::string *value) {
    const qint64 bound = std::max(kJournalMinBound, fileBytes_ / 2);
    const qint64 estimate = static_cast<qint64>(key.size() + (value ? value->size() : 0)) + kRecordOverhead;
    if (fileNonce_.isEmpty() || journalBytes_ + estimate > bound) return rewrite();

    Json change = Json::object();
    change["k"] = key;
    if (value) change["v"] = *value;
    std::string plain = dumpJson(change);
    const QByteArray record = sealRecord(plain, *key_, fileNonce_, journalRecords_);
    sodium_memzero(plain.data(), plain.size());
    if (options_.beforeRename) options_.beforeRename();
    try {
        appendFileDurably(journalPath(), journalBytes_, record);
    } catch (const FileError &) {
        throw SecureStoreError(SecureStoreError::Problem::storage);
    }
    journalBytes_ += record.size();
    ++journalRecords_;
}

void SealedFileStore::rewrite() {
    std::string plain = dumpJson(object_);
    const QByteArray sealed = seal(plain, *key_);
    sodium_memzero(plain.data(), plain.size());
    try {
        ensureFolder(QFileInfo(path_).absolutePath());
        AtomicWriteOptions write;
        write.ownerOnly = true;
        write.beforeRename = options_.beforeRename;
        writeFileAtomically(path_, sealed, write);
    } catch (const FileError &) {
        throw SecureStoreError(SecureStoreError::Problem::storage);
    }
    fileNonce_ = sealed.mid(kMagicBytes, kNonceBytes);
    fileBytes_ = sealed.size();
    journalBytes_ = 0;
    journalRecords_ = 0;
    // The records followed the file just replaced and no longer authenticate; cut them now so
    // the next opening does not read them. Not synced: should they come back, they are ignored.
    QFile journal(journalPath());
    if (journal.exists()) journal.resize(0);
}

}  // namespace qorv
