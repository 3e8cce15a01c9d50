// Its own program: the request counter is process-wide, so only here is this the first request.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core_plugin/service_client.h"
#include "fake_tunnel_service.h"

TEST(ServiceClientFirstRequest, FirstIdIsOne) {
    qorv::test::FakeTunnelService fake;
    const qorv::plugin::ServiceClient client(fake.socketPath(), ::getuid());
    client.callService("status", qorv::plugin::JsonValue::object());
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0]["id"], 1);
    EXPECT_EQ(qorv::plugin::nextRequestId(), 2);
}
