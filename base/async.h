#pragma once
// What the client's coroutines need beyond QCoro 0.8: fire-and-forget with logging, results
// awaited by many, serial chains, time limits and liveness tokens. Everything here runs on the
// UI thread; nothing is thread-safe unless it says so.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "clock.h"

namespace qorv {

template <typename T = void>
using Task = QCoro::Task<T>;

class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("timed out") {}
};

// Raised into the awaiters of a Completer that was destroyed without a result.
class BrokenPromise : public std::runtime_error {
public:
    BrokenPromise() : std::runtime_error("abandoned") {}
};

void logDetachedFailure(const char *what, std::exception_ptr error);

namespace detail {
template <typename T>
Task<> spawnBody(Task<T> task, const char *what) {
    try {
        co_await task;
    } catch (...) {
        logDetachedFailure(what, std::current_exception());
    }
}
}  // namespace detail

// Starts nothing new: QCoro tasks are eager. It keeps the task's frame until it ends and logs
// an exception instead of dropping it silently.
template <typename T>
void spawn(Task<T> task, const char *what = "task") {
    detail::spawnBody(std::move(task), what);
}

namespace detail {

template <typename T>
struct SharedState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> callbacks;
    bool done = false;

    void finish() {
        done = true;
        auto w = std::move(waiters);
        auto c = std::move(callbacks);
        waiters.clear();
        callbacks.clear();
        for (auto &cb : c) cb();
        for (auto h : w) h.resume();
    }
};

}  // namespace detail

// One result awaited by any number of coroutines. Awaiting a finished future does not suspend.
// Awaiters are resumed synchronously, in the order they started waiting.
template <typename T = void>
class SharedFuture {
public:
    using State = detail::SharedState<T>;

    SharedFuture() = default;
    explicit SharedFuture(std::shared_ptr<State> s) : state_(std::move(s)) {}

    bool valid() const { return static_cast<bool>(state_); }
    bool isReady() const { return state_ && state_->done; }
    bool hasError() const { return isReady() && state_->error; }

    // Runs fn once the future is done (at once if it is).
    void onReady(std::function<void()> fn) const {
        if (state_->done) fn();
        else state_->callbacks.push_back(std::move(fn));
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
            auto await_resume() const {
                if (s->error) std::rethrow_exception(s->error);
                if constexpr (!std::is_void_v<T>) return T(*s->value);
            }
        };
        return Awaiter{state_};
    }

    // The result of a finished future (rethrows its error).
    decltype(auto) get() const {
        if (!isReady()) throw std::logic_error("future not ready");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T &>(*state_->value);
    }

    // Runs the task to its end and shares its outcome.
    static SharedFuture fromTask(Task<T> task);

private:
    std::shared_ptr<State> state_;
};

template <typename T = void>
class Completer {
public:
    Completer() : state_(std::make_shared<detail::SharedState<T>>()) {}
    Completer(const Completer &) = delete;
    Completer &operator=(const Completer &) = delete;
    Completer(Completer &&) noexcept = default;
    Completer &operator=(Completer &&) noexcept = default;
    ~Completer() {
        if (state_ && !state_->done) fail(std::make_exception_ptr(BrokenPromise()));
    }

    SharedFuture<T> future() const { return SharedFuture<T>(state_); }
    bool isCompleted() const { return state_->done; }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value) {
        if (state_->done) return;
        state_->value.emplace(std::move(value));
        auto keep = state_;
        keep->finish();
    }
    template <typename U = T>
        requires std::is_void_v<U>
    void complete() {
        if (state_->done) return;
        state_->value.emplace();
        auto keep = state_;
        keep->finish();
    }
    void fail(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        auto keep = state_;
        keep->finish();
    }

private:
    std::shared_ptr<detail::SharedState<T>> state_;
};

namespace detail {
template <typename T>
Task<> completeFrom(Task<T> task, std::shared_ptr<Completer<T>> completer) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer->complete();
        } else {
            completer->complete(co_await task);
        }
    } catch (...) {
        completer->fail(std::current_exception());
    }
}
}  // namespace detail

template <typename T>
SharedFuture<T> SharedFuture<T>::fromTask(Task<T> task) {
    auto completer = std::make_shared<Completer<T>>();
    auto future = completer->future();
    detail::completeFrom<T>(std::move(task), completer);
    return future;
}

// A joined run: while one run is in progress, later callers await the same result.
template <typename T = void>
class JoinedRun {
public:
    template <typename F>
    SharedFuture<T> run(F &&start) {
        if (current_.valid() && !current_.isReady()) return current_;
        current_ = SharedFuture<T>::fromTask(start());
        return current_;
    }
    bool running() const { return current_.valid() && !current_.isReady(); }
    void reset() { current_ = {}; }

private:
    SharedFuture<T> current_;
};

// Operations run one after another in call order. A failure of one does not hold up the next;
// each caller gets its own step's result or error. The next step starts synchronously when the
// previous one ends, with no event-loop turn in between.
class SerialChain {
public:
    template <typename F>
    auto run(F step) -> std::invoke_result_t<F> {
        auto previous = tail_;
        auto mine = std::make_shared<Completer<>>();
        tail_ = mine->future();
        ++*counter_;
        return runStep<F>(std::move(step), std::move(previous), std::move(mine), counter_);
    }

    // Steps queued or running.
    int pending() const { return *counter_; }
    bool idle() const { return *counter_ == 0; }

private:
    template <typename F>
    static std::invoke_result_t<F> runStep(F step, SharedFuture<> previous,
                                           std::shared_ptr<Completer<>> mine,
                                           std::shared_ptr<int> counter) {
        using R = typename std::invoke_result_t<F>::value_type;
        if (previous.valid()) {
            try {
                co_await previous;
            } catch (...) {
            }
        }
        struct Done {
            std::shared_ptr<Completer<>> c;
            std::shared_ptr<int> n;
            ~Done() {
                --*n;
                c->complete();
            }
        } done{std::move(mine), std::move(counter)};
        if constexpr (std::is_void_v<R>) {
            co_await step();
        } else {
            co_return co_await step();
        }
    }

    SharedFuture<> tail_;
    std::shared_ptr<int> counter_ = std::make_shared<int>(0);
};

// Races the task against a timer of the clock. On expiry TimeoutError is raised and the task's
// late result (or error) is dropped; the task itself keeps running to its end.
template <typename T>
Task<T> withTimeout(Task<T> task, std::chrono::milliseconds limit, Clock &clock = Clock::system()) {
    auto completer = std::make_shared<Completer<T>>();
    auto future = completer->future();
    std::shared_ptr<Timer> timer = clock.createTimer();
    timer->start(limit, [completer] { completer->fail(std::make_exception_ptr(TimeoutError())); });
    detail::completeFrom<T>(std::move(task), completer);
    struct Stop {
        std::shared_ptr<Timer> t;
        ~Stop() { t->stop(); }
    } stop{timer};
    co_return co_await future;
}

// Calls served by threads of the network stack (an HTTP call and its manager) count themselves
// here while they are open, so that a process can let them end before it exits: a manager's
// thread left in the middle of a TLS exchange races the exit handlers that clean up OpenSSL.
class OpenCalls {
public:
    static void opened();
    static void closed();
    static int count();
};

// Liveness for objects whose coroutines may outlive them. The owner keeps a Lifetime member;
// coroutines copy a Lifetime::Token before their first co_await and check alive() after each.
class Lifetime {
public:
    class Token {
    public:
        Token() = default;
        explicit Token(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
        bool alive() const { return flag_ && *flag_; }
        explicit operator bool() const { return alive(); }

    private:
        std::shared_ptr<bool> flag_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;
    ~Lifetime() { *flag_ = false; }

    Token token() const { return Token(flag_); }
    // Ends the lifetime early (dispose before destruction).
    void end() { *flag_ = false; }

private:
    std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

}  // namespace qorv
