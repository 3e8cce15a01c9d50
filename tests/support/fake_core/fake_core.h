#pragma once
// A core platform for tests, at the raw channel level: the real argument maps, reply reading and
// neutral answers of QorvCoreChannelPlatform run on top of it.
//
//   auto fake = std::make_shared<test::FakeQorvCorePlatform>();
//   test::ScopedQorvCorePlatform installed(fake);          // QorvCore now talks to the fake
//   fake->reply("runningSession", EncodableMap{{"state", "connected"}});   // every call
//   fake->replyOnce("start", {});                          // the next call only
//   fake->fail("start", "SERVICE_UNAVAILABLE", "Cannot reach the QORV Windows service");
//   fake->missingPlugin("deviceInfo");                     // or setPluginMissing(true) for all
//   auto held = fake->hold("start");                       // the next "start" waits ...
//   ... held->arrived() ... held->release() / held->fail("CORE_ERROR") / held->failMissingPlugin();
//   fake->calls(), fake->calls("start"), fake->lastCall("start")->text("config")
//   fake->emitStatus("connected"); fake->emitStats(EncodableMap{{"up", 5}}); fake->settle();
//
// For a call the fake picks, in order: the plug-in missing as a whole; the oldest unused hold of
// the method; the oldest once-reply; the standing reply; a reply of none. Replies and events
// arrive on a later event-loop turn, as the real channel delivers them (settle() pumps the loop
// until the fake has nothing left to deliver); a stream's cancel completes at once (unless held). Events are delivered only while the stream has a
// listener, as the native side has no sink otherwise.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "app/connection/core_client/qorv_core_platform.h"
#include "base/async.h"
#include "engine/encodable_value.h"

namespace qorv::test {

struct CoreCall {
    std::string method;
    engine::EncodableValue arguments;

    // The argument member, or null.
    const engine::EncodableValue *argument(const std::string &key) const { return arguments.member(key); }
    // A text argument member as a QString; none when absent or not a text.
    std::optional<QString> text(const std::string &key) const;
};

// What one call is answered with.
struct CoreReply {
    struct Value {
        engine::EncodableValue value;
    };
    struct Error {
        std::string code;
        std::string message;
        engine::EncodableValue details;
    };
    struct Missing {};
    std::variant<Value, Error, Missing> outcome;

    static CoreReply value(engine::EncodableValue v = {}) { return {Value{std::move(v)}}; }
    static CoreReply error(std::string code, std::string message = {}, engine::EncodableValue details = {}) {
        return {Error{std::move(code), std::move(message), std::move(details)}};
    }
    static CoreReply missing() { return {Missing{}}; }
};

// A call kept waiting until the test answers it. Answering before the call arrives makes that
// the call's reply; dropping the last handle of an unanswered call answers it as a missing
// plug-in (as the engine does for a reply nobody gives).
class HeldCoreCall {
public:
    explicit HeldCoreCall(std::string method) : method_(std::move(method)) {}

    const std::string &method() const { return method_; }
    bool arrived() const { return call_.has_value(); }
    // The arguments of the call that arrived; null before.
    const engine::EncodableValue &arguments() const;
    bool answered() const { return answer_.isCompleted(); }

    void release(engine::EncodableValue value = {});
    void fail(std::string code, std::string message = {}, engine::EncodableValue details = {});
    void failMissingPlugin();

private:
    friend class FakeQorvCorePlatform;
    void answer(CoreReply reply);

    std::string method_;
    std::optional<CoreCall> call_;
    Completer<CoreReply> answer_;
};

class FakeQorvCorePlatform final : public QorvCoreChannelPlatform,
                                   public std::enable_shared_from_this<FakeQorvCorePlatform> {
public:
    FakeQorvCorePlatform();
    ~FakeQorvCorePlatform() override;

    // Scripts. A standing reply answers every call of the method; once-replies come first.
    void reply(const std::string &method, engine::EncodableValue value);
    void replyOnce(const std::string &method, engine::EncodableValue value);
    void fail(const std::string &method, std::string code, std::string message = {},
              engine::EncodableValue details = {});
    void failOnce(const std::string &method, std::string code, std::string message = {},
                  engine::EncodableValue details = {});
    void missingPlugin(const std::string &method);
    void missingPluginOnce(const std::string &method);
    void script(const std::string &method, CoreReply reply);
    void scriptOnce(const std::string &method, CoreReply reply);
    // Back to a reply of none; once-replies and holds of the method are dropped too.
    void clearScript(const std::string &method);
    // Every call fails as a missing plug-in, and listening to a stream stays silent.
    void setPluginMissing(bool missing) { pluginMissing_ = missing; }

    // The next call of the method (after holds made earlier) waits for the handle's answer.
    std::shared_ptr<HeldCoreCall> hold(const std::string &method);
    // Holds that have a call waiting and no answer yet.
    int heldCount() const;

    // The log, in call order.
    const std::vector<CoreCall> &calls() const { return calls_; }
    std::vector<CoreCall> calls(const std::string &method) const;
    int callCount(const std::string &method) const;
    std::optional<CoreCall> lastCall(const std::string &method) const;
    void clearCalls() { calls_.clear(); }

    // Events, as the native side sends them (a text for status, a map for statistics; any value).
    void emitStatus(engine::EncodableValue event);
    void emitStats(engine::EncodableValue event);
    void emitStatusError(std::string code, std::string message = {});
    void emitStatsError(std::string code, std::string message = {});

    // The next cancel of the statistics stream waits until the handle is completed.
    std::shared_ptr<Completer<>> holdStatsCancel();

    // Native listen / cancel requests seen per stream, and whether it is listened to now.
    int statusListens() const { return feeds_[0].listens; }
    int statusCancels() const { return feeds_[0].cancels; }
    bool statusListening() const { return feeds_[0].listening; }
    int statsListens() const { return feeds_[1].listens; }
    int statsCancels() const { return feeds_[1].cancels; }
    bool statsListening() const { return feeds_[1].listening; }

    // Pumps the event loop until no reply or event of the fake waits for delivery (bounded).
    void settle();
    // Replies and events not delivered yet.
    int pendingDeliveries() const { return *pending_; }

protected:
    Task<engine::EncodableValue> invoke(std::string method, engine::EncodableValue arguments) override;
    void listenFeed(Feed feed) override;
    Task<> cancelFeed(Feed feed) override;

private:
    struct Scripts {
        std::optional<CoreReply> standing;
        std::deque<CoreReply> once;
        std::deque<std::shared_ptr<HeldCoreCall>> holds;
    };
    struct FeedState {
        int listens = 0;
        int cancels = 0;
        bool listening = false;
    };
    void post(std::function<void()> work);
    FeedState &feedState(Feed feed) { return feeds_[feed == Feed::status ? 0 : 1]; }

    std::map<std::string, Scripts> scripts_;
    std::vector<CoreCall> calls_;
    std::vector<std::weak_ptr<HeldCoreCall>> waiting_;  // holds whose call arrived
    FeedState feeds_[2];
    std::deque<std::shared_ptr<Completer<>>> statsCancelHolds_;
    bool pluginMissing_ = false;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    Lifetime lifetime_;
};

// Installs a platform for the scope and puts the previous one back.
class ScopedQorvCorePlatform {
public:
    explicit ScopedQorvCorePlatform(std::shared_ptr<QorvCorePlatform> platform);
    ~ScopedQorvCorePlatform();
    ScopedQorvCorePlatform(const ScopedQorvCorePlatform &) = delete;
    ScopedQorvCorePlatform &operator=(const ScopedQorvCorePlatform &) = delete;

private:
    std::shared_ptr<QorvCorePlatform> previous_;
};

}  // namespace qorv::test
