/*
 * Carries method calls as encoded bytes over a BinaryMessenger, in both directions. Outgoing calls
 * are encoded, sent and awaited in the free coroutine invoke, which turns the reply envelope into
 * a value or an exception. Incoming messages are decoded in the lambda that setMethodCallHandler
 * registers, and the handler answers through a MethodResult wrapped around the binary reply. Both
 * sides share one convention: an empty reply means not implemented, and invoke raises
 * MissingPluginError for it.
 */
#include "method_channel.h"

#include <memory>

#include "base/log.h"

namespace qorv::engine {

// The base is built before the members, so c is still intact for the what() text and is moved into
// code afterwards. Code "busy" gives "platform error busy"; the message is not part of what().
PlatformError::PlatformError(std::string c, std::string m, EncodableValue d)
    : std::runtime_error("platform error " + c), code(std::move(c)), message(std::move(m)), details(std::move(d)) {}

MissingPluginError::MissingPluginError(const std::string &method, const std::string &channel)
    : std::runtime_error("No implementation found for method " + method + " on channel " + channel) {}

// Checks without marking anything, so an encoder that throws before send leaves the call open for
// another answer.
bool MethodResult::claim() {
    if (reply_.pending()) return true;
    QORV_WARN() << "a method call was answered twice; the later answer is ignored";
    return false;
}

void MethodResult::success(const EncodableValue &value) {
    if (!claim()) return;
    reply_.send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string &code, const std::string &message, const EncodableValue &details) {
    if (!claim()) return;
    reply_.send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    if (!claim()) return;
    reply_.send({});
}

namespace {

// Takes everything by value and lets go of the messenger before suspending, so the call neither
// touches its channel object after it is sent nor keeps a shut-down transport alive.
Task<EncodableValue> invoke(BinaryMessenger messenger, std::string channel, std::string method,
                            EncodableValue arguments) {
    // The method name is copied, not moved, because MissingPluginError below still needs it.
    Bytes message = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
    auto completer = std::make_shared<Completer<Bytes>>();
    auto reply = completer->future();
    messenger.send(channel, std::move(message), [completer](Bytes r) { completer->complete(std::move(r)); });
    // Only the pending reply may keep the completer: if it is dropped unanswered, BrokenPromise.
    completer.reset();
    messenger = {};

    // Stays empty when the promise is broken, so a dropped reply ends in the same error as an
    // empty one.
    Bytes bytes;
    try {
        bytes = co_await reply;
    } catch (const BrokenPromise &) {
    }
    if (bytes.empty()) throw MissingPluginError(method, channel);
    auto envelope = StandardMethodCodec::decodeEnvelope(bytes);
    if (auto *error = std::get_if<ErrorEnvelope>(&envelope)) {
        throw PlatformError(std::move(error->code), error->message.value_or(std::string()),
                            std::move(error->details));
    }
    co_return std::move(std::get<EncodableValue>(envelope));
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger messenger, std::string name)
    : messenger_(std::move(messenger)), name_(std::move(name)) {}

MethodChannel::~MethodChannel() { messenger_.clearMessageHandler(name_, registration_); }

Task<EncodableValue> MethodChannel::invokeMethod(std::string method, EncodableValue arguments) const {
    // Not a coroutine itself: one written here would hold on to this across the suspension, while
    // invoke gets its own copies of the members.
    return invoke(messenger_, name_, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler, StandardMethodCodec::ArgumentStrings argumentStrings) {
    if (!handler) {
        messenger_.clearMessageHandler(name_, registration_);
        registration_ = 0;
        return;
    }
    // The lambda captures copies and not this, so handling a message never touches the channel
    // object.
    registration_ = messenger_.setMessageHandler(
        name_, [name = name_, handler = std::move(handler), argumentStrings = std::move(argumentStrings)](
                   Bytes message, BinaryReply reply) {
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message, argumentStrings);
            } catch (const CodecError &e) {
                QORV_WARN() << "undecodable method call on" << QString::fromStdString(name) << ":" << e.what();
                return;  // the reply goes out empty: not implemented
            }
            handler(std::move(call), MethodResult(std::move(reply)));
        });
}

}  // namespace qorv::engine
