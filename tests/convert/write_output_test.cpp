/*
 * Runs write_output against real temporary folders and checks both what it returns and what ends
 * up on disk. A typical case builds a picture and an OutputName, calls the writer, then compares
 * the returned path, or the failure's kind and text, with what it expects. Folder listings show
 * that a failed write leaves nothing behind, and reading files back shows that those already there
 * keep their bytes. The final name is settled at write time: a taken or overlong one leads to
 * another name, not to an error or an overwrite. The last case repeats this from several threads
 * at once.
 */
#include "convert/write_output.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/write_output_support.hpp"
#include "platform/os_error.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;

TEST(WriteOutput, WritesTheClaimedName) {
    const DecodedImage image = noise_picture(5, 4);
    for (OutputFormat format : all_formats) {
        // A fresh folder for each format keeps the plain name free, so the exact path can be
        // expected.
        test::TempDir dir;
        const auto written =
            write_output(image, name_in(dir.path(), "photo", format), format, 90, {});
        // ASSERT rather than EXPECT, because the lines below dereference the result, which is
        // undefined when it holds an error.
        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_EQ(*written, dir.path() / ("photo." + std::string(extension(format))));
        EXPECT_GT(fs::file_size(*written), 0u);
    }
}

// A name at the file system's limit of 255: a longer extension or a number does not fit, so the
// stem gives up whole characters (never half of one) until the name does.
TEST(WriteOutput, ANameThatWouldNotFitLosesCharactersFromTheEndOfItsStem) {
    // Wine passes the Linux file system's limit of 255 bytes on as a missing file.
    if (test::windows_paths()) GTEST_SKIP() << "the limit is the host's under Wine";
    test::TempDir dir;
    const std::string e_acute = "\xC3\xA9";
    std::string stem = "a";
    for (int i = 0; i < 125; ++i)
        stem += e_acute;  // 251 bytes: "stem.png" would fit
    // 251 bytes and the five of ".webp" make 256, one too many. The last character is two bytes
    // long, so both go: 249 + 5 = 254.
    const std::string kept = stem.substr(0, stem.size() - 2);
    const auto written =
        write_output(noise_picture(4, 4), name_in(dir.path(), stem, OutputFormat::Webp),
                     OutputFormat::Webp, 90, {});
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, dir.path() / test::utf8_path(kept + ".webp"));

    // The shortened name is taken already: the series goes on from there.
    const auto second =
        write_output(noise_picture(4, 4), name_in(dir.path(), stem, OutputFormat::Webp),
                     OutputFormat::Webp, 90, {});
    ASSERT_TRUE(second.has_value()) << second.error();
    // " (2)" takes four more bytes: two more characters (of two bytes each) go.
    const std::string shorter = kept.substr(0, kept.size() - 4);
    // 249 + 4 + 5 would be 258; without the last four bytes of the stem it is 245 + 4 + 5 = 254.
    EXPECT_EQ(*second, dir.path() / test::utf8_path(shorter + " (2).webp"));

    // Shortened, the name would be one of the partial files' form: it is passed over like a
    // taken one, for a later batch would sweep it away.
    const std::string digits = ".vantrell-partial-" + std::string(237, '1');
    // The prefix is 18 bytes, so the stem has 255. Cut to 250 it would fit with ".webp" but still
    // look like a partial file; with " (2)" the stem keeps 246, and 246 + 4 + 5 = 255 fills the
    // limit exactly.
    const auto partial_like =
        write_output(noise_picture(4, 4), name_in(dir.path(), digits, OutputFormat::Webp),
                     OutputFormat::Webp, 90, {});
    ASSERT_TRUE(partial_like.has_value()) << partial_like.error();
    EXPECT_EQ(*partial_like, dir.path() / (digits.substr(0, 246) + " (2).webp"));
}

TEST(WriteOutput, TakesTheNextNumberWhenTheNameWasTakenMeanwhile) {
    test::TempDir dir;
    // Someone else created these after the name was chosen.
    test::write_file(dir / "photo.png", "first");
    // A folder takes a name just as a file does, so number 2 is passed over as well and the
    // picture lands on 3.
    fs::create_directory(dir / "photo (2).png");
    const auto written =
        write_output(noise_picture(3, 3), name_in(dir.path(), "photo", OutputFormat::Png),
                     OutputFormat::Png, 90, {});
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, dir / "photo (3).png");

    // The file that held the name first must keep its content.
    const auto kept = test::read_file(dir / "photo.png");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.data()), kept.size()), "first");
}

TEST(WriteOutput, CreationFailureGivesTheSystemTextAndLeavesNothing) {
    test::TempDir dir;
    // The parent folder does not exist, so creating the file fails whatever the name is.
    const auto written =
        write_output(noise_picture(3, 3), name_in(dir / "missing", "photo", OutputFormat::Jpg),
                     OutputFormat::Jpg, 90, {});
    ASSERT_FALSE(written.has_value());
    constexpr int windows_path_not_found = 3;
    EXPECT_EQ(written.error(),
              OutputFailure(OutputFailureKind::WriteFailed,
                            platform::os_error_text(test::windows_paths() ? windows_path_not_found
                                                                          : ENOENT)));
    // Empty also means that the missing folder was not created along the way.
    EXPECT_TRUE(test::list_names(dir.path()).empty());
}

TEST(WriteOutput, EncoderRefusalLeavesNoFile) {
    // 20000 pixels are more than WebP's 16383 a side but within what PNG takes, so one picture
    // serves for both a refusal and a success.
    auto wide = make_image(20000, 10, PixelLayout::Rgb8);
    ASSERT_TRUE(wide.has_value());
    test::TempDir dir;

    const auto webp = write_output(*wide, name_in(dir.path(), "wide", OutputFormat::Webp),
                                   OutputFormat::Webp, 90, {});
    ASSERT_FALSE(webp.has_value());
    EXPECT_EQ(webp.error().kind, OutputFailureKind::EncoderRefused);
    EXPECT_NE(webp.error().text.find("16383"), std::string::npos) << webp.error();
    EXPECT_TRUE(test::list_names(dir.path()).empty());

    // The refused WebP has not spoiled the folder or the stem for a later write.
    const auto png = write_output(*wide, name_in(dir.path(), "wide", OutputFormat::Png),
                                  OutputFormat::Png, 90, {});
    ASSERT_TRUE(png.has_value()) << png.error();

    // JPEG stores each side in 16 bits, so 70000 cannot be expressed.
    auto too_wide_for_jpeg = make_image(70000, 1, PixelLayout::Rgb8);
    ASSERT_TRUE(too_wide_for_jpeg.has_value());
    const auto jpg =
        write_output(*too_wide_for_jpeg, name_in(dir.path(), "wide", OutputFormat::Jpg),
                     OutputFormat::Jpg, 90, {});
    ASSERT_FALSE(jpg.has_value());
    EXPECT_EQ(jpg.error().kind, OutputFailureKind::EncoderRefused);
    EXPECT_FALSE(jpg.error().text.empty());
    // Only the PNG from the middle step remains; the JPEG refusal added nothing.
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"wide.png"});
}

TEST(WriteOutput, ConcurrentWritersOfOneStemGetDistinctFiles) {
    test::TempDir dir;
    test::write_file(dir / "photo.jpg", "original");
    const DecodedImage image = noise_picture(8, 8);
    // Being constexpr, these products can initialise std::size_t in braces below without a
    // narrowing error.
    constexpr int threads = 8;
    constexpr int files_each = 5;

    std::mutex lock;
    std::vector<fs::path> written;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < files_each; ++i) {
                const ConvertOptions options;
                // No lock spans choosing and writing, so another worker may take the chosen name
                // in between, and write_output has to settle on a free one itself. The photo.heic
                // named here is never created, which the file count below relies on.
                auto name = choose_output_path(dir / "photo.heic", options);
                auto result = name ? write_output(image, std::move(*name), options.format,
                                                  options.quality, {})
                                   : std::unexpected(name.error());
                // Taken only after the write, so that the writes themselves overlap; it guards
                // just the two result lists.
                const std::lock_guard guard(lock);
                if (result) {
                    written.push_back(*result);
                } else {
                    failures.push_back(result.error().text);
                }
            }
        });
    }
    // The lists are read without the lock from here on, which is sound only once every worker has
    // ended.
    for (auto& worker : workers)
        worker.join();

    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
    const std::set<fs::path> distinct(written.begin(), written.end());
    EXPECT_EQ(distinct.size(), std::size_t{threads * files_each});
    EXPECT_EQ(distinct.count(dir / "photo.jpg"), 0u);
    // 8 × 5 = 40 new files and the original make 41; a leftover partial file would raise the
    // count.
    EXPECT_EQ(test::list_names(dir.path()).size(), std::size_t{threads * files_each + 1});
    for (const auto& path : written) {
        const auto bytes = test::read_file(path);
        ASSERT_GE(bytes.size(), 2u);
        // FF D8 opens every JPEG stream, so each file has its beginning, not just a reserved name.
        EXPECT_EQ(bytes[0], std::byte{0xFF}) << path;
        EXPECT_EQ(bytes[1], std::byte{0xD8}) << path;
    }
    const auto original = test::read_file(dir / "photo.jpg");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(original.data()), original.size()),
              "original");
}

}  // namespace
}  // namespace vantrell
