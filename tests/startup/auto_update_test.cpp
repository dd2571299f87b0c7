// The program started as the background update: no window and no settings (an interactive start
// would stamp the update check into them), and back at once outside an installation.
#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/run_program.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vantrell::test {
namespace {

TEST(AutoUpdateProcess, EndsWithoutAWindowAndLeavesTheSettingsAlone) {
    TempDir data;
    // Everything the program could write goes here; an open window would need a display.
    ScopedVariable local_app_data{"LOCALAPPDATA", data.path().string().c_str()};
    ScopedVariable no_display{"DISPLAY", nullptr};
    const auto result = run_program(utf8_path(test::window_program), {"--auto-update"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(list_names(data.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrell::test
