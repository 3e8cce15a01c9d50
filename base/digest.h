#pragma once
// SHA-256 as 64 lowercase hex digits. Every digest that crosses deliverables is written this
// way, so the app and the plug-in compare equal.
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

class QString;
class QByteArray;

namespace qorv {

std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(const QByteArray &bytes);
// Over the UTF-8 bytes of the text.
std::string sha256Hex(const QString &text);

// Streaming form for large inputs (release archives).
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    void update(const void *data, std::size_t size);
    std::string finalHex();

private:
    crypto_hash_sha256_state state_;
};

std::string toLowerHex(const unsigned char *bytes, std::size_t size);

}  // namespace qorv
