#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

namespace fs = std::filesystem;

struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

void set_times(const fs::path& path, timespec access, timespec modified) {
    const timespec times[2] = {access, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// An output as the writer has it: created, written and still open.
OutputFile written_output(const fs::path& path, std::string_view text) {
    auto file = OutputFile::create_new(path, NewFile::InProgress);
    EXPECT_TRUE(file) << file.error().text;
    EXPECT_TRUE(file->write_all(std::as_bytes(std::span(text.data(), text.size()))));
    return std::move(*file);
}

TEST(CopyModifiedTime, CopiesModificationTimeToTheNanosecondAndLeavesAccessTime) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", {1'500'000'000, 111}, {1'600'000'000, 123'456'789});
    auto out = written_output(dir / "out.jpg", "output");
    set_times(dir / "out.jpg", {1'700'000'000, 222'000'000}, {1'700'000'100, 0});

    out.copy_modified_time(dir / "in.heic");
    ASSERT_TRUE(out.close());

    const struct stat written = stat_of(dir / "out.jpg");
    EXPECT_EQ(written.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(written.st_mtim.tv_nsec, 123'456'789);
    EXPECT_EQ(written.st_atim.tv_sec, 1'700'000'000);
    EXPECT_EQ(written.st_atim.tv_nsec, 222'000'000);
    // The input is only read.
    const struct stat in = stat_of(dir / "in.heic");
    EXPECT_EQ(in.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(in.st_size, 5);
}

TEST(CopyModifiedTime, MissingInputChangesNothing) {
    test::TempDir dir;
    auto out = written_output(dir / "out.jpg", "output");
    set_times(dir / "out.jpg", {1'700'000'000, 0}, {1'700'000'100, 5});
    out.copy_modified_time(dir / "gone.heic");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(stat_of(dir / "out.jpg").st_mtim.tv_sec, 1'700'000'100);
}

// Someone who may write into the output's folder puts a link or a pipe at the output's name
// the moment it appears: the time still goes to the file written, through its handle, and what
// now stands at the name is neither opened (a pipe would hold the writer forever) nor changed
// (a link would hand the time to any file of the user's).
TEST(CopyModifiedTime, GoesToTheFileWrittenWhateverIsPutAtItsName) {
    test::TempDir dir;
    test::write_file(dir / "in.heic", "input");
    set_times(dir / "in.heic", {1'500'000'000, 0}, {1'600'000'000, 42});
    test::write_file(dir / "victim.txt", "the user's");
    set_times(dir / "victim.txt", {1'650'000'000, 0}, {1'650'000'000, 7});

    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        const auto name = dir / "out.jpg";
        auto out = written_output(name, "output");
        // The written file moves aside and the name is swapped under the writer.
        fs::rename(name, dir / "moved.jpg");
        if (pipe) {
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        } else {
            fs::create_symlink(dir / "victim.txt", name);
        }

        out.copy_modified_time(dir / "in.heic");
        ASSERT_TRUE(out.close());

        const struct stat moved = stat_of(dir / "moved.jpg");
        EXPECT_EQ(moved.st_mtim.tv_sec, 1'600'000'000);
        EXPECT_EQ(moved.st_mtim.tv_nsec, 42);
        const struct stat victim = stat_of(dir / "victim.txt");
        EXPECT_EQ(victim.st_mtim.tv_sec, 1'650'000'000);
        EXPECT_EQ(victim.st_mtim.tv_nsec, 7);
        fs::remove(name);
        fs::remove(dir / "moved.jpg");
    }
}

}  // namespace
}  // namespace vantrell::platform
