#include <gtest/gtest.h>

#include "app/connection/core_readers.h"

namespace qorv {
namespace {
TEST(CoreReaders, EmptySnapshotIsDisconnected) {
    EXPECT_EQ(RunningSessionSnapshot::fromMap({}).state, "disconnected");
}
}  // namespace
}  // namespace qorv
