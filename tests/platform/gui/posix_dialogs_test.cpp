#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/gui/dialogs.hpp"

namespace vantrell::platform {
namespace {

// Asks for both dialogs with no display to show them on; exits 0 when both count as cancelled.
[[noreturn]] void pick_without_display() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    constexpr std::array<std::string_view, 2> extensions = {"heic", "jpg"};
    const std::array<FileFilter, 2> filters = {FileFilter{"Images", extensions},
                                               FileFilter{"All files", {}}};
    const bool cancelled = !pick_files("Add photos…", filters) && !pick_folder("Add folder…");
    std::exit(cancelled ? 0 : 1);
}

// GTK can be initialised only once per process, so the check runs in a fresh child.
TEST(NativeDialogsDeathTest, CountAsCancelledWithoutADisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pick_without_display(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrell::platform
