#include "platform/open_windows.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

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
    // A start's mark is another than a window's.
    EXPECT_FALSE(start_running(root));
    mark_start(root);
    EXPECT_TRUE(start_running(root));
}

TEST(OpenWindows, TheInstallingMarkHoldsUntilItIsGivenUp) {
    const std::wstring root =
        L"C:\\Users\\Test\\Programs\\Installing-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_FALSE(update_installing(root));
    for (int round = 0; round < 2; ++round) {
        mark_installing(root, true);
        // Made twice, given up once: the mark is one.
        mark_installing(root, true);
        EXPECT_TRUE(update_installing(root));
        EXPECT_FALSE(update_installing(root + L"-other"));
        EXPECT_FALSE(window_open(root));
        EXPECT_FALSE(start_running(root));
        mark_installing(root, false);
        EXPECT_FALSE(update_installing(root));
    }
}

TEST(OpenWindows, TheUpdateLockHasOneHolderAtATime) {
    const std::wstring root =
        L"C:\\Users\\Test\\Programs\\Locked-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_TRUE(take_update_lock(root, std::chrono::milliseconds(0)));
    // Taken again by its holder: a mutex counts its owner's takes.
    EXPECT_TRUE(take_update_lock(root, std::chrono::milliseconds(0)));
    // Another thread is no owner: it waits in vain.
    bool other = true;
    std::thread([&] { other = take_update_lock(root, std::chrono::milliseconds(50)); }).join();
    EXPECT_FALSE(other);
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
