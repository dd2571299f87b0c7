#include "convert/output_path.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/taken_names.hpp"
#include "platform/os_error.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using test::utf8_path;

struct NameCase {
    std::string input;
    std::vector<std::string> taken_files;
    std::vector<std::string> taken_folders;
    OutputFormat format;
    std::string expected;
};

TEST(ChooseOutputPath, NamesBesideTheInput) {
    const NameCase cases[] = {
        {"IMG_1.HEIC", {}, {}, OutputFormat::Jpg, "IMG_1.jpg"},
        // The input itself takes the first name.
        {"photo.jpg", {"photo.jpg"}, {}, OutputFormat::Jpg, "photo (2).jpg"},
        {"photo.jpg", {"photo.jpg", "photo (2).jpg"}, {}, OutputFormat::Jpg, "photo (3).jpg"},
        // The first free number, not one past the highest.
        {"photo.jpg", {"photo.jpg", "photo (3).jpg"}, {}, OutputFormat::Jpg, "photo (2).jpg"},
        {"photo.heic", {}, {"photo.jpg"}, OutputFormat::Jpg, "photo (2).jpg"},
        {"photo.png", {"photo.jpg"}, {}, OutputFormat::Png, "photo.png"},
        {"archive.tar.png", {}, {}, OutputFormat::Jpg, "archive.tar.jpg"},
        {".hidden", {}, {}, OutputFormat::Jpg, ".hidden.jpg"},
        {"photo.", {}, {}, OutputFormat::Webp, "photo.webp"},
        {"no extension", {}, {}, OutputFormat::Png, "no extension.png"},
        {"caf\xC3\xA9.tif", {}, {}, OutputFormat::Webp, "caf\xC3\xA9.webp"},
        {"bad\xFF\xFEname.png", {}, {}, OutputFormat::Jpg, "image.jpg"},
        {"bad\xFF.png", {"image.jpg"}, {}, OutputFormat::Jpg, "image (2).jpg"},
        // Only the stem has to be Unicode.
        {"good.\xFF", {}, {}, OutputFormat::Jpg, "good.jpg"},
        // A name of the partial files' form counts as taken; near ones are names like others.
        {".vantrell-partial-6.png", {}, {}, OutputFormat::Jpg, ".vantrell-partial-6 (2).jpg"},
        {".vantrell-partial-6.png",
         {".vantrell-partial-6 (2).jpg"},
         {},
         OutputFormat::Jpg,
         ".vantrell-partial-6 (3).jpg"},
        {".vantrell-partial-x.png", {}, {}, OutputFormat::Png, ".vantrell-partial-x.png"},
        {".vantrell-partial-6.x.png", {}, {}, OutputFormat::Png, ".vantrell-partial-6.x.png"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.input);
        // Names with bytes that are no UTF-8 exist on POSIX only.
        if (test::windows_paths() && c.input.find('\xFF') != std::string::npos) continue;
        test::TempDir dir;
        for (const auto& name : c.taken_files)
            test::write_file(dir.path() / utf8_path(name), "x");
        for (const auto& name : c.taken_folders)
            fs::create_directory(dir.path() / utf8_path(name));

        ConvertOptions options;
        options.format = c.format;
        const auto chosen = choose_output_path(dir.path() / utf8_path(c.input), options);
        ASSERT_TRUE(chosen.has_value()) << chosen.error();
        EXPECT_EQ(chosen->path(), dir.path() / utf8_path(c.expected));
        // Choosing claims nothing.
        EXPECT_EQ(test::list_names(dir.path()).size(),
                  c.taken_files.size() + c.taken_folders.size());
    }
}

TEST(ChooseOutputPath, PathWithoutFinalNameGivesImage) {
    test::TempDir dir;
    const auto chosen = choose_output_path(dir.path() / "sub" / "..", ConvertOptions{});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->stem, "image");
    EXPECT_EQ(chosen->path().filename(), "image.jpg");
}

TEST(ChooseOutputPath, InputWithoutFolderStaysRelative) {
    const auto chosen = choose_output_path("vantrell-relative-input.heic", ConvertOptions{});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path(), fs::path("vantrell-relative-input.jpg"));
}

TEST(OutputName, NumbersWithoutLeadingZeros) {
    OutputName name{"dir", "photo", "png", 1};
    EXPECT_EQ(name.path(), fs::path("dir") / "photo.png");
    EXPECT_EQ(name.next().path(), fs::path("dir") / "photo (2).png");
    name.number = 10;
    EXPECT_EQ(name.path(), fs::path("dir") / "photo (10).png");
    EXPECT_EQ(name.next().number, 11u);
}

TEST(ChooseOutputPath, CreatesOutDirWithItsParents) {
    test::TempDir dir;
    ConvertOptions options;
    options.out_dir = dir.path() / "out" / "sub";
    const auto first = choose_output_path(dir.path() / "a" / "x.heic", options);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(fs::is_directory(dir.path() / "out" / "sub"));
    EXPECT_EQ(first->path(), dir.path() / "out" / "sub" / "x.jpg");

    // An existing folder is fine, and names are taken within it.
    test::write_file(first->path(), "x");
    const auto second = choose_output_path(dir.path() / "b" / "x.heic", options);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->path(), dir.path() / "out" / "sub" / "x (2).jpg");
}

// Within a batch the search for a free name starts where the batch last found one: many
// photos of one name cost one look each, and a name freed meanwhile is left to later batches.
TEST(ChooseOutputPath, ABatchGoesOnFromTheNamesItFoundTaken) {
    test::TempDir dir;
    for (const char* name : {"photo.png", "photo (2).png", "photo (3).png", "other.png"})
        test::write_file(dir / name, "x");
    ConvertOptions batch;
    batch.format = OutputFormat::Png;
    batch.taken_names = std::make_shared<TakenNames>();
    const auto choose = [&dir](const char* input, const ConvertOptions& options) {
        const auto chosen = choose_output_path(dir / input, options);
        EXPECT_TRUE(chosen.has_value());
        return chosen ? chosen->path().filename().string() : std::string();
    };
    EXPECT_EQ(choose("photo.heic", batch), "photo (4).png");
    test::write_file(dir / "photo (4).png", "x");
    fs::remove(dir / "photo (2).png");
    EXPECT_EQ(choose("photo.heic", batch), "photo (5).png");
    // Each series on its own: another stem, another format, another folder.
    EXPECT_EQ(choose("other.heic", batch), "other (2).png");
    batch.format = OutputFormat::Jpg;
    EXPECT_EQ(choose("photo.heic", batch), "photo.jpg");
    ConvertOptions next_batch;
    next_batch.format = OutputFormat::Png;
    EXPECT_EQ(choose("photo.heic", next_batch), "photo (2).png");
}

// Where every name of a series reads as taken, the file fails after a bounded search.
TEST(ChooseOutputPath, TheSearchForAFreeNameEnds) {
    // The rule is the same on both systems; Wine takes most of a minute to make the files.
    if (test::windows_paths()) GTEST_SKIP() << "10000 files are slow to make under Wine";
    test::TempDir dir;
    test::write_file(dir / "photo.png", "x");
    for (std::uint64_t n = 2; n <= max_name_candidates; ++n)
        test::write_file(dir / ("photo (" + std::to_string(n) + ").png"), "x");
    ConvertOptions options;
    options.format = OutputFormat::Png;
    const auto chosen = choose_output_path(dir / "photo.heic", options);
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error(),
              OutputFailure(OutputFailureKind::NoFreeName, std::string(no_free_name_text)));
}

TEST(ChooseOutputPath, OutDirThatCannotBeCreatedGivesTheSystemText) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    ConvertOptions options;
    options.out_dir = dir.path() / "file" / "sub";
    const auto chosen = choose_output_path(dir.path() / "x.heic", options);
    ASSERT_FALSE(chosen.has_value());
    // Windows reports the file in the way as the name being taken.
    constexpr int windows_already_exists = 183;
    EXPECT_EQ(chosen.error(),
              OutputFailure(OutputFailureKind::FolderNotMade,
                            platform::os_error_text(test::windows_paths() ? windows_already_exists
                                                                          : ENOTDIR)));
}

}  // namespace
}  // namespace vantrell
