/*
 * Runs convert_file on files written to a temporary folder and checks both the returned path or
 * failure and what is left on disk. The first two tests pass in a system decoder that throws or
 * reports a missing codec, so they need no real one; the later tests use the default decoder and
 * read the outputs back with decode_with_library. A failure must come back as a value and leave no
 * output, while an unexpected exception passes through convert_file and is caught in run_worker.
 */
#include "convert/convert_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "convert/batch/worker.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "convert/event_channel.hpp"
#include "support/paths.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

SystemDecodeResult system_that_throws(const std::filesystem::path&, std::optional<ImageFormat>) {
    // An exception, unlike the DecodeFailure a decoder returns for a bad file, stands for a fault
    // nobody planned for.
    throw std::runtime_error("codec blew up");
}

SystemDecodeResult system_without_codec(const std::filesystem::path&, std::optional<ImageFormat>) {
    return std::unexpected(DecodeFailure{DecodeFailureKind::CodecMissing, "No imaging component"});
}

// The fault leaves the conversion; the worker's one guard turns it into this file's failure.
TEST(ConvertFile, AnUnexpectedFaultFailsOnlyThatFile) {
    test::TempDir dir;
    const auto path = dir / "photo.heic";
    // Twelve bytes with "ftyp" at offset 4, enough to pass for HEIF; the .heic extension sends the
    // file to the system decoder, here the one that throws.
    test::write_file(path, "....ftypheic");
    EXPECT_THROW((void)convert_file({0, path}, ConvertOptions{}, system_that_throws),
                 std::runtime_error);

    auto [sender, receiver] = make_event_channel();
    // The queue holds one job and run_worker is called on this thread, so its event must already
    // be waiting when try_receive looks.
    run_worker(Worker{std::move(sender), ConvertOptions{},
                      std::make_shared<JobQueue>(std::vector<ConvertJob>{{0, path}}), nullptr,
                      [](const ConvertJob& job, const ConvertOptions& options) {
                          // The worker hands over only the job and the options, so the lambda
                          // supplies the throwing decoder.
                          return convert_file(job, options, system_that_throws);
                      },
                      std::make_shared<WorkGate>()});
    auto event = receiver.try_receive();
    ASSERT_TRUE(std::holds_alternative<ConvertEvent>(event));
    EXPECT_EQ(std::get<ConvertEvent>(event).result.error(), ConvertFailure(Panicked{}));
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"photo.heic"});
}

TEST(ConvertFile, MissingCodecTravelsAsNeedsExtensionAndWritesNothing) {
    test::TempDir dir;
    const auto path = dir / "IMG_1.HEIC";
    test::write_file(path, "....ftypheic");
    const auto outcome = convert_file({7, path}, ConvertOptions{}, system_without_codec);
    ASSERT_FALSE(outcome.has_value());
    // The kind of failure depends on the content: without "ftyp" at offset 4, the same missing
    // codec would give a Message that the file is not valid HEIC.
    EXPECT_EQ(outcome.error(), ConvertFailure(NeedsExtension{CodecFamily::Heif}));
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"IMG_1.HEIC"});
}

}  // namespace
}  // namespace vantrell

namespace vantrell {
namespace {

using decoder_fixtures::encode_jpeg;
using decoder_fixtures::encode_png;
using decoder_fixtures::pattern_image;

std::filesystem::file_time_type an_old_time() {
    // 400 days back cannot be mistaken for the moment an output is written, and the odd fraction
    // of a second shows up a copy made in whole seconds.
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400) +
           std::chrono::nanoseconds(123456789);
}

// Each test gets a fresh object and so a folder of its own; output numbering depends on which
// names are already there.
class ConvertFileEndToEnd : public ::testing::Test {
  protected:
    test::TempDir dir;
};

TEST_F(ConvertFileEndToEnd, EveryFormatLandsBesideItsInputWithTheInputsTime) {
    // Upper case, so that on a case-sensitive file system the PNG output does not meet it.
    const auto input = dir / "IMG_1.PNG";
    test::write_file(input, encode_png(pattern_image(40, 30, PixelLayout::Rgba16)));
    // Set after the write, which would otherwise renew the time.
    std::filesystem::last_write_time(input, an_old_time());
    const auto input_bytes = test::read_file(input);

    struct Case {
        OutputFormat format;
        const char* name;
    };
    // Where case does not tell names apart, the input itself takes IMG_1.png.
    const char* png_name = test::windows_paths() ? "IMG_1 (2).png" : "IMG_1.png";
    for (const Case c : {Case{OutputFormat::Jpg, "IMG_1.jpg"}, Case{OutputFormat::Png, png_name},
                         Case{OutputFormat::Webp, "IMG_1.webp"}}) {
        SCOPED_TRACE(c.name);
        ConvertOptions options;
        options.format = c.format;
        const auto outcome = convert_file({0, input}, options);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, dir / c.name);
        // Compared with the time read back from the input, not with an_old_time(), so rounding by
        // the file system affects both sides alike.
        EXPECT_EQ(std::filesystem::last_write_time(*outcome),
                  std::filesystem::last_write_time(input));
        const auto written = decode_with_library(*outcome);
        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_EQ(written->width, 40u);
        EXPECT_EQ(written->height, 30u);
        // The input has 16-bit channels and alpha: JPEG cannot hold alpha and gives three
        // channels, while PNG and WebP keep it; all come back at 8 bits.
        EXPECT_EQ(written->layout,
                  c.format == OutputFormat::Jpg ? PixelLayout::Rgb8 : PixelLayout::Rgba8);
    }
    EXPECT_EQ(test::read_file(input), input_bytes);
}

TEST_F(ConvertFileEndToEnd, ATakenNameGetsTheNextNumberAndNothingIsOverwritten) {
    const auto input = dir / "photo.jpg";
    test::write_file(input, encode_jpeg(pattern_image(16, 8, PixelLayout::Rgb8)));
    const auto input_bytes = test::read_file(input);
    // The input holds photo.jpg, so numbering starts at 2; the second run finds that taken too and
    // moves on to 3.
    EXPECT_EQ(convert_file({0, input}, ConvertOptions{}).value(), dir / "photo (2).jpg");
    EXPECT_EQ(convert_file({0, input}, ConvertOptions{}).value(), dir / "photo (3).jpg");
    EXPECT_EQ(test::read_file(input), input_bytes);
}

TEST_F(ConvertFileEndToEnd, ShrinkAndOutDirTogether) {
    const auto input = dir / "wide.png";
    test::write_file(input, encode_png(pattern_image(300, 200, PixelLayout::Rgb8)));
    ConvertOptions options;
    options.format = OutputFormat::Png;
    options.resize = true;
    options.max_edge = 100;
    // Neither folder exists yet, so the conversion has to create both levels.
    options.out_dir = dir / "out" / "sub";
    const auto outcome = convert_file({0, input}, options);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, dir / "out" / "sub" / "wide.png");
    const auto written = decode_with_library(*outcome);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->width, 100u);
    // The longer side goes from 300 to 100, and 200 * 100 / 300 = 66.67 is rounded to 67, not cut
    // to 66.
    EXPECT_EQ(written->height, 67u);
}

// Windows reads "aux.x (2).png" as the AUX device and drops the trailing dots and spaces of a
// folder it is asked to make; neither keeps a file from its output.
TEST_F(ConvertFileEndToEnd, NamesTheSystemReadsAsDevicesOrTrimsStillGiveOutputs) {
    const bool windows = test::windows_paths();
    // Only a verbatim path reaches a file of a device's name on Windows.
    std::filesystem::path input = dir / "aux.x.png";
    // += joins the text as it is; / would drop the prefix, because the path on the right is
    // absolute.
    if (windows) input = std::filesystem::path("\\\\?\\") += input.native();
    test::write_file(input, encode_png(pattern_image(8, 8, PixelLayout::Rgb8)));
    // Removed by that path too: the folder's clean-up would open the device.
    struct RemoveInput {
        std::filesystem::path path;
        // Runs when the test body ends, even by a failed ASSERT, and so before the fixture's
        // folder is removed. The error_code overload keeps the destructor from throwing.
        ~RemoveInput() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } remove_input{input};
    ConvertOptions options;
    options.format = OutputFormat::Png;
    options.out_dir = dir / "out";
    const auto device = convert_file({0, input}, options);
    ASSERT_TRUE(device.has_value()) << failure_text(device.error());
    EXPECT_EQ(*device, dir / "out" / (windows ? "image.png" : "aux.x.png"));

    options.out_dir = dir / "outdot. . ";
    const auto trimmed = convert_file({0, input}, options);
    ASSERT_TRUE(trimmed.has_value()) << failure_text(trimmed.error());
    EXPECT_EQ(trimmed->parent_path(), dir / (windows ? "outdot" : "outdot. . "));
    EXPECT_TRUE(decode_with_library(*trimmed).has_value());
}

TEST_F(ConvertFileEndToEnd, BadInputsFailAloneAndLeaveNothingBehind) {
    const auto good_png = encode_png(pattern_image(64, 64, PixelLayout::Rgb8));
    const auto good_jpeg = encode_jpeg(pattern_image(64, 64, PixelLayout::Rgb8));
    std::vector<std::byte> corrupt = good_png;
    // A PNG's signature and IHDR chunk end at byte 33, so starting at 40 leaves the size readable
    // and damages what follows. XOR with a nonzero value changes every byte it touches.
    for (std::size_t i = 40; i < corrupt.size(); i += 7)
        corrupt[i] ^= std::byte{0x5A};
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
    };
    // The empty HEIC and the two-letter JXL lack their family's signature, so even where the codec
    // is missing they fail with a text and not with NeedsExtension.
    const Case cases[] = {
        {"empty.png", {}},
        {"empty.heic", {}},
        {"truncated.png", {good_png.begin(), good_png.begin() + good_png.size() / 2}},
        {"truncated.jpg", {good_jpeg.begin(), good_jpeg.begin() + good_jpeg.size() / 3}},
        {"corrupt.png", corrupt},
        {"huge.png", decoder_fixtures::with_png_size(good_png, 100000, 100000)},
        {"zero.png", decoder_fixtures::with_png_size(good_png, 0, 64)},
        {"text.jxl", {std::byte{'h'}, std::byte{'i'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = dir / c.name;
        test::write_file(input, c.bytes);
        ConvertOptions options;
        options.out_dir = dir / "out";
        const auto outcome = convert_file({0, input}, options);
        ASSERT_FALSE(outcome.has_value());
        // The reader's or the encoder's own account (a 100000-pixel side is past JPEG's), not a
        // fault of ours.
        const std::string* detail = failure_detail(outcome.error());
        ASSERT_NE(detail, nullptr) << testing::PrintToString(outcome.error());
        EXPECT_FALSE(detail->empty());
        // A case may fail before or after the output folder is made, so its absence is accepted
        // too. The cases share it, and a file left by one would also show in those after it.
        if (std::filesystem::exists(dir / "out")) {
            EXPECT_TRUE(test::list_names(dir / "out").empty());
        }
    }
}

TEST_F(ConvertFileEndToEnd, VanishedAndUnreadableInputsFailWithTheSystemsText) {
    const auto gone = convert_file({0, dir / "gone.jpg"}, ConvertOptions{});
    ASSERT_FALSE(gone.has_value());
    // Code 2 means "file not found" on both POSIX systems and Windows, so one text serves.
    // std::get throws if the failure is not a Message, which fails the test as well.
    EXPECT_NE(std::get<Message>(gone.error()).text.find("(os error 2)"), std::string::npos);

    std::filesystem::create_directory(dir / "folder.png");
    const auto folder = convert_file({0, dir / "folder.png"}, ConvertOptions{});
    ASSERT_FALSE(folder.has_value());
    // Opening a folder as a file: EISDIR, or Windows' access denied.
    const std::string code = test::windows_paths() ? "(os error 5)" : "(os error 21)";
    EXPECT_NE(std::get<Message>(folder.error()).text.find(code), std::string::npos);
    EXPECT_EQ(test::list_names(dir.path()), std::vector<std::string>{"folder.png"});
}

}  // namespace
}  // namespace vantrell
