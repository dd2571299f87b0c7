#include "convert/decode_input.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include <optional>
#include <string>
#include <vector>

#include "codecs/decoder_fixtures.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

// Stand-ins for the system decoder: they record the calls and answer as scripted.
struct SystemCall {
    std::filesystem::path path;
    // The format whose library decoder already failed on the data, so that the system decoder does
    // not repeat it; empty when the library refused the file for its budget alone.
    std::optional<ImageFormat> failed_in_library;
};
std::vector<SystemCall> system_calls;

SystemDecodeResult system_without_codec(const std::filesystem::path& path,
                                        std::optional<ImageFormat> failed_in_library) {
    system_calls.push_back({path, failed_in_library});
    return std::unexpected(DecodeFailure{DecodeFailureKind::CodecMissing, "No imaging component"});
}

// Answers with a kind other than CodecMissing, so the leading bytes have no say and the text
// should come through unchanged.
SystemDecodeResult system_with_broken_file(const std::filesystem::path& path,
                                           std::optional<ImageFormat> failed_in_library) {
    system_calls.push_back({path, failed_in_library});
    return std::unexpected(DecodeFailure{DecodeFailureKind::Corrupt, "The file is damaged"});
}

// The 3 x 2 size has nothing to do with the file's bytes, so a test that finds it knows the
// picture came from here and not from the library.
SystemDecodeResult system_that_reads_everything(const std::filesystem::path& path,
                                                std::optional<ImageFormat> failed_in_library) {
    system_calls.push_back({path, failed_in_library});
    auto image = make_image(3, 2, PixelLayout::Rgba8);
    return std::move(*image);
}

class DecodeInput : public ::testing::Test {
  protected:
    void SetUp() override { system_calls.clear(); }
    test::TempDir dir;
};

TEST_F(DecodeInput, MissingCodecIsToldApartFromABadFileByTheLeadingBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        ConvertFailure expected;
    };
    // The explicit length of 4 keeps the zero bytes, at the first of which a plain C string would
    // end. The result is 4 + 8 + 8 = 20 bytes, with "ftyp" at offsets 4 to 7.
    const std::string ftyp = std::string("\0\0\0\x18", 4) + "ftypheic" + std::string(8, '\0');
    // The last extension picks the family, whatever its case, and the family picks the signature.
    // "1234ftyp" passes because the first four bytes are not compared and no brand is needed,
    // while "1234fty" is one byte short. JXL has two valid openings: the two bytes of a bare
    // codestream and the 12-byte box of a container.
    const Case cases[] = {
        {"photo.heic", ftyp, NeedsExtension{CodecFamily::Heif}},
        {"photo.HEIF", ftyp, NeedsExtension{CodecFamily::Heif}},
        {"photo.hif", ftyp, NeedsExtension{CodecFamily::Heif}},
        {"photo.avif",
         std::string("\0\0\0\x1c"
                     "ftypavif",
                     12),
         NeedsExtension{CodecFamily::Avif}},
        {"photo.jxl", "\xFF\x0A", NeedsExtension{CodecFamily::Jxl}},
        {"photo.jxl.jxl", std::string("\0\0\0\x0CJXL \r\n\x87\n", 12),
         NeedsExtension{CodecFamily::Jxl}},
        {"photo.heic.heic", "just some text", Message{"Not a valid HEIC file"}},
        {"photo.hif.hif", "1234ftyp" /* 8 bytes are enough */, NeedsExtension{CodecFamily::Heif}},
        {"short.heic", "1234fty", Message{"Not a valid HEIC file"}},
        {"one.jxl", "\xFF", Message{"Not a valid JXL file"}},
        {"empty.avif", "", Message{"Not a valid AVIF file"}},
        // No family for these extensions: the system's own text stands.
        {"icon.ico", ftyp, Message{"No imaging component"}},
        {"noextension", ftyp, Message{"No imaging component"}},
        {"photo.jfif", ftyp, Message{"No imaging component"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        test::write_file(path, c.bytes);
        const auto result = decode_input(path, system_without_codec);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST_F(DecodeInput, UnreadableFileWithMissingCodecIsNotValid) {
    // A folder cannot be read as a file: the 12-byte read fails.
    const auto path = dir / "locked.heic";
    std::filesystem::create_directory(path);
    const auto result = decode_input(path, system_without_codec);
    ASSERT_FALSE(result.has_value());
    // The failed read counts as a missing signature, not as an error of its own, so the message is
    // the one a text file would get.
    EXPECT_EQ(result.error(), ConvertFailure(Message{"Not a valid HEIC file"}));
}

TEST_F(DecodeInput, SystemTextStandsWhenTheCodecIsNotMissing) {
    const auto path = dir / "photo.heic";
    // The signature is good on purpose: even so the answer must not become NeedsExtension, since
    // the decoder reported damage and not a missing codec.
    test::write_file(path, "....ftypheic");
    const auto result = decode_input(path, system_with_broken_file);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ConvertFailure(Message{"The file is damaged"}));
}

TEST_F(DecodeInput, OnlyLibraryExtensionsGoToTheLibraryFirst) {
    // Garbage the library cannot read: for library extensions the library's text wins, even
    // when the system decoder says a codec is missing.
    for (const char* name :
         {"a.jpg", "b.JPEG", "c.png", "d.webp", "e.bmp", "f.tif", "g.TIFF", "h.gif"}) {
        SCOPED_TRACE(name);
        system_calls.clear();
        const auto path = dir / name;
        test::write_file(path, "this is not a picture at all");
        // Calling the library directly gives the expected text, so the test does not depend on the
        // wording of each decoder.
        const auto library = decode_with_library(path);
        ASSERT_FALSE(library.has_value());
        const auto result = decode_input(path, system_without_codec);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), ConvertFailure(Message{library.error().reason.text}));
        // One call shows that the system decoder was still tried before the library's text was
        // chosen.
        EXPECT_EQ(system_calls.size(), 1u);
    }
}

TEST_F(DecodeInput, TheSystemDecoderHearsWhichLibraryDecoderFailedOnTheData) {
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<ImageFormat> failed_in_library;
    } cases[] = {
        // Damaged data: the system decoder must not hand it to the PNG decoder again.
        {"damaged.png", png_signature + "garbage after the signature", ImageFormat::Png},
        // No signature: the extension chose the decoder, which failed on the data.
        {"text.png", "no signature here", ImageFormat::Png},
        // A format the library recognises but does not decode.
        {"avif.png",
         std::string("\0\0\0\x1c"
                     "ftypavif",
                     12),
         ImageFormat::Avif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system_calls.clear();
        const auto path = dir / c.name;
        test::write_file(path, c.bytes);
        const auto result = decode_input(path, system_with_broken_file);
        ASSERT_FALSE(result.has_value());
        ASSERT_EQ(system_calls.size(), 1u);
        EXPECT_EQ(system_calls[0].failed_in_library, c.failed_in_library);
    }
}

// Each scan costs a pass over the picture whoever reads it: a file refused for their number
// must not go on to a decoder that reads them all (the system's took minutes for thousands).
TEST_F(DecodeInput, AJpegRefusedForItsScansIsReadByNoOtherDecoder) {
    const auto many = decoder_fixtures::with_last_scan_repeated(
        decoder_fixtures::encode_jpeg(decoder_fixtures::pattern_image(32, 24, PixelLayout::Rgb8),
                                      {90, true, {}}),
        150);
    const std::string bytes(reinterpret_cast<const char*>(many.data()), many.size());
    const ConvertFailure refused = Message{"Too many scans in this JPEG file (more than 100)"};
    // On the library's road: not handed on to a system decoder that would read it.
    test::write_file(dir / "many.jpg", bytes);
    const auto library_first = decode_input(dir / "many.jpg", system_that_reads_everything);
    ASSERT_FALSE(library_first);
    EXPECT_EQ(library_first.error(), refused);
    EXPECT_TRUE(system_calls.empty());
    // On the system's own road, and with the system's decoder: held to the same count.
    for (const char* name : {"many.jfif", "many.heic", "many"}) {
        SCOPED_TRACE(name);
        test::write_file(dir / name, bytes);
        const auto system_only = decode_input(dir / name);
        ASSERT_FALSE(system_only);
        EXPECT_EQ(system_only.error(), refused);
    }
}

// A GIF whose screen is `width` x `height` with one pixel in its corner: a few dozen bytes for a
// picture of any size.
std::string gif_screen(std::uint16_t width, std::uint16_t height) {
    const auto lo = [](std::uint16_t v) { return static_cast<char>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<char>(v >> 8); };
    std::string bytes = "GIF89a";
    bytes += {lo(width), hi(width), lo(height), hi(height), '\x80', 0, 0};
    bytes += std::string("\0\0\0\xff\xff\xff", 6);
    bytes += std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
    bytes += std::string("\x02\x02\x44\x01\0\x3b", 6);
    return bytes;
}

// Past the library's budget a picture is read by the library's own decoder again, on every
// system: what is too large for that is too large, whatever the system's own decoder would do
// (the Imaging Component reads a GIF's first frame alone, not its screen), and the user hears
// that, not the library's budget.
TEST_F(DecodeInput, APicturePastEveryLimitFailsAsTooLargeOnEverySystem) {
    const auto huge = decoder_fixtures::with_png_size(
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8)),
        100000, 100000);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge.png", std::string(reinterpret_cast<const char*>(huge.data()), huge.size())},
        {"screen.gif", gif_screen(65535, 65535)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system_calls.clear();
        const auto path = dir / c.name;
        test::write_file(path, c.bytes);
        const auto result = decode_input(path, system_that_reads_everything);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), ConvertFailure(Message{"The image is too large to convert."}));
        EXPECT_TRUE(system_calls.empty());
    }
}

// A grey PNG of zeros written a row at a time, so that the test never holds the picture.
void write_grey_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<png_byte> row(width, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Just past the library's 512 MiB, the picture is read in the layout it is stored in: no RGBA
// copy four times its size beside it, and on Windows not through the Imaging Component, which
// would hold a copy of its own besides ours. Its memory is the process budget's until it goes.
TEST_F(DecodeInput, APicturePastTheLibrarysBudgetKeepsItsOwnLayout) {
    const auto path = dir / "grey.png";
    write_grey_png(path, 23200, 23200);
    const std::uint64_t before = process_picture_memory().in_use();
    {
        const auto result = decode_input(path, system_with_broken_file);
        ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
        EXPECT_EQ(result->layout, PixelLayout::Gray8);
        EXPECT_EQ(result->width, 23200u);
        EXPECT_EQ(process_picture_memory().in_use(), before + result->pixels.size());
        EXPECT_TRUE(system_calls.empty());
    }
    EXPECT_EQ(process_picture_memory().in_use(), before);
}

// Past the library's budget the decoder reads the data after all: when the data is what fails,
// the system decoder hears that decoder failed on it, and the user hears why, not the budget.
TEST_F(DecodeInput, APicturePastTheBudgetWhoseDataFailsTellsOfItsData) {
    const auto cut_short = decoder_fixtures::with_png_size(
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8)),
        20000, 20000);
    const auto path = dir / "cut short.png";
    test::write_file(path, cut_short);
    const auto result = decode_input(path, system_with_broken_file);
    ASSERT_FALSE(result.has_value());
    const auto* message = std::get_if<Message>(&result.error());
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text, "Memory limit exceeded");
    ASSERT_EQ(system_calls.size(), 1u);
    EXPECT_EQ(system_calls[0].failed_in_library, ImageFormat::Png);
    EXPECT_EQ(process_picture_memory().in_use(), 0u);
}

TEST_F(DecodeInput, SystemDecoderRescuesWhatTheLibraryRefuses) {
    const auto path = dir / "photo.png";
    // The .png name sends the file to the library first, so the success below has to come from the
    // second try.
    test::write_file(path, "not a png, but the system can read it");
    const auto result = decode_input(path, system_that_reads_everything);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width, 3u);
    EXPECT_EQ(result->layout, PixelLayout::Rgba8);
}

TEST_F(DecodeInput, VanishedLibraryFileReportsTheSystemErrorText) {
    const auto result = decode_input(dir / "gone.jpg", system_with_broken_file);
    ASSERT_FALSE(result.has_value());
    const auto* message = std::get_if<Message>(&result.error());
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text.find("(os error 2)"), std::string::npos) << message->text;
}

TEST_F(DecodeInput, SniffReadsOnlyTheFamilyTest) {
    const auto path = dir / "x";
    // Eight bytes, four short of the full container signature, still count as JXL. The file has no
    // extension, so the family comes from the argument alone.
    test::write_file(path, std::string("\0\0\0\x0CJXL ", 8));
    EXPECT_TRUE(sniff_signature(path, CodecFamily::Jxl));
    EXPECT_FALSE(sniff_signature(path, CodecFamily::Heif));
    // A file that cannot be opened gives false, the same answer as a wrong signature.
    EXPECT_FALSE(sniff_signature(dir / "missing", CodecFamily::Jxl));
}

}  // namespace
}  // namespace vantrell
