#pragma once
// An in-memory secure string store for tests of everything above ClientSecureStorage:
//
//   auto store = std::make_shared<test::FakeSecureStore>();      // always make_shared
//   ClientSecureStorage storage(store);
//   store->set("subscription", link);                            // seed, no log
//   store->hangOn("subscription", test::StoreOps::read);         // reads of that key never end...
//   store->releaseHeld();                                        // ...until released
//   store->failOn("*", test::StoreOps::write);                   // every write raises
//   store->delayOn("profile_cache_v2", test::StoreOps::any, 2500ms, 1);  // once, on the clock
//   store->crashAtWrite(3);                                      // the 4th write raises StoreCrash
//   EXPECT_EQ(store->calls().size(), 2);                         // the log, in call order
//
// Faults apply to calls of the given operations on a key ("*" for every key); the newest
// matching rule wins and a rule with a count is used up. Delays run on the given Clock, so a
// VirtualClock drives them. A value is applied when its call completes (after its delay or
// hold), never when it fails. By default calls are independent; setSerial(true) makes each call
// wait for the previous one, like the real store (a hung call then blocks all later ones).
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>

#include "app/platform/secure_store.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv::test {

namespace StoreOps {
inline constexpr unsigned read = 1;
inline constexpr unsigned write = 2;
inline constexpr unsigned remove = 4;
inline constexpr unsigned any = 7;
}  // namespace StoreOps

// Raised by a write chosen with crashAtWrite().
class StoreCrash : public std::runtime_error {
public:
    StoreCrash() : std::runtime_error("store crashed") {}
};

struct StoreCall {
    unsigned op = 0;  // one of StoreOps
    QString key;
    std::optional<QString> value;  // for writes
};

class FakeSecureStore final : public SecureStore, public std::enable_shared_from_this<FakeSecureStore> {
public:
    explicit FakeSecureStore(Clock &clock = Clock::system());

    // Contents, without log or faults.
    void set(const QString &key, const QString &value) { values_[key] = value; }
    void erase(const QString &key) { values_.erase(key); }
    std::optional<QString> value(const QString &key) const;
    const std::map<QString, QString> &values() const { return values_; }

    // Default error: SecureStoreError(keyUnavailable), like a locked keychain. times -1: always.
    void failOn(const QString &key, unsigned ops, std::exception_ptr error = nullptr, int times = -1);
    void hangOn(const QString &key, unsigned ops, int times = -1);
    void delayOn(const QString &key, unsigned ops, std::chrono::milliseconds delay, int times = -1);
    // The write with this index (counting every write call since construction, from 0) raises
    // StoreCrash and stores nothing.
    void crashAtWrite(int writeIndex) { crashAt_ = writeIndex; }
    void clearFaults();

    // Held (hung) calls.
    int heldCount() const { return static_cast<int>(held_.size()); }
    void releaseHeld();                          // they go on as if never held
    void failHeld(std::exception_ptr error);     // they raise this

    const std::vector<StoreCall> &calls() const { return calls_; }
    int writeCalls() const { return writes_; }
    void clearCalls() { calls_.clear(); }

    void setSerial(bool serial) { serial_ = serial; }

    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, QString value) override;
    Task<> remove(QString key) override;

private:
    struct Rule {
        QString key;
        unsigned ops;
        enum Kind { fail, hang, pause } kind;
        std::exception_ptr error;
        std::chrono::milliseconds wait{0};
        int times;
    };

    // Pending calls hold the store weakly: a test that drops the store with calls still held
    // ends them with BrokenPromise instead of leaking them.
    using Weak = std::weak_ptr<FakeSecureStore>;
    static Task<std::optional<QString>> doRead(Weak weak, QString key);
    static Task<> doWrite(Weak weak, QString key, QString value, bool crash);
    static Task<> doRemove(Weak weak, QString key);
    static Task<> applyFaults(Weak weak, unsigned op, QString key);
    static std::shared_ptr<FakeSecureStore> lock(const Weak &weak);

    Clock &clock_;
    std::map<QString, QString> values_;
    std::vector<Rule> rules_;
    std::vector<std::shared_ptr<Completer<>>> held_;
    std::vector<StoreCall> calls_;
    int writes_ = 0;
    int crashAt_ = -1;
    bool serial_ = false;
    SerialChain chain_;
};

}  // namespace qorv::test
