#pragma once
// Drives a QorvCorePlugin without a real service or event loop of its own: a scripted service
// caller whose calls can be held, a manual UI loop whose wake-ups the test runs (or refuses),
// virtual time for the poll timer, and counted worker threads. Calls and events travel over the
// real messenger, so every reply is observed as the application would see it.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "base/clock.h"
#include "core_plugin/json_value.h"
#include "core_plugin/qorv_core_plugin.h"
#include "core_plugin/service_connection.h"
#include "engine/binary_messenger.h"
#include "engine/codec.h"
#include "engine/event_channel.h"

namespace qorv::test {

using plugin::JsonValue;

// What a scripted command does.
struct ScriptedReply {
    enum class Kind { value, unavailable, rejected, other } kind = Kind::value;
    JsonValue value;
    static ScriptedReply of(JsonValue v) { return {Kind::value, std::move(v)}; }
    static ScriptedReply json(std::string_view text) { return of(plugin::parseJson(text)); }
};

class ScriptedCaller final : public plugin::ServiceCaller {
public:
    struct Call {
        std::string command;
        std::string args;  // compact JSON
    };

    JsonValue callService(std::string_view command, JsonValue args) const override {
        ScriptedReply reply;
        {
            std::unique_lock lock(mutex_);
            calls_.push_back({std::string(command), plugin::writeJson(args)});
            changed_.notify_all();
            if (auto it = replies_.find(std::string(command)); it != replies_.end()) reply = it->second;
            ++waiting_;
            changed_.notify_all();
            const std::string name(command);
            changed_.wait(lock, [&] { return !held_ || permits_ > 0 || commandPermits_[name] > 0; });
            if (held_ && commandPermits_[name] > 0) --commandPermits_[name];
            else if (held_) --permits_;
            --waiting_;
        }
        switch (reply.kind) {
        case ScriptedReply::Kind::value: return reply.value;
        case ScriptedReply::Kind::unavailable: throw ServiceUnavailable();
        case ScriptedReply::Kind::rejected: throw std::runtime_error("native operation rejected");
        case ScriptedReply::Kind::other: throw 42;  // not even a std::exception
        }
        return {};
    }

    void set(const std::string &command, ScriptedReply reply) {
        std::lock_guard lock(mutex_);
        replies_[command] = std::move(reply);
    }
    // While held, every call blocks until released.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release(int n) {
        std::lock_guard lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    // Lets `n` held calls of this command through, whatever else waits.
    void release(const std::string &command, int n) {
        std::lock_guard lock(mutex_);
        commandPermits_[command] += n;
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held_ = false;
        permits_ = 0;
        changed_.notify_all();
    }
    // Waits (bounded) until `n` calls are blocked in the caller.
    bool waitBlocked(int n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= n; });
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (auto &c : calls()) out.push_back(c.command);
        return out;
    }
    int count(const std::string &command) const {
        int n = 0;
        for (auto &c : calls()) n += c.command == command;
        return n;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
    mutable int waiting_ = 0;
    mutable int permits_ = 0;
    mutable std::map<std::string, int> commandPermits_;
    bool held_ = false;
    std::map<std::string, ScriptedReply> replies_;
};

// Wake-ups are collected and run by the test; refusing them models a failed post.
class ManualUiLoop final : public plugin::UiLoop {
public:
    explicit ManualUiLoop(Clock &clock) : clock_(clock) {}
    bool post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        if (refuse_) return false;
        tasks_.push_back(std::move(task));
        return true;
    }
    std::unique_ptr<Timer> createTimer() override { return clock_.createTimer(); }

    // UI thread.
    void runPosted() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
        }
        for (auto &t : batch) t();
    }
    void setRefusing(bool refuse) {
        std::lock_guard lock(mutex_);
        refuse_ = refuse;
    }
    std::size_t posted() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

private:
    Clock &clock_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool refuse_ = false;
};

// Worker threads the test can count and wait for; can be told to fail like std::thread does.
class TrackedThreads {
public:
    plugin::ThreadStarter starter() {
        return [state = state_](std::function<void()> work) {
            if (state->failing.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            state->running.fetch_add(1);
            state->started.fetch_add(1);
            std::thread([state, work = std::move(work)]() mutable {
                work();
                work = nullptr;  // the worker's captures go before it counts as done
                state->running.fetch_sub(1);
            }).detach();
        };
    }
    void setFailing(bool failing) { state_->failing.store(failing); }
    int running() const { return state_->running.load(); }
    int started() const { return state_->started.load(); }
    // Waits (bounded) until no worker is left.
    bool waitIdle() const;

private:
    struct State {
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        std::atomic<bool> failing{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One method call as the application sees its reply.
struct CallProbe {
    int replies = 0;
    std::string outcome;  // "ok:<json>", "error:<code>|<message>|<details json>", "missing"
    bool done() const { return replies > 0; }
};

// Recorded events of one event channel, as texts of compact JSON.
struct EventLog {
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

class PluginHarness {
public:
    PluginHarness();
    ~PluginHarness();

    void create();
    void destroy() { plugin.reset(); }

    std::shared_ptr<CallProbe> call(const std::string &method, engine::EncodableValue args = {});
    std::shared_ptr<EventLog> listen(const std::string &shortName);
    void cancel(const std::string &shortName);

    // Runs wake-ups and the event loop until `pred` holds (bounded, real time).
    bool settle(const std::function<bool()> &pred);
    // A few turns of wake-ups and the event loop (delivers what is queued, starts no waiting).
    void pump();
    // Delivers what is queued, waits for every worker to end, then runs what they posted.
    void quiesce();
    // One poll interval of virtual time, then quiesce.
    void tick();

    engine::MessageTransport transport;
    VirtualClock clock;
    std::shared_ptr<ScriptedCaller> service = std::make_shared<ScriptedCaller>();
    std::shared_ptr<ManualUiLoop> ui = std::make_shared<ManualUiLoop>(clock);
    TrackedThreads threads;
    std::unique_ptr<plugin::QorvCorePlugin> plugin;

private:
    std::map<std::string, engine::EventSubscription> subscriptions_;
    std::map<std::string, std::unique_ptr<engine::EventChannel>> channels_;
};

// Compact JSON of a channel value (maps with text keys, lists, scalars).
std::string describe(const engine::EncodableValue &value);
bool isLowerHex32(const std::string &text);

}  // namespace qorv::test
