// The in-memory store that controller tests stand on: its faults must do what they say.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::FakeSecureStore;
using test::runTask;
namespace StoreOps = test::StoreOps;

// Faults are keyed by key and operation together: the write fault on one key leaves reads of it
// working. The trailing 1 on the other limits that fault to a single call.
TEST(FakeSecureStore, FaultsApplyPerKeyAndOperation) {
    auto store = std::make_shared<FakeSecureStore>();
    store->set("subscription", "link");
    store->failOn("subscription", StoreOps::write);
    store->failOn("profile_cache_v2", StoreOps::read, nullptr, 1);

    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("link"));
    EXPECT_THROW(runTask(store->write("subscription", "new")), SecureStoreError);
    // A refused write must leave the old value in place, not just throw.
    EXPECT_EQ(store->value("subscription"), QStringLiteral("link"));
    EXPECT_THROW(runTask(store->read("profile_cache_v2")), SecureStoreError);
    EXPECT_EQ(runTask(store->read("profile_cache_v2")), std::nullopt);  // used up
    runTask(store->write("install-id", "abcdefghijk"));
    EXPECT_EQ(store->value("install-id"), QStringLiteral("abcdefghijk"));

    // The log holds read, write, read, read, write: refused calls are recorded too, while set()
    // and value() leave no entry. Index 1 is the refused write with the value it tried to store.
    ASSERT_EQ(store->calls().size(), 5u);
    EXPECT_EQ(store->calls()[1].op, StoreOps::write);
    EXPECT_EQ(store->calls()[1].value, QStringLiteral("new"));
}

TEST(FakeSecureStore, HeldCallsWaitForReleaseAndDelaysRunOnTheClock) {
    VirtualClock clock;
    auto store = std::make_shared<FakeSecureStore>(clock);
    store->hangOn("subscription", StoreOps::read);
    store->delayOn("profile_cache_v2", StoreOps::write, 2000ms, 1);

    // fromTask() starts the call and returns, where runTask() would block on a read that is held.
    auto held = SharedFuture<std::optional<QString>>::fromTask(store->read("subscription"));
    auto delayed = SharedFuture<>::fromTask(store->write("profile_cache_v2", "cache"));
    EXPECT_EQ(runTask(store->read("install-id")), std::nullopt);  // other keys go on
    EXPECT_EQ(store->heldCount(), 1);
    EXPECT_FALSE(held.isReady());

    // 1999ms plus 1ms lands exactly on the 2000ms delay, and the value is stored when the delay
    // ends, not when the call is made.
    clock.advance(1999ms);
    EXPECT_FALSE(delayed.isReady());
    EXPECT_FALSE(store->value("profile_cache_v2"));
    clock.advance(1ms);
    EXPECT_TRUE(delayed.isReady());
    EXPECT_EQ(store->value("profile_cache_v2"), QStringLiteral("cache"));

    // The held read looks the value up on release, so it returns what was set while it waited.
    store->set("subscription", "link");
    store->releaseHeld();
    ASSERT_TRUE(held.isReady());
    EXPECT_EQ(held.get(), QStringLiteral("link"));
}

TEST(FakeSecureStore, CrashAtAChosenWriteAndSerialOrder) {
    auto store = std::make_shared<FakeSecureStore>();
    // Writes count from zero: "a" is 0, "b" is 1 and crashes, and "c" is 2 and succeeds again.
    store->crashAtWrite(1);
    runTask(store->write("a", "1"));
    EXPECT_THROW(runTask(store->write("b", "2")), test::StoreCrash);
    runTask(store->write("c", "3"));
    EXPECT_EQ(store->values().size(), 2u);
    EXPECT_FALSE(store->value("b"));

    // Serial: a held call blocks the ones after it, like the real store.
    store->setSerial(true);
    store->hangOn("a", StoreOps::read, 1);
    auto first = SharedFuture<std::optional<QString>>::fromTask(store->read("a"));
    auto second = SharedFuture<std::optional<QString>>::fromTask(store->read("c"));
    // The condition is never true, so this just gives the second read 20ms in which it could
    // wrongly overtake the first.
    test::waitUntil([] { return false; }, 20ms);
    EXPECT_FALSE(second.isReady());
    store->releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return second.isReady(); }));
    EXPECT_EQ(first.get(), QStringLiteral("1"));
    EXPECT_EQ(second.get(), QStringLiteral("3"));
}

TEST(FakeSecureStore, DroppingTheStoreEndsHeldCalls) {
    auto store = std::make_shared<FakeSecureStore>();
    store->hangOn("*", StoreOps::any);
    auto held = SharedFuture<>::fromTask(store->write("a", "1"));
    // A held call must not keep the store alive, or this reset would leave it waiting forever.
    store.reset();
    ASSERT_TRUE(held.isReady());
    EXPECT_THROW(held.get(), BrokenPromise);
}

}  // namespace
}  // namespace qorv
