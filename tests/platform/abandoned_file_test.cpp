// Partial outputs: held while written, so that only what a stopped process left is removed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

OutputFile create(const fs::path& path, NewFile kind) {
    auto file = OutputFile::create_new(path, kind);
    EXPECT_TRUE(file) << file.error().text;
    return std::move(*file);
}

TEST(RemoveIfAbandoned, OnlyAFileNobodyHoldsWrittenBeforeTheGivenTime) {
    test::TempDir dir;
    const auto later = system_clock::now() + hours(1);
    const auto earlier = system_clock::now() - hours(1);

    // Held while its writer has it open, however old the moment given.
    const auto held = dir / "held.png";
    auto writing = create(held, NewFile::InProgress);
    ASSERT_TRUE(writing.write_all(std::as_bytes(std::span("data", 4))));
    EXPECT_FALSE(remove_if_abandoned(held, later, {}));
    EXPECT_TRUE(fs::exists(held));
    // Revealed, still held.
    ASSERT_TRUE(writing.reveal());
    EXPECT_FALSE(remove_if_abandoned(held, later, {}));
    ASSERT_TRUE(writing.close());
    // Written after the moment given: may be another run's that is just between two steps.
    EXPECT_FALSE(remove_if_abandoned(held, earlier, {}));
    EXPECT_TRUE(remove_if_abandoned(held, later, {}));
    EXPECT_FALSE(fs::exists(held));

    // A file that was never held (an older version's) goes the same way once closed.
    const auto plain = dir / "plain.png";
    test::write_file(plain, "x");
    EXPECT_TRUE(remove_if_abandoned(plain, later, {}));

    // Never a folder, nor a missing file.
    fs::create_directory(dir / "folder.png");
    EXPECT_FALSE(remove_if_abandoned(dir / "folder.png", later, {}));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_FALSE(remove_if_abandoned(dir / "missing.png", later, {}));
}

// The hold lasts exactly as long as the file is open: it shows which moves close what.
TEST(RemoveIfAbandoned, AMovedFileStaysHeldAndOneMovedOverIsClosed) {
    test::TempDir dir;
    const auto later = system_clock::now() + hours(1);
    auto first = create(dir / "first.png", NewFile::InProgress);
    auto second = create(dir / "second.png", NewFile::InProgress);

    first = std::move(second);
    EXPECT_TRUE(remove_if_abandoned(dir / "first.png", later, {}));
    EXPECT_FALSE(remove_if_abandoned(dir / "second.png", later, {}));
    {
        OutputFile moved(std::move(first));
        // Moving over itself keeps it open.
        auto& same = moved;
        moved = std::move(same);
        EXPECT_FALSE(remove_if_abandoned(dir / "second.png", later, {}));
        ASSERT_TRUE(moved.write_all(std::as_bytes(std::span("data", 4))));
    }
    EXPECT_EQ(test::read_file(dir / "second.png").size(), 4u);
    EXPECT_TRUE(remove_if_abandoned(dir / "second.png", later, {}));
}

TEST(RemoveIfAbandoned, NeverWhatALinkLeadsTo) {
    test::TempDir dir;
    test::write_file(dir / "photo.jpg", "keep");
    std::error_code no_links;
    fs::create_symlink(dir / "photo.jpg", dir / "link.png", no_links);
    if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
    EXPECT_FALSE(remove_if_abandoned(dir / "link.png", system_clock::now() + hours(1), {}));
    EXPECT_EQ(test::read_file(dir / "photo.jpg").size(), 4u);
}

// A file to be spared stays whatever its age and name; by its identity, so also when it is
// known by another name (a second link to it).
TEST(RemoveIfAbandoned, NeverASparedFile) {
    test::TempDir dir;
    const auto later = system_clock::now() + hours(1);
    test::write_file(dir / "photo.png", "keep");
    test::write_file(dir / "other.png", "other");
    const auto spared = file_info(dir / "photo.png");
    ASSERT_TRUE(spared);
    const FileIdentity identities[] = {spared->identity};
    EXPECT_FALSE(remove_if_abandoned(dir / "photo.png", later, identities));
    EXPECT_EQ(test::read_file(dir / "photo.png").size(), 4u);

    std::error_code no_links;
    fs::create_hard_link(dir / "photo.png", dir / "second.png", no_links);
    if (!no_links) {
        EXPECT_FALSE(remove_if_abandoned(dir / "second.png", later, identities));
        EXPECT_TRUE(fs::exists(dir / "second.png"));
    }
    // Others go as before.
    EXPECT_TRUE(remove_if_abandoned(dir / "other.png", later, identities));
}

}  // namespace
}  // namespace vantrell::platform
