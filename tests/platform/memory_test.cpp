#include "platform/memory.hpp"

#include <gtest/gtest.h>

namespace vantrell::platform {
namespace {

TEST(Memory, TheSystemSaysWhatItHasAndWhatTheProcessMayUse) {
    // What the system says is something a machine has; the process may use no more than the
    // machine holds.
    const auto available = available_physical_memory();
    ASSERT_TRUE(available);
    EXPECT_GT(*available, std::uint64_t{16} << 20);
    const auto usable = usable_memory();
    ASSERT_TRUE(usable);
    EXPECT_GT(*usable, std::uint64_t{16} << 20);
}

}  // namespace
}  // namespace vantrell::platform
