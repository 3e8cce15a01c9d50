// Its own program: the request counter is process-wide, so only here is this the first request.
#include <gtest/gtest.h>

#include "win_test_support.h"

TEST(ServicePipeFirstRequest, FirstIdIsOne) {
    qorv::test::FakePipeService fake;
    EXPECT_EQ(qorv::test::call(qorv::test::clientFor(fake), "status"), "ok:{\"state\":\"stopped\"}");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0]["id"], qorv::plugin::JsonValue(1));
    EXPECT_EQ(qorv::plugin::nextRequestId(), 2);
}
