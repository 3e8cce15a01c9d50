#pragma once
// The standard message and method codecs: the binary form in which values, method calls and
// replies cross a named channel.
//
// Wire format: one type byte, then the payload, little-endian. Sizes take one byte for 0..253,
// 254 followed by a uint16, or 255 followed by a uint32. float64 values and the payload of
// int32/int64/float32/float64 lists are aligned to their element size, counted from the start of
// the buffer. Strings are UTF-8.
//
// The decoder trusts nothing: nesting is bounded at kMaxNesting containers, every declared length is
// checked against the bytes that remain (and what is reserved for the items of all containers
// together is bounded by the message's size), strings must be valid UTF-8 and a message must use
// every byte. Anything else raises CodecError with a fixed text. The encoder refuses what the
// decoder would refuse (too deep, invalid UTF-8), so an encoded message always decodes. A
// receiver may ask for the strings of a call's arguments to be taken with each ill-formed UTF-8
// sequence replaced by U+FFFD instead (the method name stays strict).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/encodable_value.h"

namespace qorv::engine {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

class CodecError : public std::runtime_error {
public:
    explicit CodecError(const char *what) : std::runtime_error(what) {}
};

// What the decoder does with a string that is not valid UTF-8.
enum class InvalidUtf8 { Refuse, Replace };

class StandardMessageCodec {
public:
    // Containers (lists, maps) that may nest inside one another; deeper input is refused.
    static constexpr int kMaxNesting = 256;

    static Bytes encodeMessage(const EncodableValue &value);
    // An empty message is null.
    static EncodableValue decodeMessage(ByteView message);

    // Building blocks for the method codec: append one value / read one value at `pos`.
    static void writeValue(Bytes &out, const EncodableValue &value);
    static EncodableValue readValue(ByteView data, std::size_t &pos, InvalidUtf8 invalid = InvalidUtf8::Refuse);
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
    bool operator==(const MethodCall &) const = default;
};

struct ErrorEnvelope {
    std::string code;
    std::optional<std::string> message;  // the wire allows null
    EncodableValue details;
    bool operator==(const ErrorEnvelope &) const = default;
};

// A decoded reply: the success value or the error.
using MethodEnvelope = std::variant<EncodableValue, ErrorEnvelope>;

class StandardMethodCodec {
public:
    // The method name as a string value, then the arguments.
    static Bytes encodeMethodCall(const MethodCall &call);
    // How the strings of a method's arguments are taken; none: strictly.
    using ArgumentStrings = std::function<InvalidUtf8(const std::string &method)>;
    static MethodCall decodeMethodCall(ByteView message, const ArgumentStrings &argumentStrings = {});

    // Byte 0 then the value.
    static Bytes encodeSuccessEnvelope(const EncodableValue &value = {});
    // Byte 1 then code, message (null when empty) and details.
    static Bytes encodeErrorEnvelope(const std::string &code, const std::string &message = {},
                                     const EncodableValue &details = {});
    static Bytes encodeErrorEnvelope(const ErrorEnvelope &error);
    // Refuses an empty buffer: an empty reply means "not implemented" and is the caller's case.
    static MethodEnvelope decodeEnvelope(ByteView envelope);
};

}  // namespace qorv::engine
