// Many workers call the service at once, as the plug-in's forwarded calls and the poll do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <unistd.h>

#include "core_plugin/service_client.h"
#include "fake_tunnel_service.h"

using namespace std::chrono_literals;
using qorv::plugin::JsonValue;
using qorv::plugin::ServiceClient;
using qorv::plugin::ServiceLimits;
using qorv::test::FakeTunnelService;

TEST(ServiceClientThreads, IdsAreUniqueAcrossThreads) {
    FakeTunnelService fake;
    // One client is shared by all the threads with no lock around it, so callService() itself has
    // to keep the ids apart.
    const ServiceClient client(fake.socketPath(), ::getuid(), ServiceLimits{2000ms, 10000ms, 10000ms});
    constexpr int kThreads = 16, kCalls = 100;
    std::vector<std::thread> threads;
    // Each thread writes only to its own slot, and the vector does not grow, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                try {
                    client.callService(i % 2 ? "status" : "urlTest", JsonValue::object());
                } catch (const std::exception &) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto &t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), std::size_t(kThreads * kCalls));
    // A set drops repeats: if two of the 1600 requests shared an id, only 1599 entries would be
    // left.
    std::set<std::int64_t> ids;
    for (const auto &r : requests) ids.insert(r["id"].get<std::int64_t>());
    EXPECT_EQ(ids.size(), requests.size());
    EXPECT_GE(*ids.begin(), 1);
}

// Sixteen calls in flight at the same moment are all served: each has its own connection.
TEST(ServiceClientThreads, SixteenSimultaneousConnections) {
    FakeTunnelService fake;
    const ServiceClient client(fake.socketPath(), ::getuid(), ServiceLimits{5000ms, 20000ms, 20000ms});
    constexpr int kThreads = 16;
    // Replies must be held before the first thread starts, or a quick call could finish before the
    // last one arrives.
    fake.holdReplies(true);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            try {
                client.callService("urlTest", JsonValue::object());
                ++ok;
            } catch (const std::exception &) {
            }
        });
    }
    // All sixteen requests arrive while none has been answered.
    bool together = false;
    // Polls for about 1000 * 10ms = 10s, within the 20s that the calls are given to wait.
    for (int i = 0; i < 1000 && !together; ++i) {
        const auto connections = fake.connections();
        // Sixteen requests alone could include answered ones; sixteen unfinished connections as
        // well show that the calls overlap.
        together = fake.requests().size() == kThreads &&
                   std::count_if(connections.begin(), connections.end(), [](const auto &c) { return !c.finished; }) ==
                       kThreads;
        if (!together) std::this_thread::sleep_for(10ms);
    }
    // Joining first would leave the threads waiting for held replies until their deadline.
    fake.holdReplies(false);
    for (auto &t : threads) t.join();
    EXPECT_TRUE(together);
    EXPECT_EQ(ok.load(), kThreads);
}
