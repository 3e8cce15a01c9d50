#include "sealed_file_store_object.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/utf8.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QORV_SEALED_BLOCKS 1
#else
#define QORV_SEALED_BLOCKS 0
#endif

namespace qorv {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr bool kWordAtATime = std::endian::native == std::endian::little;

std::uint64_t loadWord(const char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The bytes of a word (first byte lowest) that end a run of plain text: a quote, a backslash or
// a control character, each marked by its high bit. A mark can be false only above a true one
// (a borrow runs upwards), so the lowest mark is exactly the first such byte, and no mark means
// there is none.
std::uint64_t runStops(std::uint64_t v) {
    const std::uint64_t quote = v ^ (kOnes * '"');
    const std::uint64_t backslash = v ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((v - kOnes * 0x20) & ~v)) & kHighBits;
}

class Reader {
public:
    Reader(std::string_view text, char *scratch) : at_(text.data()), end_(text.data() + text.size()), scratch_(scratch) {}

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
        if (at_ != end_) return std::nullopt;
        return object;
    }
    void space() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool take(char c) {
        if (at_ >= end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool hex4(const char *&r, unsigned &code) const {
        if (end_ - r < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *r++;
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // One quoted text, decoded into the scratch and then copied into `out`. The scratch never
    // runs ahead of the input: every piece decodes to at most as many bytes as it takes (a run
    // to itself, an escape to fewer), and a text starts at the scratch's start but further into
    // the input. So the eight bytes a word stores land within text.size() bytes of the scratch,
    // as the eight bytes it loads lie within the input.
    bool string(std::string &out) {
        if (!take('"')) return false;
        static constexpr auto stopsRun = [] {
            std::array<bool, 256> k{};
            for (int c = 0; c < 0x20; ++c) k[c] = true;
            k['"'] = true;
            k['\\'] = true;
            return k;
        }();
        // What the escapes of one letter stand for; none (0) for the others.
        static constexpr auto shortEscape = [] {
            std::array<char, 256> k{};
            k['"'] = '"';
            k['\\'] = '\\';
            k['/'] = '/';
            k['b'] = '\b';
            k['f'] = '\f';
            k['n'] = '\n';
            k['r'] = '\r';
            k['t'] = '\t';
            return k;
        }();
        const char *r = at_;
        char *w = scratch_;
        std::uint64_t seen = 0;  // the bytes of the runs (and some beyond), for their high bits
        for (;;) {
#if QORV_SEALED_BLOCKS
            // Sixty-four bytes at a time while 80 remain: a mask of the stops in the block, and the
            // runs between them copied sixteen bytes a store (a store can run up to 15 bytes past
            // its run, and a run's load past the block, both within the 16 more that remain). A
            // short escape is taken here; any other stop leaves for the code below.
            while (end_ - r >= 80) {
                const char *const block = r;
                std::uint64_t stops = 0;
                unsigned high = 0;
                const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
                const __m128i control = _mm_set1_epi8(0x1F);
                for (int k = 0; k < 4; ++k) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * k));
                    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                                      _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
                    stops |= std::uint64_t(unsigned(_mm_movemask_epi8(stop))) << (16 * k);
                    high |= unsigned(_mm_movemask_epi8(x));
                }
                seen |= std::uint64_t(high != 0) << 7;
                int from = 0;  // the block's bytes before it are decoded
                bool leave = false;
                for (;;) {
                    const int at = stops ? std::countr_zero(stops) : 64;
                    for (int k = from; k < at; k += 16)
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(w + (k - from)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + k)));
                    w += at - from;
                    from = at;
                    if (at == 64) break;
                    const char d = block[at] == '\\' ? shortEscape[static_cast<unsigned char>(block[at + 1])] : '\0';
                    if (!d) {
                        leave = true;
                        break;
                    }
                    *w++ = d;
                    from = at + 2;
                    if (from >= 64) break;
                    stops &= ~std::uint64_t(0) << from;
                }
                r = block + from;
                if (leave) break;
            }
#endif
            if constexpr (kWordAtATime) {
                // A profile has an escaped quote every few bytes: one that is wholly in the word
                // is taken from the word itself, so the next load waits on little more than
                // finding it.
                while (end_ - r >= 8) {
                    const std::uint64_t v = loadWord(r);
                    std::memcpy(w, &v, sizeof v);
                    seen |= v;
                    const std::uint64_t stops = runStops(v);
                    if (!stops) {
                        r += 8;
                        w += 8;
                        continue;
                    }
                    const int shift = std::countr_zero(stops) & ~7;
                    const int n = shift / 8;
                    if (n < 7 && static_cast<char>(v >> shift) == '\\') {
                        if (const char d = shortEscape[static_cast<unsigned char>(v >> (shift + 8))]) {
                            w[n] = d;
                            r += n + 2;
                            w += n + 1;
                            continue;
                        }
                    }
                    r += n;
                    w += n;
                    break;
                }
            }
            while (r < end_ && !stopsRun[static_cast<unsigned char>(*r)]) {
                seen |= static_cast<unsigned char>(*r);
                *w++ = *r++;
            }
            if (r >= end_) return false;
            const char c = *r++;
            if (c == '"') break;
            if (c != '\\' || r >= end_) return false;  // a raw control character, or a cut escape
            const char e = *r++;
            if (const char d = shortEscape[static_cast<unsigned char>(e)]) {
                *w++ = d;
                continue;
            }
            if (e != 'u') return false;
            unsigned code = 0;
            if (!hex4(r, code)) return false;
            if (code >= 0xDC00 && code <= 0xDFFF) return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low = 0;
                if (end_ - r < 2 || r[0] != '\\' || r[1] != 'u') return false;
                r += 2;
                if (!hex4(r, low) || low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            w = putUtf8(w, code);
        }
        at_ = r;
        const std::string_view decoded(scratch_, static_cast<std::size_t>(w - scratch_));
        // Escapes decode to whole UTF-8 sequences and start and end none, so the text is valid
        // exactly when its raw runs are; only a text with a byte above ASCII in them is checked.
        if ((seen & kHighBits) != 0 && !validUtf8(decoded)) return false;
        out.assign(decoded);
        return true;
    }

    const char *at_;
    const char *const end_;
    char *const scratch_;
};

}  // namespace

std::optional<Json> readSealedObject(std::string_view text, char *scratch, std::size_t scratchBytes) {
    if (scratchBytes < text.size()) return std::nullopt;
    return Reader(text, scratch).read();
}

}  // namespace qorv
