#include "platform/open_windows.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/child_process.hpp"

namespace vantrell::platform {
namespace {

TEST(OpenWindows, AMarkHoldsForItsInstallationInAnyCaseAndNoOther) {
    // A folder of this run only: another test run's marks must not count.
    const std::wstring root =
        L"C:\\Users\\Test\\Programs\\Vantrell-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_FALSE(window_open(root));
    mark_open_window(root);
    EXPECT_TRUE(window_open(root));
    EXPECT_TRUE(window_open(root + L"\\"));
    std::wstring upper = root;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_TRUE(window_open(upper));
    EXPECT_FALSE(window_open(root + L"-other"));
}

TEST(ChildProcess, RunsAProgramToItsEndAndWaitsForOthers) {
    const char* windows_folder = std::getenv("WINDIR");
    ASSERT_NE(windows_folder, nullptr);
    const std::string arguments[] = {"/c", "exit 3"};
    const auto status =
        run_and_wait(std::filesystem::path(windows_folder) / "system32" / "cmd.exe", arguments);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_EQ(*status, 3);

    EXPECT_FALSE(wait_for_process_end(current_process_id(), std::chrono::milliseconds(50)));
    // Process ids are multiples of four: this one names no process.
    EXPECT_TRUE(wait_for_process_end(0xfffffff3u, std::chrono::minutes(1)));
}

}  // namespace
}  // namespace vantrell::platform
