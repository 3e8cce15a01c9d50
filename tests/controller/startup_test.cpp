// Start-up, desktop actions, deep links, lifecycle and disposal of the home controller.
#include <gtest/gtest.h>

#include "support/controller_fakes/controller_harness.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;

TEST(ControllerStartup, StoredLinkIsLoaded) {
    ControllerHarness h;
    h.storeLink();
    auto &home = h.start();
    EXPECT_TRUE(home.isLoaded());
    EXPECT_EQ(home.storedLink(), ControllerHarness::link());
}

}  // namespace
}  // namespace qorv
