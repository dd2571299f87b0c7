#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "platform/memory.hpp"
#include "platform/posix/memory_limits.hpp"
#include "support/temp_dir.hpp"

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

// The limits of a control group and of the groups above it, in both versions of the hierarchy:
// the least one counts, "max" and the kernel's huge "no limit" number do not get in its way.
TEST(PosixMemory, TheLeastLimitOfTheProcesssControlGroupsCounts) {
    test::TempDir root;
    const auto limit = [&](const std::filesystem::path& folder, const char* file,
                           const char* value) {
        std::filesystem::create_directories(root.path() / folder);
        test::write_file(root.path() / folder / file, std::string(value) + "\n");
    };
    limit("", "memory.max", "max");
    limit("user.slice", "memory.max", "3221225472");
    limit("user.slice/session.scope", "memory.max", "max");
    limit("memory", "memory.limit_in_bytes", "9223372036854771712");
    limit("memory/docker/abc", "memory.limit_in_bytes", "2147483648");

    const struct {
        const char* lines;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"0::/user.slice/session.scope\n", std::uint64_t{3} << 30},
        {"0::/\n", std::nullopt},
        {"5:cpu,memory:/docker/abc\n1:name=systemd:/\n", std::uint64_t{2} << 30},
        // A container sees its own group at the mount's top; the path it is told is the host's.
        {"4:memory:/elsewhere/entirely\n", std::uint64_t{9223372036854771712u}},
        {"5:memory:/docker/abc\n0::/user.slice/session.scope\n", std::uint64_t{2} << 30},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control_group_limit(c.lines, root.path()), c.expected) << c.lines;
}

}  // namespace
}  // namespace vantrell::platform
