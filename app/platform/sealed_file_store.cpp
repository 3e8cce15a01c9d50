#include "sealed_file_store.h"

#include <algorithm>
#include <array>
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

// ---- the sealed object's own form, read without the general parser
//
// The file holds one flat object of texts (as dumpJson writes it): the general JSON parser takes
// a character at a time and was most of the cost of opening a store with a large profile in it.
// This reader copies the runs between escapes in one piece. Anything it does not expect (another
// form, a duplicate name, invalid UTF-8, a lone surrogate) sends the text to the general parser,
// which stays the judge of what is valid.

bool sealedUtf8Valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned lowest = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        unsigned code = c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

void sealedAppendUtf8(std::string &out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

class SealedObjectReader {
public:
    explicit SealedObjectReader(std::string_view text) : s_(text) {}

    std::optional<Json> read() {
        Json object = Json::object();
        space();
        if (!take('{')) return std::nullopt;
        space();
        if (take('}')) return end(std::move(object));
        for (;;) {
            std::string name, value;
            if (!string(name)) return std::nullopt;
            space();
            if (!take(':')) return std::nullopt;
            space();
            if (!string(value)) return std::nullopt;
            if (object.contains(name)) return std::nullopt;
            object[std::move(name)] = std::move(value);
            space();
            if (take('}')) return end(std::move(object));
            if (!take(',')) return std::nullopt;
            space();
        }
    }

private:
    std::optional<Json> end(Json object) {
        space();
        if (at_ != s_.size()) return std::nullopt;
        return object;
    }
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    bool take(char c) {
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool hex4(unsigned &code) {
        if (s_.size() - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool string(std::string &out) {
        if (!take('"')) return false;
        for (;;) {
            // The run up to the next quote or escape, copied at once; only a run with a byte
            // above ASCII is checked for UTF-8.
            static constexpr auto kind = [] {
                std::array<unsigned char, 256> k{};
                for (int c = 0; c < 0x20; ++c) k[c] = 1;
                k['"'] = 1;
                k['\\'] = 1;
                for (int c = 0x80; c < 0x100; ++c) k[c] = 2;
                return k;
            }();
            std::size_t stop = at_;
            bool wide = false;
            for (; stop < s_.size(); ++stop) {
                const unsigned char k = kind[static_cast<unsigned char>(s_[stop])];
                if (k == 1) break;
                wide |= k == 2;
            }
            if (stop >= s_.size() || static_cast<unsigned char>(s_[stop]) < 0x20) return false;
            const std::string_view run = s_.substr(at_, stop - at_);
            if (wide && !sealedUtf8Valid(run)) return false;
            out.append(run);
            at_ = stop + 1;
            if (s_[stop] == '"') return true;
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xDC00 && code <= 0xDFFF) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                sealedAppendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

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
    std::optional<Json> object = SealedObjectReader(std::string_view(plain.data(), plainSize)).read();
    if (!object) try {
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
    std::optional<QByteArray> file;
    try {
        file = readWholeFile(path_, options_.maxFileBytes);
    } catch (const FileError &) {
        throw SecureStoreError(SecureStoreError::Problem::storage);
    }
    forget();
    if (!file) {
        // A journal without its file is stale: the first write rewrites the file and cuts it.
        open_ = true;
        co_return;
    }
    co_await ensureKey(false);
    // Never a new key while a sealed file exists: the keychain may only look empty.
    if (!key_) throw SecureStoreError(SecureStoreError::Problem::keyMissing);
    if (auto object = unseal(*file, *key_)) {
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
    } else {
        // Authentication or parsing failed with the key in hand: the file can never be read.
        QORV_WARN() << "secure store file unreadable with its key; removed";
        QFile::remove(path_);
        QFile::remove(journalPath());
    }
    open_ = true;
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
