/*
 * Validates and writes UTF-8. utf8SequenceAt judges one sequence, validUtf8 walks a whole text
 * with it, and putUtf8 encodes one code point.
 */
#include "base/utf8.h"

#include <cstring>

namespace qorv {

// Needs i < n. On failure, length covers the bytes that still fitted, at least one, so a caller
// can step past them: E2 82 41 gives false with length 2.
bool utf8SequenceAt(const std::uint8_t *s, std::size_t n, std::size_t i, std::size_t &length) {
    const std::uint8_t c = s[i];
    length = 1;
    if (c < 0x80) return true;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the second byte's range
    // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so they
    // all end in the false branch.
    if (c >= 0xC2 && c <= 0xDF) need = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) lo = 0xA0;        // overlong
        else if (c == 0xED) hi = 0x9F;   // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;        // overlong
        else if (c == 0xF4) hi = 0x8F;   // past U+10FFFF
    } else {
        return false;
    }
    for (std::size_t k = 1; k < need; ++k) {
        if (i + k >= n) return false;
        const std::uint8_t cc = s[i + k];
        if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xBF)) return false;
        length = k + 1;
    }
    return true;
}

bool validUtf8(std::string_view text) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            // No top bit set in eight bytes means all are ASCII, whatever the byte order. memcpy
            // allows an unaligned position.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        std::size_t length = 0;
        if (!utf8SequenceAt(s, n, i, length)) return false;
        i += length;
    }
    return true;
}

// Writes one to four bytes without a terminator and returns the position after them; the caller
// provides the room. 0x20AC becomes E2 82 AC.
char *putUtf8(char *out, std::uint32_t code) {
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace qorv
