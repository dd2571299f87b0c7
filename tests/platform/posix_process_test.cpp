#include "platform/process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/os_error.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
    const auto path = executable_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "engine_tests");
}

std::string wait_for(const std::filesystem::path& report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(report)) return "(no report)";
    const auto bytes = test::read_file(report);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(LaunchDetached, TheChildRunsWithItsArgumentsUntouchedAndLeavesNoZombie) {
    test::TempDir dir;
    const auto report = dir / "report";
    // No shell between us and the program: blanks, quotes and dollars arrive as they are.
    // The child writes its arguments one per line, then renames the file into place.
    const std::vector<std::string> arguments{
        "-c",
        "printf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0\"",
        report.string(),
        "two words",
        "",
        "say \"hi\" $HOME `x`",
        "caf\xC3\xA9",
    };
    const auto launched = launch_detached("/bin/sh", arguments);
    ASSERT_TRUE(launched) << launched.error().text;
    // The middle process has been reaped and the program belongs to init: nothing is left
    // for this process to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(wait_for(report), "two words\n\nsay \"hi\" $HOME `x`\ncaf\xC3\xA9\n");
}

TEST(LaunchDetached, AProgramThatCannotBeStartedFails) {
    test::TempDir dir;
    const auto missing = launch_detached(dir / "absent", std::vector<std::string>{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().text, os_error_text(ENOENT));

    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    const auto refused = launch_detached(dir / "not-executable", std::vector<std::string>{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EACCES);
}

}  // namespace
}  // namespace vantrell::platform
