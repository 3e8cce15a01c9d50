// Arbitrary bytes as a message, a method call and a reply envelope. Whatever decodes must encode,
// decode again to the same value, and encode to the same bytes (the encoder's form is canonical).
#include <cstdint>
#include <cstdlib>

#include "engine/codec.h"

using namespace qorv::engine;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// NaN is the one value unequal to itself; the byte comparison still covers it.
bool sameValue(const EncodableValue &a, const EncodableValue &b) { return !(a == a) || a == b; }

void message(ByteView in) {
    EncodableValue value;
    try {
        value = StandardMessageCodec::decodeMessage(in);
    } catch (const CodecError &) {
        return;
    }
    const Bytes once = StandardMessageCodec::encodeMessage(value);
    const EncodableValue again = StandardMessageCodec::decodeMessage(once);
    require(sameValue(value, again));
    require(StandardMessageCodec::encodeMessage(again) == once);
}

void methodCall(ByteView in) {
    MethodCall call;
    try {
        call = StandardMethodCodec::decodeMethodCall(in);
    } catch (const CodecError &) {
        return;
    }
    const Bytes once = StandardMethodCodec::encodeMethodCall(call);
    const MethodCall again = StandardMethodCodec::decodeMethodCall(once);
    require(again.method == call.method && sameValue(call.arguments, again.arguments));
    require(StandardMethodCodec::encodeMethodCall(again) == once);
}

Bytes encodeEnvelope(const MethodEnvelope &e) {
    if (const auto *value = std::get_if<EncodableValue>(&e)) return StandardMethodCodec::encodeSuccessEnvelope(*value);
    return StandardMethodCodec::encodeErrorEnvelope(std::get<ErrorEnvelope>(e));
}

void envelope(ByteView in) {
    MethodEnvelope decoded;
    try {
        decoded = StandardMethodCodec::decodeEnvelope(in);
    } catch (const CodecError &) {
        return;
    }
    const Bytes once = encodeEnvelope(decoded);
    const MethodEnvelope again = StandardMethodCodec::decodeEnvelope(once);
    require(again.index() == decoded.index());
    if (decoded.index() == 0) {
        require(sameValue(std::get<0>(decoded), std::get<0>(again)));
    } else {
        const auto &a = std::get<1>(decoded);
        const auto &b = std::get<1>(again);
        require(a.code == b.code && a.message == b.message && sameValue(a.details, b.details));
    }
    require(encodeEnvelope(again) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const ByteView in(data, size);
    message(in);
    methodCall(in);
    envelope(in);
    return 0;
}
