#include "convert/decode_input.hpp"

#include <gtest/gtest.h>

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
    std::optional<ImageFormat> failed_in_library;
};
std::vector<SystemCall> system_calls;

SystemDecodeResult system_without_codec(const std::filesystem::path& path,
                                        std::optional<ImageFormat> failed_in_library) {
    system_calls.push_back({path, failed_in_library});
    return std::unexpected(DecodeFailure{DecodeFailureKind::CodecMissing, "No imaging component"});
}

SystemDecodeResult system_with_broken_file(const std::filesystem::path& path,
                                           std::optional<ImageFormat> failed_in_library) {
    system_calls.push_back({path, failed_in_library});
    return std::unexpected(DecodeFailure{DecodeFailureKind::Corrupt, "The file is damaged"});
}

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
    const std::string ftyp = std::string("\0\0\0\x18", 4) + "ftypheic" + std::string(8, '\0');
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
    EXPECT_EQ(result.error(), ConvertFailure(Message{"Not a valid HEIC file"}));
}

TEST_F(DecodeInput, SystemTextStandsWhenTheCodecIsNotMissing) {
    const auto path = dir / "photo.heic";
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
        const auto library = decode_with_library(path);
        ASSERT_FALSE(library.has_value());
        const auto result = decode_input(path, system_without_codec);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), ConvertFailure(Message{library.error().reason.text}));
        EXPECT_EQ(system_calls.size(), 1u);
    }
}

TEST_F(DecodeInput, TheSystemDecoderHearsWhichLibraryDecoderFailedOnTheData) {
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    // A whole PNG whose header claims 100000 x 100000 pixels: past the library's budget alone.
    const auto huge = decoder_fixtures::with_png_size(
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8)),
        100000, 100000);
    const std::string huge_png(reinterpret_cast<const char*>(huge.data()), huge.size());
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<ImageFormat> failed_in_library;
    } cases[] = {
        // Damaged data: the system decoder must not hand it to the PNG decoder again.
        {"damaged.png", png_signature + "garbage after the signature", ImageFormat::Png},
        // Refused for the budget alone: the system decoder may read it under its own limits.
        {"huge.png", huge_png, std::nullopt},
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

TEST_F(DecodeInput, SystemDecoderRescuesWhatTheLibraryRefuses) {
    const auto path = dir / "photo.png";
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
    test::write_file(path, std::string("\0\0\0\x0CJXL ", 8));
    EXPECT_TRUE(sniff_signature(path, CodecFamily::Jxl));
    EXPECT_FALSE(sniff_signature(path, CodecFamily::Heif));
    EXPECT_FALSE(sniff_signature(dir / "missing", CodecFamily::Jxl));
}

}  // namespace
}  // namespace vantrell
