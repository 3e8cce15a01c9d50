#include "sealed_file_store.h"

#include <cstring>

#include <sodium.h>

#include <QFile>
#include <QFileInfo>

#include "app/platform/atomic_file.h"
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

// The object, or none when the file does not authenticate or is not an object of texts.
std::optional<Json> unseal(const QByteArray &file, const QByteArray &key) {
    ensureSodium();
    const auto size = static_cast<std::size_t>(file.size());
    if (size < kMagicBytes + kNonceBytes + kTagBytes) return std::nullopt;
    const unsigned char *p = bytesOf(file);
    if (std::memcmp(p, kMagic, kMagicBytes) != 0) return std::nullopt;
    std::string plain(size - kMagicBytes - kNonceBytes - kTagBytes, '\0');
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &plainSize,
                                                   nullptr, p + kMagicBytes + kNonceBytes,
                                                   size - kMagicBytes - kNonceBytes, p, kMagicBytes,
                                                   p + kMagicBytes, bytesOf(key)) != 0)
        return std::nullopt;
    std::optional<Json> object;
    try {
        Json parsed = parseJson(std::string_view(plain.data(), plainSize));
        bool valid = parsed.is_object();
        for (auto it = parsed.begin(); valid && it != parsed.end(); ++it) valid = it->is_string();
        if (valid) object = std::move(parsed);
    } catch (const JsonParseError &) {
    }
    sodium_memzero(plain.data(), plain.size());
    return object;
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
    Json next = object_;
    next[key.toStdString()] = value.toStdString();
    persist(next);
    object_ = std::move(next);
}

Task<> SealedFileStore::doRemove(QString key) {
    co_await ensureOpen();
    const std::string k = key.toStdString();
    if (!object_.contains(k)) co_return;
    co_await ensureKey(true);
    Json next = object_;
    next.erase(k);
    persist(next);
    object_ = std::move(next);
}

Task<> SealedFileStore::doPrefetch() {
    co_await ensureOpen();
    co_await ensureKey(false);
}

Task<> SealedFileStore::ensureOpen() {
    if (open_) co_return;
    std::optional<QByteArray> file;
    try {
        file = readWholeFile(path_, options_.maxFileBytes);
    } catch (const FileError &) {
        throw SecureStoreError(SecureStoreError::Problem::storage);
    }
    if (!file) {
        object_ = Json::object();
        open_ = true;
        co_return;
    }
    co_await ensureKey(false);
    // Never a new key while a sealed file exists: the keychain may only look empty.
    if (!key_) throw SecureStoreError(SecureStoreError::Problem::keyMissing);
    if (auto object = unseal(*file, *key_)) {
        object_ = std::move(*object);
    } else {
        // Authentication or parsing failed with the key in hand: the file can never be read.
        QORV_WARN() << "secure store file unreadable with its key; removed";
        QFile::remove(path_);
        object_ = Json::object();
    }
    open_ = true;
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

void SealedFileStore::persist(const Json &object) {
    std::string plain = dumpJson(object);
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
}

}  // namespace qorv
