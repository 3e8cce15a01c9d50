#pragma once
// Event streams over a named channel, by the toolkit's convention: the listening side sends the
// method calls "listen" and "cancel" (with the stream's arguments) on the channel; the serving side
// sends each event as a success envelope, each error as an error envelope and the end of the
// stream as an empty message, all on the same channel name.
//
// Serving side: EventChannel::setStreamHandler with a StreamHandler; onListen gets an EventSink.
// Listening side: receiveBroadcastStream() gives an EventStream; its first subscription sends
// "listen", cancelling its last one sends "cancel". Events reach subscribers on the UI loop, in
// order, each on a later turn than the sink call that sent it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"

namespace qorv::engine {

struct StreamError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// Sends events of one listen session. UI thread only: calls from another thread are dropped with a
// warning. Inert after endOfStream(), after the listener cancelled and after a new "listen".
class EventSink {
public:
    virtual ~EventSink() = default;
    // Throws CodecError when the event cannot be encoded.
    virtual void success(const EncodableValue &event = {}) = 0;
    virtual void error(const std::string &code, const std::string &message = {},
                       const EncodableValue &details = {}) = 0;
    virtual void endOfStream() = 0;
    virtual bool active() const = 0;
};

class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // A "listen" while already listening cancels the previous session first (onCancel with null).
    // A returned error becomes the error reply of "listen".
    virtual std::optional<StreamError> onListen(const EncodableValue &arguments, std::shared_ptr<EventSink> sink) = 0;
    virtual std::optional<StreamError> onCancel(const EncodableValue &arguments) = 0;
};

// A StreamHandler made of two functions.
class StreamHandlerFunctions final : public StreamHandler {
public:
    using OnListen = std::function<std::optional<StreamError>(const EncodableValue &, std::shared_ptr<EventSink>)>;
    using OnCancel = std::function<std::optional<StreamError>(const EncodableValue &)>;
    StreamHandlerFunctions(OnListen onListen, OnCancel onCancel)
        : onListen_(std::move(onListen)), onCancel_(std::move(onCancel)) {}
    std::optional<StreamError> onListen(const EncodableValue &a, std::shared_ptr<EventSink> s) override {
        return onListen_ ? onListen_(a, std::move(s)) : std::nullopt;
    }
    std::optional<StreamError> onCancel(const EncodableValue &a) override {
        return onCancel_ ? onCancel_(a) : std::nullopt;
    }

private:
    OnListen onListen_;
    OnCancel onCancel_;
};

struct EventCallbacks {
    std::function<void(const EncodableValue &event)> onEvent;
    std::function<void(const PlatformError &error)> onError;
    std::function<void()> onDone;  // the serving side ended the stream
};

namespace detail {
struct EventStreamState;
}

// One subscriber of an EventStream. Move-only; destroying an active subscription cancels it
// (without awaiting "cancel"), so its callbacks never run after it is gone.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription &&other) noexcept;
    EventSubscription &operator=(EventSubscription &&other) noexcept;
    ~EventSubscription();

    // Stops the callbacks at once. If this was the last subscriber, sends "cancel" and completes
    // when it is answered (a failed cancel is logged, never raised).
    Task<> cancel();
    bool active() const;

private:
    friend class EventStream;
    EventSubscription(std::shared_ptr<detail::EventStreamState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::shared_ptr<detail::EventStreamState> state_;
    std::uint64_t id_ = 0;
};

// A broadcast stream: any number of subscribers share one listen session.
class EventStream {
public:
    EventSubscription listen(EventCallbacks callbacks);
    EventSubscription listen(std::function<void(const EncodableValue &)> onEvent,
                             std::function<void(const PlatformError &)> onError = {},
                             std::function<void()> onDone = {});
    int subscriberCount() const;

private:
    friend class EventChannel;
    explicit EventStream(std::shared_ptr<detail::EventStreamState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::EventStreamState> state_;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger messenger, std::string name);
    // Removes the stream handler this channel installed, if it is still the registered one.
    ~EventChannel();
    EventChannel(const EventChannel &) = delete;
    EventChannel &operator=(const EventChannel &) = delete;

    const std::string &name() const { return name_; }

    // Serving side; null stops serving (an active session's sink turns inert). A handler whose
    // onListen throws gets no session: its sink turns inert and "listen" is answered with an error.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler);

    // Listening side. A failed "listen" (no handler, or an error reply) is logged, as the toolkit
    // does; the stream then stays silent. One end has one listening stream per name: a stream that
    // starts listening ends any other of the same end and name, whose subscribers get the error
    // "STREAM_REPLACED" and go inactive.
    EventStream receiveBroadcastStream(EncodableValue arguments = {}) const;

private:
    struct Serving;
    BinaryMessenger messenger_;
    std::string name_;
    std::uint64_t registration_ = 0;
    std::shared_ptr<Serving> serving_;
};

}  // namespace qorv::engine
