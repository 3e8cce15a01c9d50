/*
 * Answers core calls from per-method scripts and feeds status and statistics events to listeners.
 * A call is logged in invoke(), matched to a hold or scripted reply, and its outcome is returned
 * or thrown one event-loop turn later. Events go through post() onto the same loop. Both raise a
 * shared counter while a delivery is queued, which settle() pumps down to zero. The counter lives
 * in its own shared pointer, so queued work can still lower it after the fake is destroyed.
 */
#include "app/connection/core_client/qorv_core_platform.h"
#include "support/fake_core/fake_core.h"

#include <coroutine>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

#include "engine/method_channel.h"

namespace qorv::test {

using engine::EncodableValue;

namespace {

// Resumes on a later event-loop turn, as the real channel delivers replies.
struct NextTurn {
    // Never ready, so the awaiting coroutine suspends each time, even if its reply is already
    // known.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        // The queued connection puts the resume in the application's event queue; nothing
        // continues until the loop runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Turns a scripted reply into what the caller sees: a value is returned, while an error or a
// missing plug-in is thrown and so reaches whoever awaits the call.
EncodableValue outcomeOf(const CoreReply &reply, const std::string &method) {
    if (const auto *v = std::get_if<CoreReply::Value>(&reply.outcome)) return v->value;
    if (const auto *e = std::get_if<CoreReply::Error>(&reply.outcome))
        throw engine::PlatformError(e->code, e->message, e->details);
    throw engine::MissingPluginError(method, "qorv_core");
}

}  // namespace

std::optional<QString> CoreCall::text(const std::string &key) const {
    const EncodableValue *v = argument(key);
    if (!v) return std::nullopt;
    const auto *s = v->getIf<std::string>();
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

const EncodableValue &HeldCoreCall::arguments() const {
    // Static, so the returned reference stays valid when no call has arrived.
    static const EncodableValue none;
    return call_ ? call_->arguments : none;
}

void HeldCoreCall::answer(CoreReply reply) {
    // The first answer wins; later ones are ignored, including the one the fake's destructor
    // gives.
    if (answer_.isCompleted()) return;
    answer_.complete(std::move(reply));
}

void HeldCoreCall::release(EncodableValue value) { answer(CoreReply::value(std::move(value))); }

void HeldCoreCall::fail(std::string code, std::string message, EncodableValue details) {
    answer(CoreReply::error(std::move(code), std::move(message), std::move(details)));
}

void HeldCoreCall::failMissingPlugin() { answer(CoreReply::missing()); }

FakeQorvCorePlatform::FakeQorvCorePlatform() = default;

// Like the engine at shutdown: calls still waiting fail as a missing plug-in (on a later turn).
FakeQorvCorePlatform::~FakeQorvCorePlatform() {
    // Holds still queued here have had no call, so nobody waits on them and they are just dropped.
    // Those with a waiting call are in waiting_ and get an answer below.
    for (auto &[method, s] : scripts_) {
        (void)method;
        s.holds.clear();
    }
    for (auto &weak : waiting_) {
        if (auto held = weak.lock()) held->failMissingPlugin();
    }
}

void FakeQorvCorePlatform::reply(const std::string &method, EncodableValue value) {
    script(method, CoreReply::value(std::move(value)));
}

void FakeQorvCorePlatform::replyOnce(const std::string &method, EncodableValue value) {
    scriptOnce(method, CoreReply::value(std::move(value)));
}

void FakeQorvCorePlatform::fail(const std::string &method, std::string code, std::string message,
                                EncodableValue details) {
    script(method, CoreReply::error(std::move(code), std::move(message), std::move(details)));
}

void FakeQorvCorePlatform::failOnce(const std::string &method, std::string code, std::string message,
                                    EncodableValue details) {
    scriptOnce(method, CoreReply::error(std::move(code), std::move(message), std::move(details)));
}

void FakeQorvCorePlatform::missingPlugin(const std::string &method) { script(method, CoreReply::missing()); }

void FakeQorvCorePlatform::missingPluginOnce(const std::string &method) { scriptOnce(method, CoreReply::missing()); }

void FakeQorvCorePlatform::script(const std::string &method, CoreReply reply) {
    // Replaces only the standing reply; queued once-replies and holds of the method stay and are
    // still used first.
    scripts_[method].standing = std::move(reply);
}

void FakeQorvCorePlatform::scriptOnce(const std::string &method, CoreReply reply) {
    scripts_[method].once.push_back(std::move(reply));
}

void FakeQorvCorePlatform::clearScript(const std::string &method) { scripts_.erase(method); }

std::shared_ptr<HeldCoreCall> FakeQorvCorePlatform::hold(const std::string &method) {
    // The script queue and the test share the handle until a call takes it from the queue; after
    // that the fake keeps only a weak reference.
    auto held = std::make_shared<HeldCoreCall>(method);
    scripts_[method].holds.push_back(held);
    return held;
}

int FakeQorvCorePlatform::heldCount() const {
    int n = 0;
    for (const auto &weak : waiting_) {
        // An answered hold stays in the list for as long as the test keeps its handle, so being
        // alive is not enough to count as waiting.
        if (auto held = weak.lock(); held && !held->answered()) ++n;
    }
    return n;
}

std::vector<CoreCall> FakeQorvCorePlatform::calls(const std::string &method) const {
    std::vector<CoreCall> out;
    for (const auto &c : calls_)
        if (c.method == method) out.push_back(c);
    return out;
}

int FakeQorvCorePlatform::callCount(const std::string &method) const {
    return static_cast<int>(calls(method).size());
}

std::optional<CoreCall> FakeQorvCorePlatform::lastCall(const std::string &method) const {
    // Searches from the newest entry back, so the first match is the latest call.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->method == method) return *it;
    return std::nullopt;
}

Task<EncodableValue> FakeQorvCorePlatform::invoke(std::string method, EncodableValue arguments) {
    // Logged before a reply is chosen, so calls that fail or are held appear too. The arguments
    // are copied because a hold may take the originals below.
    calls_.push_back({method, arguments});
    // Nothing of the fake is touched after the first suspension: it may be gone by then.
    const std::shared_ptr<int> pending = pending_;
    CoreReply reply = CoreReply::value();
    std::shared_ptr<HeldCoreCall> held;
    // Checked before the scripts, so no hold or once-reply is used up while the whole plug-in is
    // missing.
    if (pluginMissing_) {
        reply = CoreReply::missing();
    } else if (auto it = scripts_.find(method); it != scripts_.end()) {
        Scripts &s = it->second;
        // With one hold, one once-reply and a standing reply scripted, the first call waits, the
        // second gets the once-reply, and the third and later calls get the standing reply.
        if (!s.holds.empty()) {
            held = std::move(s.holds.front());
            s.holds.pop_front();
            // Setting the call is what makes arrived() true for the test.
            held->call_ = CoreCall{method, std::move(arguments)};
            // Drops entries whose handle is gone, so the list does not grow with every hold ever
            // used.
            std::erase_if(waiting_, [](const std::weak_ptr<HeldCoreCall> &w) { return w.expired(); });
            waiting_.push_back(held);
        } else if (!s.once.empty()) {
            reply = std::move(s.once.front());
            s.once.pop_front();
        } else if (s.standing) {
            // Copied, not moved, since the standing reply has to serve later calls as well.
            reply = *s.standing;
        }
    }
    if (held) {
        // Only the test's handle owns the hold: dropping it unanswered breaks the promise, which
        // reads as nobody answering, as with a reply the native side drops.
        const SharedFuture<CoreReply> answer = held->answer_.future();
        held.reset();
        try {
            reply = co_await answer;
        } catch (const BrokenPromise &) {
            reply = CoreReply::missing();
        }
    }
    // Counted only once the reply is known. A call still held is not a pending delivery, so
    // settle() does not wait for it.
    ++*pending;
    co_await NextTurn{};
    --*pending;
    // The counter is already lowered here, so a reply that throws leaves it balanced.
    co_return outcomeOf(reply, method);
}

void FakeQorvCorePlatform::post(std::function<void()> work) {
    const std::shared_ptr<int> pending = pending_;
    ++*pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, token = lifetime_.token(), work = std::move(work)] {
            // Lowered before the work runs and even if the fake is gone; the work itself captures
            // the fake's raw pointer and runs only while the token is alive.
            --*pending;
            if (token.alive()) work();
        },
        Qt::QueuedConnection);
}

void FakeQorvCorePlatform::emitStatus(EncodableValue event) {
    // Listening is checked when the event is emitted, not when it is delivered: an event sent
    // before anyone listens is lost, not kept for later.
    if (!statusListening()) return;
    post([this, event = std::move(event)] { deliverEvent(Feed::status, event); });
}

void FakeQorvCorePlatform::emitStats(EncodableValue event) {
    if (!statsListening()) return;
    post([this, event = std::move(event)] { deliverEvent(Feed::stats, event); });
}

void FakeQorvCorePlatform::emitStatusError(std::string code, std::string message) {
    if (!statusListening()) return;
    post([this, error = engine::PlatformError(std::move(code), std::move(message))] {
        deliverError(Feed::status, std::make_exception_ptr(error));
    });
}

void FakeQorvCorePlatform::emitStatsError(std::string code, std::string message) {
    if (!statsListening()) return;
    post([this, error = engine::PlatformError(std::move(code), std::move(message))] {
        deliverError(Feed::stats, std::make_exception_ptr(error));
    });
}

void FakeQorvCorePlatform::listenFeed(Feed feed) {
    FeedState &state = feedState(feed);
    // Counted even when the plug-in is missing, so a test can see the attempt.
    ++state.listens;
    // Without a plug-in the listen request finds no handler: the stream stays silent.
    state.listening = !pluginMissing_;
}

Task<> FakeQorvCorePlatform::cancelFeed(Feed feed) {
    FeedState &state = feedState(feed);
    ++state.cancels;
    // Cleared before any wait, so statistics emitted while a cancel is held are dropped.
    state.listening = false;
    // Answered at once unless the test holds it: a cancel left waiting for a turn that never
    // comes (a subscription dropped as a test ends) would keep its coroutine alive past the test.
    if (feed == Feed::stats && !statsCancelHolds_.empty()) {
        // The future is taken out before the wait, so each handle delays one cancel and nothing of
        // the fake is touched after resuming.
        const SharedFuture<> held = statsCancelHolds_.front()->future();
        statsCancelHolds_.pop_front();
        co_await held;
    }
}

std::shared_ptr<Completer<>> FakeQorvCorePlatform::holdStatsCancel() {
    // Handles are used in the order they were made, one per cancel of the statistics stream.
    statsCancelHolds_.push_back(std::make_shared<Completer<>>());
    return statsCancelHolds_.back();
}

void FakeQorvCorePlatform::settle() {
    // Gives up after 5000 ms without reporting it; a test can check pendingDeliveries()
    // afterwards.
    QDeadlineTimer deadline(5000);
    while (*pending_ > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

ScopedQorvCorePlatform::ScopedQorvCorePlatform(std::shared_ptr<QorvCorePlatform> platform)
    : previous_(QorvCorePlatform::setInstance(std::move(platform))) {}

ScopedQorvCorePlatform::~ScopedQorvCorePlatform() { QorvCorePlatform::setInstance(std::move(previous_)); }

}  // namespace qorv::test
