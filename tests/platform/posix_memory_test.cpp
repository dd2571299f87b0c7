#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "platform/memory.hpp"

namespace vantrell::platform {
namespace {

// In a child whose address space is limited to 1 GiB beyond what it has mapped, the process
// may use no more than that 1 GiB, however much the machine has free.
TEST(PosixMemory, AnAddressSpaceLimitBoundsWhatTheProcessMayUse) {
    constexpr std::uint64_t beyond = std::uint64_t{1} << 30;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + beyond, RLIM_INFINITY};
        std::uint64_t usable = 0;
        if (setrlimit(RLIMIT_AS, &limit) == 0) usable = usable_memory().value_or(0);
        const bool sent = write(pipe_ends[1], &usable, sizeof usable) == sizeof usable;
        _exit(sent ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::uint64_t usable = 0;
    const auto got = read(pipe_ends[0], &usable, sizeof usable);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof usable));
    EXPECT_LE(usable, beyond);
    // Only what the child mapped between its look and the system's.
    EXPECT_GT(usable, beyond - (std::uint64_t{64} << 20));
}

}  // namespace
}  // namespace vantrell::platform
