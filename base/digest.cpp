/*
 * Computes SHA-256 with libsodium, in one call or piece by piece, and writes the result as hex.
 * Both ways initialise the library first and share toLowerHex; the Qt overloads reduce to the
 * string_view one.
 */
#include "digest.h"

#include <QByteArray>
#include <QString>

#include "sodium_init.h"

namespace qorv {

std::string toLowerHex(const unsigned char *bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x3f becomes "3" and then "f".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

Sha256::Sha256() {
    ensureSodium();
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

void Sha256::update(const void *data, std::size_t size) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char *>(data), size);
}

// Ends the stream: libsodium's final call consumes the state, so call this once, after the last
// update, and use a new object for the next digest.
std::string Sha256::finalHex() {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, out);
    return toLowerHex(out, sizeof out);
}

std::string sha256Hex(std::string_view bytes) {
    ensureSodium();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return toLowerHex(out, sizeof out);
}

std::string sha256Hex(const QByteArray &bytes) {
    return sha256Hex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string sha256Hex(const QString &text) { return sha256Hex(text.toUtf8()); }

}  // namespace qorv
