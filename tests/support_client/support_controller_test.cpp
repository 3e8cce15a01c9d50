// The support stores as the home controller's support flush: the start-up flush delivers what
// was queued offline, once, and forgetting the link retires both stores.
#include <gtest/gtest.h>

#include "app/connection/records/storage_keys.h"
#include "app/support/support_stores.h"
#include "support/controller_fakes/controller_harness.h"
#include "support_test_support.h"

namespace qorv {
namespace {

using test::ControllerHarness;

// Takes a queued support report through the controller's life: text seeded in the secure store is
// sent by the start-up flush, and `_forgetSubscription` later deletes both stored texts. The
// controller and the test share one `SupportStores` object, so the test can flush again and
// inspect the queue that the controller retires. The stores and the seeded text must be in place
// before `start()`, or the start-up flush finds nothing to send.
TEST(SupportControllerTest, StartupFlushDeliversQueuedReportsOnceAndForgetRetiresTheStores) {
    test::HttpsServer server;
    test::FakeSupportService service(server);
    ControllerHarness h;
    SupportStoresOptions options;
    options.baseUrl = test::supportBase(server);
    options.linkSettings = h.deps.linkSettings;
    options.client = test::fastOptions();
    auto stores = std::make_shared<SupportStores>(ClientSecureStorage(h.store), options);
    h.deps.support = stores;

    const QString link = ControllerHarness::link();
    // Both keys are derived from the link and its settings, so the settings must be the ones given
    // to the stores; otherwise the seed lands under a key the flush does not read.
    const QString queueKey = supportQueueStorageKey(link, options.linkSettings);
    const QString journalKey = supportReplyStorageKey(link, options.linkSettings);
    SupportDraft queued;
    queued.category = QStringLiteral("slow");
    h.storeLink(link);
    h.store->set(queueKey, QString::fromStdString(dumpJson(Json::array({queued.toJson()}))));
    h.store->set(journalKey, QStringLiteral("[]"));

    h.start();
    ASSERT_TRUE(test::waitUntil([&] { return h.store->value(queueKey) == QStringLiteral("[]"); }));
    EXPECT_EQ(service.filed(), (std::vector<std::string>{queued.submissionId.toStdString()}));
    // A second flush (a new connection) has nothing left to send.
    test::runTask(stores->flush(link));
    EXPECT_EQ(service.requestCount(), 1);

    // Keeping this pointer keeps the old object alive, so the final comparison cannot be fooled by
    // a reused address.
    const auto queue = stores->queueFor(link);
    auto forget = SharedFuture<>::fromTask(h.probe()._forgetSubscription());
    ASSERT_TRUE(test::waitUntil([&] {
        h.settle();
        return forget.isReady();
    }));
    EXPECT_FALSE(forget.hasError());
    EXPECT_TRUE(queue->retired());
    EXPECT_EQ(h.store->value(queueKey), std::nullopt);
    EXPECT_EQ(h.store->value(journalKey), std::nullopt);
    EXPECT_THROW(test::runTask(queue->submit(*stores->clientFor(link), queued)), SupportStateError);
    EXPECT_EQ(h.store->value(queueKey), std::nullopt);
    EXPECT_NE(stores->queueFor(link), queue);
}

}  // namespace
}  // namespace qorv
