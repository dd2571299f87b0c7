#include "batch_list/add_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/text.hpp"
#include "support/file_rights.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Makes the file and any folders above it.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_file(path, "");
}

void add(BatchState& state, std::vector<fs::path> paths) {
    add_paths(state, paths);
}

// The listed paths relative to `base`, in list order, with `/` between components.
std::vector<std::string> listed(const BatchState& state, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& item : state.items) {
        EXPECT_EQ(item.status, ItemStatus{Waiting{}}) << item.path;
        std::string relative =
            platform::path_to_utf8_lossy(item.path.path().lexically_relative(base));
        std::ranges::replace(relative, '\\', '/');
        out.push_back(relative);
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(AddPaths, WalksFoldersSortedByCodePointDescendingInPlace) {
    TempDir dir;
    for (const char* name : {"b.JPG", "A.png", "sub/x.gif", "a.heic"})
        touch(dir / name);
    BatchState state;
    add(state, {dir.path()});
    EXPECT_EQ(listed(state, dir.path()), (Names{"A.png", "a.heic", "b.JPG", "sub/x.gif"}));

    // No numeric or locale ordering; files and folders interleave by name, and a folder is
    // finished before the next entry is looked at.
    TempDir other;
    for (const char* name :
         {"IMG_9.jpg", "IMG_10.jpg", "a_1.jpg", "a.jpg", "a-1.jpg", "a b.jpg", "\xC3\xA9.jpg",
          "z.jpg", "m/n/deep.png", "m/y.png", "l.png", "n.png"}) {
        touch(other.path() / test::utf8_path(name));
    }
    BatchState sorted;
    add(sorted, {other.path()});
    EXPECT_EQ(listed(sorted, other.path()),
              (Names{"IMG_10.jpg", "IMG_9.jpg", "a b.jpg", "a-1.jpg", "a.jpg", "a_1.jpg", "l.png",
                     "m/n/deep.png", "m/y.png", "n.png", "z.jpg", "\xC3\xA9.jpg"}));
}

TEST(AddPaths, NamesSortByCodePointInEitherEncoding) {
    // Bytes above 0x7F must not sort as negative chars.
    EXPECT_TRUE(before_by_code_point<char>("z", "\xC3\xA9"));
    EXPECT_TRUE(before_by_code_point<char>("\xEF\xBC\xA1", "\xF0\x9F\x98\x80"));
    // U+FF21 comes before U+1F600 although its UTF-16 unit is above the surrogates.
    EXPECT_TRUE(before_by_code_point<char16_t>(u"\uFF21", u"\U0001F600"));
    EXPECT_FALSE(before_by_code_point<char16_t>(u"\U0001F600", u"\uFF21"));
    EXPECT_TRUE(before_by_code_point<char16_t>(u"Z", u"a"));
    const char16_t lone_surrogate[] = {u'a', char16_t{0xD800}, 0};
    EXPECT_TRUE(before_by_code_point<char16_t>(lone_surrogate, u"a\uFFFF"));
    EXPECT_TRUE(before_by_code_point<char16_t>(lone_surrogate, u"a\U0001F600"));
    EXPECT_FALSE(before_by_code_point<char16_t>(u"a", u"a"));
}

TEST(AddPaths, KeepsOnlyAcceptedExtensionsFoldingAsciiCase) {
    TempDir dir;
    const Names accepted = {"1.JPG", "2.JPEG", "3.Png",  "4.WEBP", "5.BMP",  "6.TIF", "7.TIFF",
                            "8.GIF", "9.HEIC", "a.HEIF", "b.HIF",  "c.AVIF", "d.JXL", "e.Jfif"};
    const Names refused = {"f.jpe", "g", ".jpg", "h.", "i.jpg.txt", "j.heic~", "k.\xC3\xA9jpg"};
    for (const auto& name : accepted)
        touch(dir / name);
    for (const auto& name : refused)
        touch(dir / name);
    touch(dir / "folder.jpg" / "inner.txt");  // a folder is walked, whatever its name
    BatchState state;
    add(state, {dir.path()});
    EXPECT_EQ(listed(state, dir.path()), accepted);
}

TEST(AddPaths, OpensFoldersDownToLevelEight) {
    TempDir dir;
    fs::path folder = dir.path();
    for (int level = 1; level <= 9; ++level) {
        folder /= std::string("d").append(std::to_string(level));
        touch(folder / std::string("at").append(std::to_string(level + 1)).append(".jpg"));
    }
    BatchState state;
    add(state, {dir.path()});
    // The file ten levels below sits in a folder at level 9, which is not opened.
    ASSERT_EQ(state.items.size(), 8u);
    EXPECT_EQ(state.items.back().path.filename(), "at9.jpg");

    // The limit counts from each given path, not from the file system's root.
    BatchState deeper;
    add(deeper, {dir / "d1"});
    ASSERT_EQ(deeper.items.size(), 9u);
    EXPECT_EQ(deeper.items.back().path.filename(), "at10.jpg");
}

TEST(AddPaths, FollowsLinksButNeverBackIntoAFolderItIsInside) {
    TempDir dir;
    touch(dir / "elsewhere" / "x.jpg");
    touch(dir / "root" / "a.jpg");
    std::error_code no_links;
    fs::create_directory_symlink(dir / "elsewhere", dir / "root" / "linked", no_links);
    if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
    fs::create_directory_symlink(dir / "root", dir / "root" / "loop");
    fs::create_symlink(dir / "elsewhere" / "x.jpg", dir / "root" / "b.jpg");
    BatchState state;
    add(state, {dir / "root"});

    // The link to a folder elsewhere is walked, the link back to root is not, and the photo
    // that b.jpg leads to is listed once, as b.jpg, the first path to it.
    EXPECT_EQ(listed(state, dir / "root"), (Names{"a.jpg", "b.jpg"}));

    // A folder that links to itself three times (`ln -s . a` and so on) lists its photo once.
    touch(dir / "self" / "photo.jpg");
    for (const char* name : {"a", "b", "c"})
        fs::create_directory_symlink(".", dir / "self" / name);
    BatchState self;
    add(self, {dir / "self"});
    EXPECT_EQ(listed(self, dir / "self"), (Names{"photo.jpg"}));
}

TEST(AddPaths, EachFolderAndPhotoIsReachedOnceHoweverManyLinksLeadThere) {
    // Two links to one folder beside each other, and a link to a photo listed already.
    TempDir dir;
    touch(dir / "shared" / "x.jpg");
    fs::create_directories(dir / "root");
    std::error_code no_links;
    fs::create_directory_symlink(dir / "shared", dir / "root" / "one", no_links);
    if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
    fs::create_directory_symlink(dir / "shared", dir / "root" / "two");
    fs::create_symlink(dir / "shared" / "x.jpg", dir / "root" / "z.jpg");
    BatchState state;
    add(state, {dir / "root"});
    EXPECT_EQ(listed(state, dir / "root"), (Names{"one/x.jpg"}));

    // Levels of folders each holding four links to the next: walked once, the photos at the
    // bottom would be reached 4^5 times over.
    constexpr int levels = 6;
    for (int level = 0; level < levels; ++level) {
        const fs::path folder = dir / "fan" / test::numbered("d", level, "");
        touch(folder / test::numbered("p", level, ".jpg"));
        if (level + 1 == levels) continue;
        for (const char* link : {"a", "b", "c", "d"})
            fs::create_directory_symlink(dir / "fan" / test::numbered("d", level + 1, ""),
                                         folder / link);
    }
    BatchState fan;
    add(fan, {dir / "fan" / "d0"});
    EXPECT_EQ(listed(fan, dir / "fan" / "d0"),
              (Names{"a/a/a/a/a/p5.jpg", "a/a/a/a/p4.jpg", "a/a/a/p3.jpg", "a/a/p2.jpg", "a/p1.jpg",
                     "p0.jpg"}));
    // Each call starts afresh: a later call still finds what links lead to (and skips only
    // what the list holds already).
    add(fan, {dir / "fan" / "d1" / "b"});
    EXPECT_EQ(fan.items.size(), 6u + 4u);
}

// Hard links are one photo under several names: listed once, under the first name met, whether
// that name was given directly or found in a folder.
TEST(AddPaths, AHardLinkedPhotoIsListedUnderItsFirstName) {
    TempDir dir;
    touch(dir / "photos" / "a.jpg");
    std::error_code no_links;
    fs::create_hard_link(dir / "photos" / "a.jpg", dir / "photos" / "b.jpg", no_links);
    if (no_links) GTEST_SKIP() << "this system makes no hard links here: " << no_links.message();
    fs::create_directories(dir / "other");
    fs::create_hard_link(dir / "photos" / "a.jpg", dir / "other" / "c.jpg");
    BatchState named_first;
    add(named_first, {dir / "other" / "c.jpg", dir / "photos"});
    EXPECT_EQ(listed(named_first, dir.path()), (Names{"other/c.jpg"}));
    BatchState found_first;
    add(found_first, {dir / "photos", dir / "other", dir / "other" / "c.jpg"});
    EXPECT_EQ(listed(found_first, dir.path()), (Names{"photos/a.jpg"}));
}

// The files of a folder are spelled as the folder was given, as its path and their name joined.
TEST(AddPaths, FilesInAFolderKeepTheFoldersSpelling) {
    TempDir dir;
    touch(dir / "in" / "a.jpg");
    fs::path trailing = dir / "in";
    trailing += fs::path::preferred_separator;
    for (const fs::path& folder : {dir / "in", trailing, dir / "in" / "."}) {
        BatchState state;
        add(state, {folder});
        ASSERT_EQ(state.items.size(), 1u) << folder;
        EXPECT_EQ(state.items[0].path.native(), (folder / "a.jpg").native()) << folder;
    }
}

TEST(AddPaths, PartialOutputsOfStoppedRunsAreNoPhotos) {
    TempDir dir;
    for (const char* name : {"a.png", ".vantrell-partial-12.png", ".vantrell-partial-7.jpg",
                             ".vantrell-partial-.png", ".vantrell-partial-3x.webp"})
        touch(dir / "photos" / name);
    BatchState state;
    add(state, {dir / "photos"});
    EXPECT_EQ(listed(state, dir / "photos"),
              (Names{".vantrell-partial-.png", ".vantrell-partial-3x.webp", "a.png"}));
}

TEST(AddPaths, SkipsDuplicatesOfTheListAndOfTheCall) {
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(dir / name);
    BatchState state;
    add(state, {dir / "b.jpg", dir.path(), dir / "a.jpg"});
    EXPECT_EQ(listed(state, dir.path()), (Names{"b.jpg", "a.jpg", "c.jpg"}));

    add(state, {dir.path()});
    EXPECT_EQ(state.items.size(), 3u);

    // Whatever its status, a listed path is a duplicate; other spellings of it too.
    state.items.set_status(0, Done{dir / "out.jpg"});
    state.items.set_status(1, Failed{Message{"bad"}});
    touch(dir / "d.jpg");
    add(state, {dir / "a.jpg", fs::path(dir.path().string() + "//./b.jpg"), dir.path()});
    ASSERT_EQ(state.items.size(), 4u);
    EXPECT_EQ(state.items[3].path, dir / "d.jpg");
}

TEST(AddPaths, KeepsPathsAsGivenAndAddsMissingFiles) {
    TempDir dir;
    touch(dir / "a.jpg");
    const fs::path spelled = dir.path().string() + "//./a.jpg";
    BatchState state;
    add(state, {spelled, dir / "missing.HEIC", dir / "missing.txt", dir / "no-folder/",
                "relative/missing.png"});
    ASSERT_EQ(state.items.size(), 3u);
    EXPECT_EQ(state.items[0].path.native(), spelled.native());
    EXPECT_EQ(state.items[1].path, dir / "missing.HEIC");
    EXPECT_EQ(state.items[2].path.native(), fs::path("relative/missing.png").native());
    EXPECT_EQ(state.items[2].status, ItemStatus{Waiting{}});
}

TEST(AddPaths, AddsNothingFromEmptyFolders) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    touch(dir / "others" / "notes.txt");
    BatchState state;
    add(state, {dir / "empty", dir / "others"});
    EXPECT_TRUE(state.items.empty());
}

// Inside a folder, an entry that cannot be read is passed over and its neighbours still come;
// only a path given directly reports that it cannot be read.
TEST(AddPaths, AnUnreadableEntryIsPassedOverAndAGivenOneReportsWhy) {
    TempDir dir;
    if (!test::permissions_shut_folders(dir.path()))
        GTEST_SKIP() << "folders without permissions stay open to this process";
    touch(dir / "photos" / "a.jpg");
    touch(dir / "photos" / "m-shut" / "b.jpg");
    touch(dir / "photos" / "z.jpg");
    fs::permissions(dir / "photos" / "m-shut", fs::perms::none);
    BatchState state;
    add(state, {dir / "photos"});
    EXPECT_EQ(listed(state, dir / "photos"), (Names{"a.jpg", "z.jpg"}));

    InputsSeen seen;
    std::vector<fs::path> found;
    const auto shut = collect_inputs(dir / "photos" / "m-shut", seen, found);
    ASSERT_FALSE(shut.has_value());
    EXPECT_EQ(shut.error().text, platform::os_error_text(test::windows_paths() ? 5 : EACCES));
    const auto missing = collect_inputs(dir / "missing", seen, found);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, platform::os_error_text(test::windows_paths() ? 2 : ENOENT));
    EXPECT_TRUE(collect_inputs(dir / "missing.jpg", seen, found).has_value());
    EXPECT_EQ(found, std::vector<fs::path>{dir / "missing.jpg"});
}

TEST(AddPaths, RefusedWhileABatchRuns) {
    TempDir dir;
    touch(dir / "a.jpg");
    BatchState state;
    state.items.push_back(BatchItem{dir / "b.jpg", Converting{}});
    state.pending = 1;
    add(state, {dir / "a.jpg"});
    EXPECT_EQ(state.items.size(), 1u);
}

}  // namespace
}  // namespace vantrell
