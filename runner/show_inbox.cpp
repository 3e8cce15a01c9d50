/*
 * Carries argument lists from the reading thread to the receiver's thread under a bound on places.
 * A sender calls reserve() first, then either put() or cancel(). put() and setReceiver() post one
 * drain() to the receiver's event loop, which empties the queue and calls the receiver. The mutex
 * guards all the state that changes.
 */
#include "runner/show_inbox.h"

#include <algorithm>

#include <QMetaObject>

namespace qorv::runner {
namespace {

std::size_t linkCount(const QStringList &arguments) { return static_cast<std::size_t>(forwardedLinks(arguments).size()); }
// Three links take three places; a message with no link still takes one, so that such messages are
// bounded too.
std::size_t places(const QStringList &arguments) { return std::max<std::size_t>(1, linkCount(arguments)); }

}  // namespace

ShowInbox::ShowInbox(std::size_t linkCapacity) : capacity_(linkCapacity) {}

bool ShowInbox::reserve(const QStringList &arguments) {
    const std::size_t n = places(arguments);
    std::lock_guard lock(mutex_);
    // All or nothing: with a capacity of 8 and 6 taken, two links fit, while three are refused and
    // take no place.
    if (closed_ || taken_ + n > capacity_) return false;
    taken_ += n;
    return true;
}

void ShowInbox::cancel(const QStringList &arguments) {
    const std::size_t n = places(arguments);
    std::lock_guard lock(mutex_);
    // Capped because the count is unsigned and would wrap to a huge value below zero.
    taken_ -= std::min(taken_, n);
}

void ShowInbox::put(QStringList arguments) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(arguments));
    queueDrain();
}

void ShowInbox::setReceiver(QObject *context, std::function<void(const QStringList &)> receive) {
    std::lock_guard lock(mutex_);
    context_ = context;
    receive_ = std::move(receive);
    // A drain posted to an earlier context may have vanished with it, so the flag must not hold
    // back a new one.
    drainQueued_ = false;
    if (!held_.empty()) queueDrain();
}

void ShowInbox::queueDrain() {
    // One pending drain takes everything held by the time it runs; without a context the messages
    // just wait.
    if (!context_ || drainQueued_) return;
    drainQueued_ = true;
    // Dropped with the receiver's context, which then has no use for the message either.
    QMetaObject::invokeMethod(context_, [this] { drain(); }, Qt::QueuedConnection);
}

void ShowInbox::drain() {
    std::deque<QStringList> messages;
    std::function<void(const QStringList &)> receive;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the queue is taken, so a put() during delivery posts another drain.
        drainQueued_ = false;
        if (!receive_) return;
        // Delivery runs without the lock, so the receiver can call linkDelivered() without
        // deadlocking on this mutex.
        messages.swap(held_);
        receive = receive_;
    }
    for (const QStringList &arguments : messages) {
        receive(arguments);
        // A message without links held its one place only until now.
        if (linkCount(arguments) == 0) {
            std::lock_guard lock(mutex_);
            taken_ -= std::min<std::size_t>(taken_, 1);
        }
    }
}

void ShowInbox::linkDelivered() {
    std::lock_guard lock(mutex_);
    taken_ -= std::min<std::size_t>(taken_, 1);
}

void ShowInbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    context_ = nullptr;
    receive_ = nullptr;
}

std::size_t ShowInbox::taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

}  // namespace qorv::runner
