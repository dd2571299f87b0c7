/*
 * Puts whole files through decode_with_library and checks which decoder took them, whether the
 * picture comes back upright, and what the error says when decoding fails. The entry point takes a
 * path, so the fixture first writes the bytes into a temporary folder. Orientation results are
 * read back as strings and compared with one table indexed by the EXIF value. Two codings give
 * those strings: flat 8x8 blocks, whose colours can still be told apart after JPEG loss, and
 * single pixels, which need a lossless file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "codecs/decoder_fixtures.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/decode_input.hpp"
#include "platform/os_error.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

// How a picture stored as ABC/DEF must look after each EXIF orientation.
constexpr const char* upright[] = {"",         "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                                   "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};

class LibraryDecoder : public ::testing::Test {
  protected:
    // Removes a file of the same name first, because the loops below write photo.jpg or photo.png
    // again on each pass.
    std::filesystem::path put(const std::string& name, const Bytes& bytes) {
        const auto path = dir / name;
        std::filesystem::remove(path);
        test::write_file(path, bytes);
        return path;
    }
    test::TempDir dir;
};

// The decoders' own text for the bytes, to check which decoder a file was given to.
std::string text_of(ImageFormat format, const Bytes& bytes) {
    ByteSource source{std::span<const std::byte>(bytes)};
    auto decoded = decode_image(format, source);
    return decoded ? "decoded" : decoded.error().text;
}

// Reads a picture of flat 8x8 blocks back as letters A.. (block_colour(0)..), one per block.
std::string read_blocks(const DecodedImage& image) {
    std::string text;
    for (std::uint32_t by = 0; by < image.height / 8; ++by) {
        if (by != 0) text += '/';
        for (std::uint32_t bx = 0; bx < image.width / 8; ++bx) {
            // Samples the middle of the block, away from edges where lossy coding mixes
            // neighbours: block (1, 0) is read at x = 12, y = 4. The factor 3 requires an Rgb8
            // picture.
            const auto* pixel = image.row<std::uint8_t>(by * 8 + 4) + (bx * 8 + 4) * 3;
            char letter = '?';
            for (std::size_t k = 0; k < 6; ++k) {
                const auto colour = block_colour(k);
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += std::abs(pixel[c] - colour[c]);
                // The distance is summed over three channels: an error of 7 in each gives 21 and
                // still matches, 8 in each gives 24 and does not. A block that matches no colour
                // stays '?'.
                if (distance < 24) letter = static_cast<char>('A' + k);
            }
            text += letter;
        }
    }
    return text;
}

TEST_F(LibraryDecoder, MissingFileGivesTheSystemsText) {
    const auto decoded = decode_with_library(dir / "gone.jpg");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().reason.kind, DecodeFailureKind::Unreadable);
    // 2 is ENOENT on POSIX and ERROR_FILE_NOT_FOUND on Windows, so the same number serves both
    // systems.
    EXPECT_EQ(decoded.error().reason.text, platform::os_error_text(2));
}

TEST_F(LibraryDecoder, LeadingBytesDecideTheFormatAndTheExtensionOnlyFallsBack) {
    const DecodedImage rgba = pattern_image(5, 4, PixelLayout::Rgba8);
    const DecodedImage rgb = pattern_image(5, 4, PixelLayout::Rgb8);
    const Bytes png = encode_png(rgba);
    const Bytes bmp = encode_bmp(rgb);
    const Bytes unknown(64, std::byte{'?'});
    // An ICO file starts with a zero word and the type 1, low byte first. The zeros added by
    // resize leave it without images, so the format is recognised but decoding must fail.
    Bytes ico = {std::byte{0}, std::byte{0}, std::byte{1}, std::byte{0}};
    ico.resize(64);
    struct Case {
        const char* name;
        // A reference, so the byte strings above must outlive the table. The {} of the last case
        // makes a temporary, which lives as long as the table because it is bound in the braces of
        // an aggregate.
        const Bytes& bytes;
        const DecodedImage* expected;  // null: must fail with `text`
        std::string text;
    };
    // PNG bytes named photo.jpg must decode as PNG, while bytes of '?' match no format and go to
    // the decoder of the extension, even in capitals (photo.PNG). With neither clue, as in
    // photo.xyz, the general text is expected. An empty file has no leading bytes, so its
    // extension decides.
    const Case cases[] = {
        {"photo.jpg", png, &rgba, {}},
        {"photo.gif", bmp, &rgb, {}},
        {"no-extension", png, &rgba, {}},
        {"photo.PNG", unknown, nullptr, text_of(ImageFormat::Png, unknown)},
        {"photo.jpeg", unknown, nullptr, text_of(ImageFormat::Jpeg, unknown)},
        {"photo.tif", unknown, nullptr, text_of(ImageFormat::Tiff, unknown)},
        {"icon.png", ico, nullptr, text_of(ImageFormat::Ico, ico)},
        {"photo.xyz", unknown, nullptr, "The image format could not be determined"},
        {"empty.jpg", {}, nullptr, text_of(ImageFormat::Jpeg, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_with_library(put(c.name, c.bytes));
        if (c.expected != nullptr) {
            ASSERT_TRUE(decoded) << decoded.error().reason;
            EXPECT_TRUE(same_pixels(*decoded, *c.expected));
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().reason.text, c.text);
            EXPECT_FALSE(c.text.empty());
        }
    }
}

TEST_F(LibraryDecoder, JpegExifOrientationStandsThePhotoUpright) {
    const DecodedImage blocks = blocks_picture(3, 2, PixelLayout::Rgb8);
    ASSERT_EQ(read_blocks(blocks), "ABC/DEF");
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
        JpegFixture f;
        // Even values are written big-endian and odd ones little-endian, so the loop covers both
        // byte orders.
        f.exif = exif_with_orientation(orientation, orientation % 2 == 0, true);
        const auto decoded = decode_with_library(put("photo.jpg", encode_jpeg(blocks, f)));
        ASSERT_TRUE(decoded) << decoded.error().reason;
        const bool turned = orientation >= 5;
        EXPECT_EQ(decoded->width, turned ? 16u : 24u);
        EXPECT_EQ(decoded->height, turned ? 24u : 16u);
        EXPECT_EQ(read_blocks(*decoded), upright[orientation]) << "orientation " << orientation;
    }
}

// Pixel k of a 3x2 Rgb8 picture holds (k, 100 + k, 200 + k): letters without loss.
DecodedImage letters() {
    auto image = make_image(3, 2, PixelLayout::Rgb8);
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 3; ++c)
            image->pixels.data()[k * 3 + c] = static_cast<std::byte>(100 * c + k);
    return std::move(*image);
}

// Looks at the first channel only, yet swapped channels would show: in BGR order pixel 0 would
// begin with 200, which gives no letter from A to F.
std::string read_letters(const DecodedImage& image) {
    std::string text;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (y != 0) text += '/';
        for (std::uint32_t x = 0; x < image.width; ++x)
            text += static_cast<char>('A' + image.row<std::uint8_t>(y)[x * 3]);
    }
    return text;
}

TEST_F(LibraryDecoder, EveryFormatsOrientationSourceIsApplied) {
    const DecodedImage image = letters();
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const auto from_png = decode_with_library(
            put("photo.png", encode_png(image, false, exif_with_orientation(orientation))));
        ASSERT_TRUE(from_png) << from_png.error().reason;
        EXPECT_EQ(read_letters(*from_png), upright[orientation]);
    }
    // 6 is a clockwise quarter turn and 8 the opposite one, so a turn the wrong way fails just as
    // an ignored orientation does.
    const auto from_webp = decode_with_library(
        put("photo.webp", webp_container(3, 2, {{encode_webp_lossless(image), 0, 0}},
                                         exif_with_orientation(6, true), false)));
    ASSERT_TRUE(from_webp) << from_webp.error().reason;
    EXPECT_EQ(read_letters(*from_webp), upright[6]);

    TiffFixture tiff;
    tiff.orientation = 8;
    write_tiff(dir / "photo.tif", image, tiff);
    const auto from_tiff = decode_with_library(dir / "photo.tif");
    ASSERT_TRUE(from_tiff) << from_tiff.error().reason;
    EXPECT_EQ(read_letters(*from_tiff), upright[8]);
}

TEST_F(LibraryDecoder, OrientationAgreesWithImageMagick) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not available";
    const DecodedImage image = pattern_image(37, 23, PixelLayout::Rgb8);
    for (const std::uint16_t orientation : {3, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        JpegFixture f;
        f.quality = 90;
        f.exif = exif_with_orientation(orientation, false, true);
        const auto path = put("photo.jpg", encode_jpeg(image, f));
        const auto ours = decode_with_library(path);
        ASSERT_TRUE(ours) << ours.error().reason;
        FILE* pipe = popen(
            ("convert '" + path.string() + "' -auto-orient -depth 8 rgb:- 2>/dev/null").c_str(),
            "r");
        ASSERT_NE(pipe, nullptr);
        // Room for one byte more than our picture holds, so that a longer output is noticed: 37 *
        // 23 * 3 = 2553 bytes are expected, and fread would return 2554 if there were more.
        std::vector<std::uint8_t> theirs(ours->pixels.size() + 1);
        const std::size_t got = std::fread(theirs.data(), 1, theirs.size(), pipe);
        // Closed before the next ASSERT, which returns from the test when it fails and would leave
        // the pipe open.
        pclose(pipe);
        ASSERT_EQ(got, ours->pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < got; ++i)
            worst =
                std::max(worst, std::abs(theirs[i] - std::to_integer<int>(ours->pixels.data()[i])));
        EXPECT_LE(worst, 2);
    }
}

TEST_F(LibraryDecoder, HugeHeaderFailsWithoutAllocating) {
    // The header now claims 100000 x 100000 pixels, 30,000,000,000 bytes at 3 a pixel, over the
    // data of a 4x4 picture. OverBudget shows that the size was refused, not the missing data.
    const Bytes png =
        with_png_size(encode_png(pattern_image(4, 4, PixelLayout::Rgb8)), 100000, 100000);
    const auto decoded = decode_with_library(put("photo.png", png));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().reason.kind, DecodeFailureKind::OverBudget);
    EXPECT_EQ(decoded.error().reason.text, "Memory limit exceeded");
    EXPECT_EQ(decoded.error().decoder, ImageFormat::Png);
}

}  // namespace
}  // namespace vantrell
