/*
 * Checks a detached signature over a manifest and hands back its trusted comment. verifyManifest
 * decodes the key and both signatures, compares tags and key ids, then verifies the first
 * signature over the manifest's digest and the second over the first signature plus the comment. A
 * failed check throws UpdateSignatureException, so a returned comment has passed them all.
 * libsodium has to be initialised before the rest, hence ensureSodium at the start.
 */
#include "release_signature.h"

#include <array>

#include <QByteArray>
#include <QStringList>
#include <sodium.h>

#include "base/sodium_init.h"

namespace qorv {

UpdateSignatureException::UpdateSignatureException(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString UpdateSignatureException::text() const { return QStringLiteral("UpdateSignatureException: ") + message_; }

namespace {

constexpr qsizetype kKeyBytes = 42;        // "Ed" + key id + public key
constexpr qsizetype kSignatureBytes = 74;  // "ED" + key id + signature
constexpr qsizetype kKeyIdOffset = 2;
constexpr qsizetype kKeyIdBytes = 8;
// Key and signature begin with the same 2 + 8 bytes, so one offset serves both: 42 - 10 leaves a
// 32-byte key, 74 - 10 a 64-byte signature.
constexpr qsizetype kPayloadOffset = 10;
const QString kTrustedPrefix = QStringLiteral("trusted comment: ");

[[noreturn]] void failSignature(const char *message) { throw UpdateSignatureException(QString::fromLatin1(message)); }

// Strict standard base64 with padding; nothing but the alphabet is allowed.
QByteArray decodeBase64(const QString &line) {
    const QByteArray text = line.trimmed().toUtf8();
    // Four characters decode to at most three bytes, so the text's length is always room enough;
    // the surplus is cut off below.
    QByteArray out(text.size(), '\0');
    std::size_t written = 0;
    const char *end = nullptr;
    const int rc = sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), static_cast<std::size_t>(out.size()),
                                     text.constData(), static_cast<std::size_t>(text.size()), nullptr, &written, &end,
                                     sodium_base64_VARIANT_ORIGINAL);
    // Given an end pointer, libsodium stops at a foreign character without reporting an error, so
    // the position has to be compared as well.
    if (rc != 0 || end != text.constData() + text.size()) {
        throw UpdateSignatureException(QStringLiteral("malformed key or signature: invalid base64"));
    }
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

const unsigned char *bytes(const QByteArray &a, qsizetype offset = 0) {
    return reinterpret_cast<const unsigned char *>(a.constData()) + offset;
}

}  // namespace

QString verifyManifest(QByteArrayView manifest, const QString &signatureText, const QString &publicKeyText) {
    ensureSodium();

    const QStringList keyLines = publicKeyText.trimmed().split(QLatin1Char('\n'));
    const QByteArray key = decodeBase64(keyLines.last());

    const QStringList lines = signatureText.trimmed().split(QLatin1Char('\n'));
    // The count is tested first because lines[2] and, further down, lines[3] are read without
    // another check.
    if (lines.size() < 4 || !lines[2].startsWith(kTrustedPrefix)) failSignature("no trusted comment");
    const QString comment = lines[2].mid(kTrustedPrefix.size());
    const QByteArray signature = decodeBase64(lines[1]);
    const QByteArray global = decodeBase64(lines[3]);

    // These lengths must be settled before bytes() is used with an offset, as it does no bounds
    // check.
    if (key.size() != kKeyBytes || !key.startsWith("Ed") || signature.size() != kSignatureBytes ||
        !signature.startsWith("ED")) {
        failSignature("unsupported key or signature algorithm");
    }
    if (key.mid(kKeyIdOffset, kKeyIdBytes) != signature.mid(kKeyIdOffset, kKeyIdBytes)) failSignature("signed by another key");

    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char *>(manifest.data()),
                       static_cast<unsigned long long>(manifest.size()), nullptr, 0);
    const unsigned char *publicKey = bytes(key, kPayloadOffset);
    const bool fileOk =
        crypto_sign_verify_detached(bytes(signature, kPayloadOffset), digest.data(), digest.size(), publicKey) == 0;

    // A global signature of another length cannot verify (and must not be read past its end).
    const QByteArray signed_ = signature.mid(kPayloadOffset) + comment.toUtf8();
    const bool globalOk = global.size() == crypto_sign_BYTES &&
                          crypto_sign_verify_detached(bytes(global), bytes(signed_),
                                                      static_cast<unsigned long long>(signed_.size()), publicKey) == 0;
    // Both results share one message, so the caller cannot tell which signature failed.
    if (!fileOk || !globalOk) failSignature("signature does not match");
    return comment;
}

}  // namespace qorv
