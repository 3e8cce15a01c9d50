#pragma once
// The engine's in-process message transport for named channels.
//
// A MessageTransport has two ends: the app end (the application library) and the native end (the
// runner and the plug-ins). A message sent on one end goes to the handler registered under the
// channel's name on the other end; each end has at most one handler per name. Both ends of one
// name are independent, so the app and the runner can each serve calls on "vexil.client/desktop".
//
// Delivery is always queued on the UI event loop: a handler never runs inside send(), and a reply
// never runs inside the handler that gives it, even when the handler answers at once. Messages to
// one name are handled in the order they were sent. Everything here is UI-thread only; plug-in
// workers hand their results to the UI thread first (PluginRegistrar::postToUi).
//
// An empty reply means "nobody answered": no handler for the name, a handler that dropped its
// reply unanswered, or a transport that was shut down. Method channels read it as a missing
// plug-in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/codec.h"

namespace qorv::engine {

namespace detail {
struct TransportCore;
}

// The one-shot answer to a received message. Move-only; destroying it unanswered sends the empty
// reply, so every message that wants a reply gets exactly one. Keep it as long as needed and
// answer later, on the UI thread.
class BinaryReply {
public:
    BinaryReply() = default;
    BinaryReply(BinaryReply &&other) noexcept;
    BinaryReply &operator=(BinaryReply &&other) noexcept;
    BinaryReply(const BinaryReply &) = delete;
    BinaryReply &operator=(const BinaryReply &) = delete;
    ~BinaryReply();

    // Sends the reply (queued). Later calls do nothing.
    void send(Bytes reply);
    // True until send() was called (false also for messages that expect no reply).
    bool pending() const { return id_ != 0; }

private:
    friend struct detail::TransportCore;
    BinaryReply(std::weak_ptr<detail::TransportCore> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    std::weak_ptr<detail::TransportCore> core_;
    std::uint64_t id_ = 0;
};

// One end of the transport. A cheap, copyable handle; copies address the same end. It stays
// usable after the transport is shut down: sends are then answered with the empty reply.
class BinaryMessenger {
public:
    using ReplyHandler = std::function<void(Bytes reply)>;
    using MessageHandler = std::function<void(Bytes message, BinaryReply reply)>;

    BinaryMessenger() = default;  // detached: every send is answered empty

    // Sends to the other end's handler for `channel`. onReply, if given, runs exactly once on a later
    // event-loop turn. Without onReply the message expects no answer (events).
    void send(const std::string &channel, Bytes message, ReplyHandler onReply = {}) const;

    // Sets, replaces or (with an empty handler) clears this end's handler for `channel`. Returns a
    // registration number for clearMessageHandler (0 when cleared or shut down).
    std::uint64_t setMessageHandler(const std::string &channel, MessageHandler handler) const;
    // Clears the handler only if it is still the registration given; a later owner's handler stays.
    void clearMessageHandler(const std::string &channel, std::uint64_t registration) const;
    bool hasMessageHandler(const std::string &channel) const;

    bool isOpen() const;
    // True when both handles address the same end of the same transport.
    bool sameEnd(const BinaryMessenger &other) const { return core_ == other.core_ && side_ == other.side_; }

private:
    friend class MessageTransport;
    BinaryMessenger(std::shared_ptr<detail::TransportCore> core, int side) : core_(std::move(core)), side_(side) {}
    std::shared_ptr<detail::TransportCore> core_;
    int side_ = 0;
};

class MessageTransport {
public:
    MessageTransport();
    // Shuts down.
    ~MessageTransport();
    MessageTransport(const MessageTransport &) = delete;
    MessageTransport &operator=(const MessageTransport &) = delete;

    const BinaryMessenger &appMessenger() const { return app_; }
    const BinaryMessenger &nativeMessenger() const { return native_; }

    // Drops every handler and refuses new sends. Replies not yet given are dropped: the calls still
    // waiting for them are answered with the empty reply on a later event-loop turn, as are sends
    // made afterwards. Replies a handler gives later are ignored. (Should the loop never turn again,
    // those callbacks are destroyed uncalled with the application object; a method call then fails
    // as a missing plug-in all the same.)
    void shutdown();

private:
    std::shared_ptr<detail::TransportCore> core_;
    BinaryMessenger app_;
    BinaryMessenger native_;
};

}  // namespace qorv::engine
