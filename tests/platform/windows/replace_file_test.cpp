/*
 * Runs replace_file on real files in a temporary folder, then checks how the per-user folders are
 * found. The files it moves come from write_new, which closes each one before the move. The folder
 * tests set LOCALAPPDATA to different values: local_app_data follows the variable, while
 * user_config_home and user_data_home must keep giving the shell's answer.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

// An ASSERT in here returns from this helper alone; the calling test records the failure and runs
// on, so a later step may fail as a consequence.
void write_new(const std::filesystem::path& path, std::string_view text) {
    auto file = OutputFile::create_new(path);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(file->write_all(std::as_bytes(std::span(text.data(), text.size()))));
    const auto flushed = file->flush();
    ASSERT_TRUE(flushed) << flushed.error().text;
    ASSERT_TRUE(file->close());
}

TEST(FileReplacement, ReplacesAnExistingFileAndCreatesAMissingOne) {
    test::TempDir dir;
    const auto target = dir.path() / L"s\u00E9ttings.json";
    write_new(dir / "first.tmp", "first");
    ASSERT_TRUE(replace_file(dir / "first.tmp", target));
    write_new(dir / "second.tmp", "second");
    const auto replaced = replace_file(dir / "second.tmp", target);
    ASSERT_TRUE(replaced) << replaced.error().text;
    EXPECT_EQ(test::read_text(target), "second");
    // Nothing stays under the temporary names.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(path_exists(target));

    // Nothing wrote gone.tmp, so the code is about the source, not the target. The text read
    // afterwards shows that a failed replacement leaves the old target whole.
    const auto missing = replace_file(dir / "gone.tmp", target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(test::read_text(target), "second");
}

// The shell's own answer, whatever the environment says: it stands in when the variable names
// no folder (unset, or left empty by a launcher).
TEST(UserConfigHome, TheShellsLocalApplicationDataFolder) {
    const auto shells = user_config_home();
    ASSERT_TRUE(shells);
    EXPECT_TRUE(shells->is_absolute()) << shells->string();
    // The cast gives the braced list one element type: a bare nullptr beside string literals would
    // not deduce.
    for (const char* value : {"", "C:\\elsewhere", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(unset)");
        test::ScopedVariable local("LOCALAPPDATA", value);
        EXPECT_EQ(user_config_home(), shells);
        EXPECT_EQ(user_data_home(), shells);
    }
}

TEST(LocalAppData, AnEmptyValueNamesNoFolder) {
    const struct {
        const char* value;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local"},
        // Rooted without a drive: still a folder on the current drive.
        {"\\Users\\u", "\\Users\\u"},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // A null value stands for an unset variable, a case apart from an empty one, though both
        // must give nullopt.
        test::ScopedVariable local("LOCALAPPDATA", c.value);
        EXPECT_EQ(local_app_data(), c.expected);
    }
}

}  // namespace
}  // namespace vantrell::platform
