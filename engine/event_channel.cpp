/*
 * Carries event streams in both directions over one channel name. On the serving side, a decoded
 * "listen" creates a sink that the stream handler sends through, and "cancel" or a new "listen"
 * turns that sink inert. On the listening side, one shared state holds the subscribers: the first
 * registers the message handler and sends "listen", incoming messages fan out to the callbacks,
 * and removing the last unregisters it and sends "cancel". A shared list of listening streams lets
 * a starting stream end another of the same end and name. None of this state is locked, so it
 * belongs on the UI thread.
 */
#include "event_channel.h"

#include <map>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "base/log.h"

namespace qorv::engine {
namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

void logChannelFailure(const char *what, const std::string &channel, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError &e) {
        QORV_WARN() << what << "on" << q(channel) << "failed with" << q(e.code);
    } catch (const MissingPluginError &) {
        QORV_WARN() << what << "on" << q(channel) << "failed: no handler";
    } catch (const std::exception &e) {
        QORV_WARN() << what << "on" << q(channel) << "failed:" << typeid(e).name();
    } catch (...) {
        QORV_WARN() << what << "on" << q(channel) << "failed";
    }
}

bool onUiThread() {
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class SinkImpl final : public EventSink {
public:
    SinkImpl(BinaryMessenger messenger, std::string name) : messenger_(std::move(messenger)), name_(std::move(name)) {}

    void success(const EncodableValue &event) override {
        if (!usable()) return;
        messenger_.send(name_, StandardMethodCodec::encodeSuccessEnvelope(event));
    }
    void error(const std::string &code, const std::string &message, const EncodableValue &details) override {
        if (!usable()) return;
        messenger_.send(name_, StandardMethodCodec::encodeErrorEnvelope(code, message, details));
    }
    void endOfStream() override {
        if (!usable()) return;
        active_ = false;
        messenger_.send(name_, {});
    }
    bool active() const override { return active_; }
    void deactivate() { active_ = false; }

private:
    bool usable() const {
        // Checked before active_, a plain bool, so that another thread's call returns without
        // reading it.
        if (!onUiThread()) {
            QORV_WARN() << "event sink of" << q(name_) << "used off the UI thread; dropped";
            return false;
        }
        return active_;
    }
    BinaryMessenger messenger_;
    std::string name_;
    bool active_ = true;
};

Bytes errorReply(const StreamError &e) {
    return StandardMethodCodec::encodeErrorEnvelope(e.code, e.message, e.details);
}

}  // namespace

// ---- serving side

struct EventChannel::Serving {
    BinaryMessenger messenger;
    std::string name;
    std::unique_ptr<StreamHandler> handler;
    std::shared_ptr<SinkImpl> sink;  // the current listen session, if any

    void endSession() {
        // The handler may still hold its own reference, so dropping ours would not be enough to
        // stop its events.
        if (sink) sink->deactivate();
        sink.reset();
    }

    void onCall(MethodCall call, BinaryReply reply) {
        if (call.method == "listen") {
            // Tests for a session, not for an active sink: after endOfStream() the sink is still
            // set, so the next "listen" calls onCancel(null) before onListen.
            if (sink) {
                endSession();
                if (auto e = handler->onCancel(EncodableValue())) {
                    QORV_WARN() << "implicit cancel on" << q(name) << "failed with" << q(e->code);
                }
            }
            // Set before onListen runs, so the handler can send from inside it; such events go out
            // ahead of the reply to "listen".
            sink = std::make_shared<SinkImpl>(messenger, name);
            std::optional<StreamError> e;
            try {
                e = handler->onListen(call.arguments, sink);
            } catch (...) {
                // No session came about: the sink handed out goes inert and the listener is told,
                // rather than reading the silence as "not implemented".
                endSession();
                logChannelFailure("onListen", name, std::current_exception());
                reply.send(StandardMethodCodec::encodeErrorEnvelope("error", "The stream handler failed to listen"));
                return;
            }
            reply.send(e ? errorReply(*e) : StandardMethodCodec::encodeSuccessEnvelope());
        } else if (call.method == "cancel") {
            if (!sink) {
                reply.send(StandardMethodCodec::encodeErrorEnvelope("error", "No active stream to cancel"));
                return;
            }
            // Inert before onCancel, so anything the handler sends from there is dropped.
            endSession();
            auto e = handler->onCancel(call.arguments);
            reply.send(e ? errorReply(*e) : StandardMethodCodec::encodeSuccessEnvelope());
        }
        // Anything else: the reply goes out empty (not implemented).
    }
};

EventChannel::EventChannel(BinaryMessenger messenger, std::string name)
    : messenger_(std::move(messenger)), name_(std::move(name)) {}

EventChannel::~EventChannel() { setStreamHandler(nullptr); }

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler) {
    // Silences a sink the old handler may have passed on. onCancel is not called here.
    if (serving_) serving_->endSession();
    if (!handler) {
        messenger_.clearMessageHandler(name_, registration_);
        registration_ = 0;
        serving_.reset();
        return;
    }
    serving_ = std::make_shared<Serving>(Serving{messenger_, name_, std::move(handler), nullptr});
    registration_ = messenger_.setMessageHandler(
        name_, [weak = std::weak_ptr<Serving>(serving_)](Bytes message, BinaryReply reply) {
            // The messenger's callback owns nothing, so it does not keep a removed handler alive.
            // The locked pointer does, for the length of this call, even if the handler gets
            // itself replaced meanwhile.
            auto serving = weak.lock();
            if (!serving) return;
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError &) {
                return;
            }
            serving->onCall(std::move(call), std::move(reply));
        });
}

// ---- listening side

namespace detail {

struct EventStreamState;

// The streams listening now. Each end has one handler per name, so a stream that starts
// listening takes the name over from any other stream of the same end.
std::vector<std::weak_ptr<EventStreamState>> &listeningStreams() {
    // Never deleted, so subscriptions that end during static destruction still find it valid.
    static auto *streams = new std::vector<std::weak_ptr<EventStreamState>>();
    return *streams;
}

struct EventStreamState : std::enable_shared_from_this<EventStreamState> {
    BinaryMessenger messenger;
    std::string name;
    EncodableValue arguments;
    std::map<std::uint64_t, std::shared_ptr<const EventCallbacks>> subscribers;  // in subscription order
    // Starts at 1 because 0 is the id of an empty or moved-from subscription, which must match no
    // entry.
    std::uint64_t nextId = 1;
    std::uint64_t registration = 0;
    bool listening = false;

    // Only a subscriber that finds no session starts one: ids 1 and 2 share a single "listen".
    // After the session has ended, the next add() sends "listen" again with the same arguments.
    std::uint64_t add(EventCallbacks callbacks) {
        const auto id = nextId++;
        subscribers.emplace(id, std::make_shared<const EventCallbacks>(std::move(callbacks)));
        if (!listening) start();
        return id;
    }

    void start() {
        displaceOthers();
        listening = true;
        listeningStreams().push_back(weak_from_this());
        registration = messenger.setMessageHandler(name, [weak = weak_from_this()](Bytes message, BinaryReply) {
            if (auto self = weak.lock()) self->onMessage(std::move(message));
        });
        // Sent only after the message handler is in place, so events the serving side sends while
        // still in onListen find a receiver.
        spawn(call("listen", messenger, name, arguments), "event listen");
    }

    // Ends the session on this side; true when "cancel" should be sent.
    bool stop() {
        // Already ended by the serving side or displaced: there is no session left to cancel.
        if (!listening) return false;
        listening = false;
        messenger.clearMessageHandler(name, registration);
        registration = 0;
        forgetListening();
        return true;
    }

    void forgetListening() {
        std::erase_if(listeningStreams(), [this](const std::weak_ptr<EventStreamState> &weak) {
            const auto other = weak.lock();
            return !other || other.get() == this;
        });
    }

    // Another stream of this end and name listens: its handler is about to be replaced, so it
    // ends here and its subscribers hear why, instead of waiting for events that never come. Its
    // session on the serving side is taken over by this stream's "listen" (no "cancel").
    void displaceOthers() {
        // Collected first because endReplaced() erases from listeningStreams(), which would
        // invalidate a loop over it, and runs callbacks that may change it too. The shared
        // pointers keep each stream alive meanwhile.
        std::vector<std::shared_ptr<EventStreamState>> displaced;
        for (const auto &weak : listeningStreams()) {
            const auto other = weak.lock();
            if (other && other.get() != this && other->listening && other->name == name &&
                other->messenger.sameEnd(messenger))
                displaced.push_back(other);
        }
        for (const auto &other : displaced) other->endReplaced();
    }

    void endReplaced() {
        listening = false;
        // The handler is not cleared here, since the starting stream installs its own over it
        // next.
        registration = 0;
        forgetListening();
        // Emptied before the callbacks run: the subscriptions already read as inactive, cancelling
        // one sends no "cancel" that would hit the new session, and a callback that subscribes
        // again does not change the map being walked.
        auto ended = std::move(subscribers);
        subscribers.clear();
        const PlatformError error("STREAM_REPLACED", "another stream listens on " + name);
        for (auto &[id, callbacks] : ended) {
            try {
                if (callbacks->onError) callbacks->onError(error);
            } catch (...) {
                logDetachedFailure("event callback", std::current_exception());
            }
        }
    }

    // True when this was the last subscriber of a live session.
    bool remove(std::uint64_t id) {
        // With subscribers 1 and 2, removing 1 gives false; removing 2 stops the session and gives
        // true. An id already gone gives false, so "cancel" is not sent twice.
        if (subscribers.erase(id) == 0) return false;
        return subscribers.empty() && stop();
    }

    // Parameters are taken by value because the coroutine can outlive the stream's state; a
    // reference would dangle after the suspension. Failures end here in the log, so awaiting it
    // does not raise them.
    static Task<> call(std::string method, BinaryMessenger messenger, std::string name, EncodableValue args) {
        try {
            // The temporary channel goes before the suspension; the call holds what it needs.
            auto reply = MethodChannel(std::move(messenger), name).invokeMethod(method, std::move(args));
            co_await std::move(reply);
        } catch (...) {
            logChannelFailure(method == "listen" ? "listen" : "cancel", name, std::current_exception());
        }
    }

    template <typename F>
    void forEach(const F &f) {
        // A callback may subscribe or cancel during delivery. The copy keeps the iteration valid
        // and keeps a callback object alive while it runs; a subscriber added meanwhile first gets
        // the next event.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const EventCallbacks>>> snapshot(subscribers.begin(),
                                                                                         subscribers.end());
        auto keep = shared_from_this();
        for (auto &[id, callbacks] : snapshot) {
            if (subscribers.count(id) == 0) continue;  // cancelled by an earlier callback
            try {
                f(*callbacks);
            } catch (...) {
                logDetachedFailure("event callback", std::current_exception());
            }
        }
    }

    void onMessage(Bytes message) {
        if (message.empty()) {
            auto ended = std::move(subscribers);
            subscribers.clear();
            // The result is ignored because the serving side ended the stream and needs no
            // "cancel". Stopping first lets onDone subscribe again and open a new session.
            stop();
            for (auto &[id, callbacks] : ended) {
                try {
                    if (callbacks->onDone) callbacks->onDone();
                } catch (...) {
                    logDetachedFailure("event callback", std::current_exception());
                }
            }
            return;
        }
        MethodEnvelope envelope;
        try {
            envelope = StandardMethodCodec::decodeEnvelope(message);
        } catch (const CodecError &e) {
            QORV_WARN() << "undecodable event on" << q(name) << ":" << e.what();
            return;
        }
        if (auto *value = std::get_if<EncodableValue>(&envelope)) {
            forEach([&](const EventCallbacks &c) {
                if (c.onEvent) c.onEvent(*value);
            });
        } else {
            auto &e = std::get<ErrorEnvelope>(envelope);
            const PlatformError error(e.code, e.message.value_or(std::string()), e.details);
            forEach([&](const EventCallbacks &c) {
                if (c.onError) c.onError(error);
            });
        }
    }
};

}  // namespace detail

// Each call makes a separate state, and nothing is sent until its first subscriber. Two streams
// from one channel therefore displace each other; share one EventStream to share a session.
EventStream EventChannel::receiveBroadcastStream(EncodableValue arguments) const {
    auto state = std::make_shared<detail::EventStreamState>();
    state->messenger = messenger_;
    state->name = name_;
    state->arguments = std::move(arguments);
    return EventStream(std::move(state));
}

EventSubscription EventStream::listen(EventCallbacks callbacks) {
    const auto id = state_->add(std::move(callbacks));
    return EventSubscription(state_, id);
}

EventSubscription EventStream::listen(std::function<void(const EncodableValue &)> onEvent,
                                      std::function<void(const PlatformError &)> onError,
                                      std::function<void()> onDone) {
    return listen(EventCallbacks{std::move(onEvent), std::move(onError), std::move(onDone)});
}

int EventStream::subscriberCount() const { return static_cast<int>(state_->subscribers.size()); }

EventSubscription::EventSubscription(EventSubscription &&other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

EventSubscription &EventSubscription::operator=(EventSubscription &&other) noexcept {
    if (this != &other) {
        // cancel() must have emptied state_ and id_ by the time spawn() returns, as the next lines
        // overwrite them.
        if (active()) spawn(cancel(), "event cancel");
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

EventSubscription::~EventSubscription() {
    if (active()) spawn(cancel(), "event cancel");
}

// An entry in the subscriber map decides, so this turns false by itself when the stream ends or is
// replaced.
bool EventSubscription::active() const { return state_ && state_->subscribers.count(id_) != 0; }

Task<> EventSubscription::cancel() {
    // Everything is taken out of *this before the first suspension: the subscription may be gone
    // by the time "cancel" is answered.
    auto state = std::move(state_);
    const auto id = std::exchange(id_, 0);
    // For an empty subscription, one already ended, or one with other subscribers left, nothing is
    // sent.
    if (!state || !state->remove(id)) co_return;
    auto reply = detail::EventStreamState::call("cancel", state->messenger, state->name, state->arguments);
    state.reset();  // a pending "cancel" keeps nothing of the stream alive
    co_await std::move(reply);
}

}  // namespace qorv::engine
