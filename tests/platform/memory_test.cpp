#include "platform/memory.hpp"

#include <gtest/gtest.h>

namespace vantrell::platform {
namespace {

TEST(Memory, APictureBeyondTheBudgetNeedsThatMuchFreeMemory) {
    constexpr std::uint64_t budget = 512;
    EXPECT_TRUE(may_hold_picture(512, budget, 0));
    EXPECT_TRUE(may_hold_picture(4096, budget, 4096));
    EXPECT_FALSE(may_hold_picture(4097, budget, 4096));
    EXPECT_TRUE(may_hold_picture(4097, budget, std::nullopt));

    // The system says, and what it says is something a machine has.
    const auto available = available_physical_memory();
    ASSERT_TRUE(available);
    EXPECT_GT(*available, std::uint64_t{16} << 20);
}

}  // namespace
}  // namespace vantrell::platform
