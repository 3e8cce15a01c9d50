/*
 * Keeps secure-store values in memory and lets a test make chosen operations fail, hang, wait or
 * crash. Each read, write or remove is logged when called, then runs directly or, in serial mode,
 * through a chain. It applies at most one matching fault rule and touches the values only
 * afterwards, so a failed operation changes nothing. Operations hold the store weakly and lock it
 * again after each wait, so a pending one does not keep it alive.
 */
#include "fake_secure_store.h"

namespace qorv::test {

FakeSecureStore::FakeSecureStore(Clock &clock) : clock_(clock) {}

// Looks straight into the map: no log entry and no fault rule applies.
std::optional<QString> FakeSecureStore::value(const QString &key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FakeSecureStore::failOn(const QString &key, unsigned ops, std::exception_ptr error, int times) {
    // A null error stands for the key-unavailable problem.
    if (!error) error = std::make_exception_ptr(SecureStoreError(SecureStoreError::Problem::keyUnavailable));
    rules_.push_back({key, ops, Rule::fail, std::move(error), {}, times});
}

void FakeSecureStore::hangOn(const QString &key, unsigned ops, int times) {
    rules_.push_back({key, ops, Rule::hang, nullptr, {}, times});
}

void FakeSecureStore::delayOn(const QString &key, unsigned ops, std::chrono::milliseconds delay, int times) {
    rules_.push_back({key, ops, Rule::pause, nullptr, delay, times});
}

void FakeSecureStore::clearFaults() {
    // Removes the rules and the planned crash, but operations already hanging stay held until
    // releaseHeld() or failHeld().
    rules_.clear();
    crashAt_ = -1;
}

void FakeSecureStore::releaseHeld() {
    // The list is moved out first, because completing an operation may let another one hang and
    // add to held_ during the loop.
    auto held = std::move(held_);
    held_.clear();
    for (auto &c : held) c->complete();
}

void FakeSecureStore::failHeld(std::exception_ptr error) {
    auto held = std::move(held_);
    held_.clear();
    for (auto &c : held) c->fail(error);
}

Task<std::optional<QString>> FakeSecureStore::read(QString key) {
    calls_.push_back({StoreOps::read, key, std::nullopt});
    Weak weak = weak_from_this();
    if (serial_) return chain_.run([weak, key] { return doRead(weak, key); });
    return doRead(weak, key);
}

Task<> FakeSecureStore::write(QString key, QString value) {
    calls_.push_back({StoreOps::write, key, value});
    // Compares the count before raising it: with writes_ and crashAt_ both at 2, this write
    // crashes and the next does not. Writes are numbered in call order, even in serial mode.
    const bool crash = writes_++ == crashAt_;
    Weak weak = weak_from_this();
    if (serial_) return chain_.run([weak, key, value, crash] { return doWrite(weak, key, value, crash); });
    return doWrite(weak, key, value, crash);
}

Task<> FakeSecureStore::remove(QString key) {
    calls_.push_back({StoreOps::remove, key, std::nullopt});
    Weak weak = weak_from_this();
    if (serial_) return chain_.run([weak, key] { return doRemove(weak, key); });
    return doRemove(weak, key);
}

std::shared_ptr<FakeSecureStore> FakeSecureStore::lock(const Weak &weak) {
    auto self = weak.lock();
    if (!self) throw BrokenPromise();
    return self;
}

Task<> FakeSecureStore::applyFaults(Weak weak, unsigned op, QString key) {
    std::optional<SharedFuture<>> held;  // only the store owns the completer
    std::optional<std::chrono::milliseconds> delay;
    Clock *clock = nullptr;
    {
        auto self = lock(weak);
        // Newest rule first, and the first match ends the search. After a hang on "*" without
        // limit and then a single failure on "a", the first read of "a" fails and the second
        // hangs.
        for (auto it = self->rules_.rbegin(); it != self->rules_.rend(); ++it) {
            if (!(it->ops & op) || it->times == 0) continue;
            if (it->key != QLatin1String("*") && it->key != key) continue;
            // A positive count is used up to 0, where the rule is skipped; a negative one is never
            // lowered and so has no limit.
            if (it->times > 0) --it->times;
            switch (it->kind) {
            case Rule::fail:
                std::rethrow_exception(it->error);
            case Rule::hang:
            {
                auto completer = std::make_shared<Completer<>>();
                held = completer->future();
                self->held_.push_back(std::move(completer));
                break;
            }
            case Rule::pause:
                delay = it->wait;
                clock = &self->clock_;
                break;
            }
            break;
        }
    }
    // The strong reference ended with the block above, so the store can be destroyed during this
    // wait. The clock is used through a plain pointer and must outlive the delay.
    if (held) co_await *held;
    else if (delay) co_await clock->sleep(*delay);
}

Task<std::optional<QString>> FakeSecureStore::doRead(Weak weak, QString key) {
    co_await applyFaults(weak, StoreOps::read, key);
    // Looked up after the wait, so a read that was delayed or held sees writes that finished
    // meanwhile.
    co_return lock(weak)->value(key);
}

Task<> FakeSecureStore::doWrite(Weak weak, QString key, QString value, bool crash) {
    // Thrown before the fault rules, so a crashing write uses up none of them and stores nothing.
    if (crash) throw StoreCrash();
    co_await applyFaults(weak, StoreOps::write, key);
    lock(weak)->values_[key] = value;
}

Task<> FakeSecureStore::doRemove(Weak weak, QString key) {
    co_await applyFaults(weak, StoreOps::remove, key);
    lock(weak)->values_.erase(key);
}

}  // namespace qorv::test
