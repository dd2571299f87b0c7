/*
 * Checks that copy_modified_time carries the modification time from one file to another and
 * touches nothing else. The tests set known times first, run the copy, then read the times back
 * with stat.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

// The return type needs the word struct, because the function stat hides the type of the same
// name. If the call fails, the test is marked failed and zeroed values come back.
struct stat stat_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

void set_times(const std::filesystem::path& path, timespec access, timespec modified) {
    // utimensat expects the access time first, then the modification time.
    const timespec times[2] = {access, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CopyModifiedTime, CopiesModificationTimeToTheNanosecondAndLeavesAccessTime) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    test::write_file(dir / "out.jpg", "output");
    // All four times differ, so a mix-up between files or between access and modification would
    // show. The 123'456'789 nanoseconds would come back as 123'456'000 if the copy kept only
    // microseconds.
    set_times(dir / "in.heic", {1'500'000'000, 111}, {1'600'000'000, 123'456'789});
    set_times(dir / "out.jpg", {1'700'000'000, 222'000'000}, {1'700'000'100, 0});

    copy_modified_time(dir / "in.heic", dir / "out.jpg");

    const struct stat out = stat_of(dir / "out.jpg");
    EXPECT_EQ(out.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(out.st_mtim.tv_nsec, 123'456'789);
    EXPECT_EQ(out.st_atim.tv_sec, 1'700'000'000);
    EXPECT_EQ(out.st_atim.tv_nsec, 222'000'000);
    // The input is only read.
    const struct stat in = stat_of(dir / "in.heic");
    // The size is still the five bytes of "input".
    EXPECT_EQ(in.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(in.st_size, 5);
}

TEST(CopyModifiedTime, MissingInputOrOutputChangesNothing) {
    test::TempDir dir;
    test::write_file(dir / "out.jpg", "output");
    set_times(dir / "out.jpg", {1'700'000'000, 0}, {1'700'000'100, 5});

    copy_modified_time(dir / "gone.heic", dir / "out.jpg");
    // With no input to read a time from, the output keeps the one set above.
    EXPECT_EQ(stat_of(dir / "out.jpg").st_mtim.tv_sec, 1'700'000'100);

    // The output is never created by this step.
    copy_modified_time(dir / "out.jpg", dir / "missing.jpg");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.jpg"));
}

}  // namespace
}  // namespace vantrell::platform
