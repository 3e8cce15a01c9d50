#pragma once
// Method calls over a named channel with the standard method codec.
//
// Caller side: `co_await channel.invokeMethod("start", args)` yields the reply value or raises
//   - MissingPluginError: nobody serves the name, or the handler answered not-implemented;
//   - PlatformError {code, message, details}: the handler answered with an error;
//   - CodecError: the call could not be encoded or the reply was malformed.
// Serving side: setMethodCallHandler; the handler gets a MethodResult that answers exactly once.
//
// The reply always arrives on a later event-loop turn, never inside invokeMethod. A channel object
// may be destroyed while its calls are in flight: the calls still complete (they hold what they
// need), and the handler that the channel installed is removed with it.
#include <functional>
#include <stdexcept>
#include <string>

#include "base/async.h"
#include "engine/binary_messenger.h"
#include "engine/codec.h"
#include "engine/encodable_value.h"

namespace qorv::engine {

class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string code, std::string message = {}, EncodableValue details = {});

    std::string code;
    std::string message;  // empty when the reply carried none
    EncodableValue details;
};

class MissingPluginError : public std::runtime_error {
public:
    MissingPluginError(const std::string &method, const std::string &channel);
};

// The answer to one received call. Move-only: keep it and answer later (from a posted task, on the
// UI thread). The first answer counts; later ones are ignored with a warning. Destroyed
// unanswered, it answers not-implemented.
class MethodResult {
public:
    MethodResult() = default;
    explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
    MethodResult(MethodResult &&) noexcept = default;
    MethodResult &operator=(MethodResult &&) noexcept = default;

    // Throws CodecError (and stays unanswered) when the value cannot be encoded.
    void success(const EncodableValue &value = {});
    // An empty message travels as null, as the codec's other implementations do.
    void error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {});
    void notImplemented();

    bool answered() const { return !reply_.pending(); }

private:
    bool claim();
    BinaryReply reply_;
};

class MethodChannel {
public:
    using MethodCallHandler = std::function<void(MethodCall call, MethodResult result)>;

    MethodChannel(BinaryMessenger messenger, std::string name);
    // Removes the handler this channel installed, if it is still the registered one.
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return name_; }
    const BinaryMessenger &messenger() const { return messenger_; }

    Task<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = {}) const;

    // Serves calls on this channel's end of the messenger; an empty handler stops serving. A call
    // that does not decode is answered not-implemented. `argumentStrings` may relax how the
    // strings in a method's arguments are decoded (the codec's default: strictly).
    void setMethodCallHandler(MethodCallHandler handler, StandardMethodCodec::ArgumentStrings argumentStrings = {});

private:
    BinaryMessenger messenger_;
    std::string name_;
    std::uint64_t registration_ = 0;
};

}  // namespace qorv::engine
