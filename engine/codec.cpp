/*
 * Turns values into tagged bytes and back, and builds method calls and reply envelopes from such
 * values. Writing appends to one growing buffer by recursion; reading moves a bounds-checked
 * Reader over the message by a matching recursion. Padding is counted from the start of the buffer
 * on both sides, so a value must be read at the same offset at which it was written. Malformed
 * input ends in a CodecError, except that an empty message reads as null and invalid UTF-8 can be
 * replaced on request.
 */
#include "codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/utf8.h"

namespace qorv::engine {
namespace {

// These numbers are the first byte of each written value and select the case in read(), so both
// ends of a channel must agree on them.
enum Type : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,  // legacy hex text; never written, refused when read
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

constexpr const char *kTruncated = "message truncated";
constexpr const char *kTooLong = "declared length exceeds the message";
constexpr const char *kTooDeep = "nesting too deep";
constexpr const char *kBadType = "unknown value type";
constexpr const char *kBadUtf8 = "string is not valid UTF-8";
constexpr const char *kTrailing = "message has trailing bytes";
constexpr const char *kTooLarge = "value too large to encode";

// Each ill-formed subpart becomes U+FFFD, as Qt's and the web's decoders do.
std::string replacingInvalidUtf8(const std::uint8_t *s, std::size_t n) {
    std::string out;
    out.reserve(n);
    std::size_t length = 0;
    // The step is the length that utf8SequenceAt reports, for bad parts as well as good ones. The
    // result can outgrow the reserved size, as a single bad byte becomes three.
    for (std::size_t i = 0; i < n; i += length) {
        if (utf8SequenceAt(s, n, i, length)) out.append(reinterpret_cast<const char *>(s + i), length);
        else out += "\xEF\xBF\xBD";
    }
    return out;
}

// ---- writing

template <typename U>
void putLE(Bytes &out, U v) {
    // Shifting fixes the byte order whatever the host's is: the 16-bit value 0x0102 goes out as 02
    // 01.
    for (std::size_t i = 0; i < sizeof(U); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Sizes below 254 take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows.
// So 253 is written as FD, 254 as FE FE 00 and 65536 as FF 00 00 01 00.
void putSize(Bytes &out, std::size_t n) {
    if (n < 254) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFFFF) {
        out.push_back(254);
        putLE<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    } else if (n <= 0xFFFFFFFFu) {
        out.push_back(255);
        putLE<std::uint32_t>(out, static_cast<std::uint32_t>(n));
    } else {
        throw CodecError(kTooLarge);
    }
}

// Counts from the start of `out`, including whatever the caller had put there before this value.
void alignOut(Bytes &out, std::size_t a) {
    while (out.size() % a != 0) out.push_back(0);
}

// Floating-point values keep their exact bits, and signed integers go through the unsigned type of
// the same width, so -1 as an int32 becomes four FF bytes.
template <typename T>
void putElement(Bytes &out, T v) {
    if constexpr (std::is_same_v<T, double>) putLE(out, std::bit_cast<std::uint64_t>(v));
    else if constexpr (std::is_same_v<T, float>) putLE(out, std::bit_cast<std::uint32_t>(v));
    else putLE(out, static_cast<std::make_unsigned_t<T>>(v));
}

// The size is the number of elements, not bytes, and the padding comes after it, even for an empty
// list. At the start of a message an int32 list holding 1 is 09 01, two zero bytes, then 01 00 00
// 00.
template <typename T>
void putTypedList(Bytes &out, Type type, const std::vector<T> &list) {
    out.push_back(type);
    putSize(out, list.size());
    if constexpr (sizeof(T) > 1) alignOut(out, sizeof(T));
    for (T v : list) putElement(out, v);
}

void putString(Bytes &out, const std::string &s) {
    // Checked before the tag is written, so a refused string adds nothing itself; what was written
    // before it stays in `out`.
    if (!validUtf8(s)) throw CodecError(kBadUtf8);
    out.push_back(kString);
    putSize(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

// `depth` is the number of containers around this value. A throw leaves `out` with the part
// written so far.
void write(Bytes &out, const EncodableValue &value, int depth) {
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                out.push_back(kInt32);
                putElement(out, v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.push_back(kInt64);
                putElement(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(kFloat64);
                // The tag comes first and is never padded itself. At the start of a message a
                // double takes 16 bytes: the tag, seven zeros and eight bytes of value. The
                // integers above are written without padding, and read() relies on that.
                alignOut(out, 8);
                putElement(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                putString(out, v);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                out.push_back(kUint8List);
                putSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                putTypedList(out, kInt32List, v);
            } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                putTypedList(out, kInt64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                putTypedList(out, kFloat64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                putTypedList(out, kFloat32List, v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                // The same limit as in read(), so nesting accepted here is not refused there. Only
                // containers are checked; a plain value may sit inside the deepest one.
                if (depth >= StandardMessageCodec::kMaxNesting) throw CodecError(kTooDeep);
                out.push_back(kList);
                putSize(out, v.size());
                for (const auto &item : v) write(out, item, depth + 1);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                if (depth >= StandardMessageCodec::kMaxNesting) throw CodecError(kTooDeep);
                out.push_back(kMap);
                putSize(out, v.size());
                // The size counts pairs, while each pair writes two values. A key may be of any
                // kind, even a container, so it is one level deeper too.
                for (const auto &[key, item] : v) {
                    write(out, key, depth + 1);
                    write(out, item, depth + 1);
                }
            } else {
                // The condition depends on T, so it fires only if a variant alternative has no
                // branch above.
                static_assert(sizeof(T) == 0, "value kind without an encoding");
            }
        },
        static_cast<const EncodableVariant &>(value));
}

// ---- reading

class Reader {
public:
    // std::min keeps the budget at zero, instead of wrapping round, when `pos` lies past the end.
    Reader(ByteView data, std::size_t pos, InvalidUtf8 invalid = InvalidUtf8::Refuse)
        : d_(data), pos_(pos), reserveBudget_(data.size() - std::min(pos, data.size())), invalid_(invalid) {}
    InvalidUtf8 invalidUtf8() const { return invalid_; }
    std::size_t pos() const { return pos_; }
    // Relies on pos_ not passing the end: the methods below check the distance before they move
    // it.
    std::size_t remaining() const { return d_.size() - pos_; }

    std::uint8_t byte() {
        if (pos_ >= d_.size()) throw CodecError(kTruncated);
        return d_[pos_++];
    }
    template <typename U>
    U le() {
        if (remaining() < sizeof(U)) throw CodecError(kTruncated);
        U v = 0;
        // The byte is widened to U before the shift; as a plain int, a shift by 56 for a 64-bit
        // value would be undefined.
        for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(d_[pos_ + i]) << (8 * i));
        pos_ += sizeof(U);
        return v;
    }
    // Reverses putSize but does not insist on the shortest form: FE 05 00 reads as 5. Whether that
    // many items can be there is for the caller to check.
    std::size_t size() {
        const std::uint8_t b = byte();
        if (b < 254) return b;
        if (b == 254) return le<std::uint16_t>();
        return le<std::uint32_t>();
    }
    void align(std::size_t a) {
        // The outer remainder makes the padding zero when already aligned. For a = 8, position 2
        // gives 6 and position 8 gives 0. The skipped bytes are not looked at.
        const std::size_t pad = (a - pos_ % a) % a;
        if (pad > remaining()) throw CodecError(kTruncated);
        pos_ += pad;
    }
    // The pointer refers into the message itself, so callers copy the bytes out. Comparing with
    // remaining() avoids a sum that could overflow.
    const std::uint8_t *take(std::size_t n) {
        if (n > remaining()) throw CodecError(kTooLong);
        const std::uint8_t *p = d_.data() + pos_;
        pos_ += n;
        return p;
    }

    // Room to reserve for `n` declared items. Every item takes a byte of its own, so a message
    // never holds more items in all its containers together than it has bytes: what is reserved
    // over all nesting levels stays within that, however large the counts that are declared.
    std::size_t reserve(std::size_t n) {
        // With a budget of 10, a list declaring 8 is granted 8 and a list inside it declaring 5 is
        // granted 2. The grant is only a hint; push_back still grows the list beyond it.
        const std::size_t granted = std::min(n, reserveBudget_);
        reserveBudget_ -= granted;
        return granted;
    }

private:
    ByteView d_;
    std::size_t pos_;
    std::size_t reserveBudget_;
    InvalidUtf8 invalid_;
};

template <typename T>
T element(Reader &r) {
    if constexpr (std::is_same_v<T, double>) return std::bit_cast<double>(r.le<std::uint64_t>());
    else if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(r.le<std::uint32_t>());
    else return static_cast<T>(r.le<std::make_unsigned_t<T>>());
}

template <typename T>
std::vector<T> typedList(Reader &r) {
    const std::size_t n = r.size();
    // Must come before the length check, or padding bytes would be counted as room for elements.
    r.align(sizeof(T));
    // Dividing avoids an overflow in n * sizeof(T). With 10 bytes left, at most two int32 elements
    // are accepted.
    if (n > r.remaining() / sizeof(T)) throw CodecError(kTooLong);
    std::vector<T> out;
    out.reserve(n);  // checked against the bytes above: the items are there
    for (std::size_t i = 0; i < n; ++i) out.push_back(element<T>(r));
    return out;
}

// Reads exactly one value and leaves the reader just behind it; bytes that follow are the caller's
// concern.
EncodableValue read(Reader &r, int depth) {
    switch (r.byte()) {
    case kNull:
        return EncodableValue();
    case kTrue:
        return EncodableValue(true);
    case kFalse:
        return EncodableValue(false);
    case kInt32:
        return EncodableValue(element<std::int32_t>(r));
    case kInt64:
        return EncodableValue(element<std::int64_t>(r));
    case kFloat64:
        r.align(8);
        return EncodableValue(element<double>(r));
    case kString: {
        const std::size_t n = r.size();
        const std::uint8_t *p = r.take(n);
        const std::string_view text(reinterpret_cast<const char *>(p), n);
        if (validUtf8(text)) return EncodableValue(std::string(text));
        // The choice is made once for the whole Reader, so it also holds for strings nested in
        // lists and for map keys.
        if (r.invalidUtf8() == InvalidUtf8::Refuse) throw CodecError(kBadUtf8);
        return EncodableValue(replacingInvalidUtf8(p, n));
    }
    case kUint8List: {
        const std::size_t n = r.size();
        const std::uint8_t *p = r.take(n);
        return EncodableValue(std::vector<std::uint8_t>(p, p + n));
    }
    case kInt32List:
        return EncodableValue(typedList<std::int32_t>(r));
    case kInt64List:
        return EncodableValue(typedList<std::int64_t>(r));
    case kFloat64List:
        return EncodableValue(typedList<double>(r));
    case kFloat32List:
        return EncodableValue(typedList<float>(r));
    case kList: {
        if (depth >= StandardMessageCodec::kMaxNesting) throw CodecError(kTooDeep);
        const std::size_t n = r.size();
        if (n > r.remaining()) throw CodecError(kTooLong);  // every item takes at least one byte
        EncodableList list;
        list.reserve(r.reserve(n));
        for (std::size_t i = 0; i < n; ++i) list.push_back(read(r, depth + 1));
        return EncodableValue(std::move(list));
    }
    case kMap: {
        if (depth >= StandardMessageCodec::kMaxNesting) throw CodecError(kTooDeep);
        const std::size_t n = r.size();
        // A pair takes at least two bytes, one for the key and one for the item: 5 remaining bytes
        // allow 2 pairs.
        if (n > r.remaining() / 2) throw CodecError(kTooLong);
        EncodableMap map;
        for (std::size_t i = 0; i < n; ++i) {
            // Separate statements fix the order; as arguments of one call, the item might be read
            // before its key.
            EncodableValue key = read(r, depth + 1);
            EncodableValue item = read(r, depth + 1);
            map.append(std::move(key), std::move(item));
        }
        return EncodableValue(std::move(map));
    }
    case kLargeInt:
    default:
        throw CodecError(kBadType);
    }
}

}  // namespace

Bytes StandardMessageCodec::encodeMessage(const EncodableValue &value) {
    Bytes out;
    write(out, value, 0);
    return out;
}

EncodableValue StandardMessageCodec::decodeMessage(ByteView message) {
    // Null thus has two readable forms, no bytes at all and the single byte 00; encodeMessage
    // writes the second.
    if (message.empty()) return EncodableValue();
    std::size_t pos = 0;
    EncodableValue value = readValue(message, pos);
    if (pos != message.size()) throw CodecError(kTrailing);
    return value;
}

void StandardMessageCodec::writeValue(Bytes &out, const EncodableValue &value) { write(out, value, 0); }

// Allows several values to be read in a row: `pos` moves past the value only on success and keeps
// its old position after a throw. Trailing bytes are left for the caller to judge.
EncodableValue StandardMessageCodec::readValue(ByteView data, std::size_t &pos, InvalidUtf8 invalid) {
    Reader r(data, pos, invalid);
    EncodableValue value = read(r, 0);
    pos = r.pos();
    return value;
}

// Two values back to back with no header: method "ab" with null arguments is 07 02 61 62 00.
Bytes StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    Bytes out;
    putString(out, call.method);
    write(out, call.arguments, 0);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(ByteView message, const ArgumentStrings &argumentStrings) {
    std::size_t pos = 0;
    EncodableValue name = StandardMessageCodec::readValue(message, pos);
    auto *method = name.getIf<std::string>();
    if (!method) throw CodecError("invalid method call");
    // The name has to be read first, because it decides how invalid UTF-8 in the arguments is
    // treated. This also has to happen before the name is moved into the call below.
    const InvalidUtf8 invalid = argumentStrings ? argumentStrings(*method) : InvalidUtf8::Refuse;
    MethodCall call{std::move(*method), StandardMessageCodec::readValue(message, pos, invalid)};
    if (pos != message.size()) throw CodecError(kTrailing);
    return call;
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value) {
    // A leading 0 marks success and counts towards alignment, so a double after it has six padding
    // bytes rather than seven.
    Bytes out{0};
    write(out, value, 0);
    return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string &code, const std::string &message,
                                               const EncodableValue &details) {
    Bytes out{1};
    putString(out, code);
    // An empty message goes out as null, so the receiver cannot tell it from an absent one. The
    // overload below keeps them apart, writing null only when there is no message.
    if (message.empty()) out.push_back(kNull);
    else putString(out, message);
    write(out, details, 0);
    return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const ErrorEnvelope &error) {
    Bytes out{1};
    putString(out, error.code);
    if (error.message) putString(out, *error.message);
    else out.push_back(kNull);
    write(out, error.details, 0);
    return out;
}

MethodEnvelope StandardMethodCodec::decodeEnvelope(ByteView envelope) {
    if (envelope.empty()) throw CodecError("invalid envelope");
    // Skips the marker by position instead of cutting it off, which keeps the padding in step with
    // the encoder.
    std::size_t pos = 1;
    if (envelope[0] == 0) {
        EncodableValue value = StandardMessageCodec::readValue(envelope, pos);
        if (pos != envelope.size()) throw CodecError(kTrailing);
        return MethodEnvelope(std::in_place_index<0>, std::move(value));
    }
    if (envelope[0] != 1) throw CodecError("invalid envelope");
    // An error is exactly three values in this order, and all three must be present, even if null.
    // Their kinds are checked only after everything has been read.
    EncodableValue code = StandardMessageCodec::readValue(envelope, pos);
    EncodableValue message = StandardMessageCodec::readValue(envelope, pos);
    EncodableValue details = StandardMessageCodec::readValue(envelope, pos);
    if (pos != envelope.size()) throw CodecError(kTrailing);
    auto *codeText = code.getIf<std::string>();
    if (!codeText || !(message.isNull() || message.is<std::string>())) throw CodecError("invalid envelope");
    // The message stays unset when null was sent; an empty text is kept as an empty text.
    ErrorEnvelope error{std::move(*codeText), std::nullopt, std::move(details)};
    if (auto *m = message.getIf<std::string>()) error.message = std::move(*m);
    return MethodEnvelope(std::in_place_index<1>, std::move(error));
}

}  // namespace qorv::engine
