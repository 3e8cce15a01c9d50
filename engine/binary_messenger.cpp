#include "binary_messenger.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "base/async.h"
#include "base/log.h"

namespace qorv::engine {
namespace detail {

struct TransportCore : std::enable_shared_from_this<TransportCore> {
    struct Registration {
        std::uint64_t id = 0;
        // Shared so that replacing or clearing a handler while it runs leaves the running one intact.
        std::shared_ptr<const BinaryMessenger::MessageHandler> handler;
    };

    std::unordered_map<std::string, Registration> handlers[2];
    std::unordered_map<std::uint64_t, BinaryMessenger::ReplyHandler> pending;
    std::uint64_t nextId = 1;
    bool closed = false;

    ~TransportCore() {
        // Only reached without close() if the transport never existed; answer what is left.
        auto left = std::move(pending);
        for (auto &[id, onReply] : left) runReply(onReply, {});
    }

    // Queued on the UI loop. The application object owns what is queued: if the loop never turns
    // again, the queued work is destroyed with it (a dropped reply callback then never runs).
    static void post(std::function<void()> fn) {
        if (auto *app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }

    // The queue, not the transport, holds the callback from here on, so a caller still waiting does
    // not keep the transport alive (and the transport does not keep the caller alive).
    static void postEmptyReply(BinaryMessenger::ReplyHandler onReply) {
        post([onReply = std::move(onReply)]() mutable { runReply(onReply, {}); });
    }

    static void runReply(BinaryMessenger::ReplyHandler &onReply, Bytes reply) {
        try {
            onReply(std::move(reply));
        } catch (...) {
            logDetachedFailure("channel reply", std::current_exception());
        }
    }

    void send(int side, const std::string &channel, Bytes message, BinaryMessenger::ReplyHandler onReply) {
        if (closed) {
            if (onReply) postEmptyReply(std::move(onReply));
            return;
        }
        std::uint64_t id = 0;
        if (onReply) {
            id = nextId++;
            pending.emplace(id, std::move(onReply));
        }
        post([weak = weak_from_this(), target = 1 - side, channel, message = std::move(message), id]() mutable {
            if (auto core = weak.lock()) core->dispatch(target, channel, std::move(message), id);
        });
    }

    void dispatch(int side, const std::string &channel, Bytes message, std::uint64_t id) {
        BinaryReply reply(weak_from_this(), id);
        auto it = handlers[side].find(channel);
        if (it == handlers[side].end()) return;  // the reply goes out empty: no handler
        auto handler = it->second.handler;
        try {
            (*handler)(std::move(message), std::move(reply));
        } catch (...) {
            logDetachedFailure("channel handler", std::current_exception());
        }
    }

    void scheduleReply(std::uint64_t id, Bytes reply) {
        post([weak = weak_from_this(), id, reply = std::move(reply)]() mutable {
            if (auto core = weak.lock()) core->deliver(id, std::move(reply));
        });
    }

    void deliver(std::uint64_t id, Bytes reply) {
        auto it = pending.find(id);
        if (it == pending.end()) return;  // already answered (e.g. failed at shutdown)
        auto onReply = std::move(it->second);
        pending.erase(it);
        runReply(onReply, std::move(reply));
    }

    void close() {
        if (closed) return;
        closed = true;
        // Handlers may own plug-in state; destroy them outside the maps.
        std::vector<Registration> dropped;
        for (auto &side : handlers) {
            for (auto &[name, reg] : side) dropped.push_back(std::move(reg));
            side.clear();
        }
        auto waiting = std::move(pending);
        pending.clear();
        for (auto &[id, onReply] : waiting) postEmptyReply(std::move(onReply));
        dropped.clear();
    }
};

}  // namespace detail

BinaryReply::BinaryReply(BinaryReply &&other) noexcept
    : core_(std::move(other.core_)), id_(std::exchange(other.id_, 0)) {}

BinaryReply &BinaryReply::operator=(BinaryReply &&other) noexcept {
    if (this != &other) {
        if (id_ != 0) send({});
        core_ = std::move(other.core_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

BinaryReply::~BinaryReply() {
    if (id_ != 0) send({});
}

void BinaryReply::send(Bytes reply) {
    const auto id = std::exchange(id_, 0);
    if (id == 0) return;
    if (auto core = core_.lock()) core->scheduleReply(id, std::move(reply));
    core_.reset();
}

void BinaryMessenger::send(const std::string &channel, Bytes message, ReplyHandler onReply) const {
    if (!core_) {
        if (onReply) detail::TransportCore::postEmptyReply(std::move(onReply));
        return;
    }
    core_->send(side_, channel, std::move(message), std::move(onReply));
}

std::uint64_t BinaryMessenger::setMessageHandler(const std::string &channel, MessageHandler handler) const {
    if (!core_ || core_->closed) return 0;
    auto &map = core_->handlers[side_];
    if (!handler) {
        auto it = map.find(channel);
        if (it != map.end()) {
            auto old = std::move(it->second);
            map.erase(it);
        }
        return 0;
    }
    const auto id = core_->nextId++;
    auto old = std::exchange(map[channel],
                             {id, std::make_shared<const MessageHandler>(std::move(handler))});
    return id;
}

void BinaryMessenger::clearMessageHandler(const std::string &channel, std::uint64_t registration) const {
    if (!core_ || registration == 0) return;
    auto &map = core_->handlers[side_];
    auto it = map.find(channel);
    if (it == map.end() || it->second.id != registration) return;
    auto old = std::move(it->second);
    map.erase(it);
}

bool BinaryMessenger::hasMessageHandler(const std::string &channel) const {
    return core_ && core_->handlers[side_].count(channel) != 0;
}

bool BinaryMessenger::isOpen() const { return core_ && !core_->closed; }

MessageTransport::MessageTransport()
    : core_(std::make_shared<detail::TransportCore>()), app_(core_, 0), native_(core_, 1) {}

MessageTransport::~MessageTransport() { shutdown(); }

void MessageTransport::shutdown() { core_->close(); }

}  // namespace qorv::engine
