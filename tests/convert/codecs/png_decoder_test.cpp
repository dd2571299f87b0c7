/*
 * Writes PNG files from raw rows or whole pictures, decodes them and expects exact pixels, since
 * PNG loses nothing. Simple layouts must come back unchanged, while palettes, low-bit gray and
 * tRNS transparency must be expanded to full channels. A second decoder, stb_image, cross-checks
 * combinations that are tedious to work out by hand. The last tests cover orientation data,
 * damaged files and the exact memory budget at which decoding starts to succeed.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <png.h>
#include <stb_image.h>

#include "decoder_fixtures.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

// Rows are given as the file stores them, with low-bit samples already packed into bytes. Palette,
// transparency, interlacing and EXIF keep their defaults until a test sets them.
PngFixture png_fixture(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth,
                       std::vector<std::uint8_t> rows) {
    PngFixture f;
    f.width = width;
    f.height = height;
    f.color_type = color_type;
    f.bit_depth = bit_depth;
    f.rows = std::move(rows);
    return f;
}

// The iterator-range constructor converts each int to a byte; listing ints directly in a byte
// vector could be rejected as narrowing.
std::vector<std::uint8_t> raw_rows(std::initializer_list<int> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

constexpr PixelLayout png_layouts[] = {
    PixelLayout::Gray8,  PixelLayout::GrayAlpha8,  PixelLayout::Rgb8,  PixelLayout::Rgba8,
    PixelLayout::Gray16, PixelLayout::GrayAlpha16, PixelLayout::Rgb16, PixelLayout::Rgba16,
};

TEST(PngDecoder, KeepsEveryIntegerLayoutInterlacedOrNot) {
    for (const PixelLayout layout : png_layouts)
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout)
                                            << (interlaced ? " interlaced" : ""));
            // 13x7 leaves Adam7's passes partly empty.
            const DecodedImage image = pattern_image(13, 7, layout);
            const auto decoded = decode_bytes(ImageFormat::Png, encode_png(image, interlaced));
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_TRUE(same_pixels(decoded->image, image));
            EXPECT_EQ(decoded->exif_orientation, 1);
        }
}

TEST(PngDecoder, ExpandsPalettesLowBitGrayAndTransparency) {
    const std::vector<std::array<std::uint8_t, 3>> palette = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    struct Case {
        const char* name;
        PngFixture png;
        DecodedImage expected;
    };
    std::vector<Case> cases;
    {
        // 0x10 is 00 01 and four padding bits, so indices 0 and 1; 0xB0 is 10 11, so 2 and 3. Each
        // row starts on a new byte.
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_PALETTE, 2, raw_rows({0x10, 0xB0}));
        f.palette = palette;
        cases.push_back(
            {"2-bit palette", f,
             picture(2, 2, PixelLayout::Rgb8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7})});
    }
    {
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_PALETTE, 8, raw_rows({0, 1, 2, 3}));
        f.palette = palette;
        // The alpha list may be shorter than the palette: entries 2 and 3 have none and come out
        // as 255.
        f.palette_alpha = {0, 128};
        cases.push_back({"palette with tRNS", f,
                         picture(2, 2, PixelLayout::Rgba8,
                                 {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 9, 8, 7, 255})});
    }
    // The four 2-bit levels are spread over the full range by a factor of 85, so 3 becomes 255.
    cases.push_back({"2-bit gray",
                     png_fixture(2, 2, PNG_COLOR_TYPE_GRAY, 2, raw_rows({0x10, 0xB0})),
                     picture(2, 2, PixelLayout::Gray8, {0, 85, 170, 255})});
    {
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_GRAY, 8, raw_rows({0, 85, 170, 255}));
        // Only the sample equal to 85 gets alpha 0, and it keeps its gray value. A single
        // transparent value is enough to change the layout to gray with alpha.
        f.transparent = std::array<std::uint16_t, 3>{85, 0, 0};
        cases.push_back(
            {"gray with tRNS", f,
             picture(2, 2, PixelLayout::GrayAlpha8, {0, 255, 85, 0, 170, 255, 255, 255})});
    }
    {
        PngFixture f = png_fixture(2, 1, PNG_COLOR_TYPE_RGB, 8, raw_rows({1, 2, 3, 1, 2, 4}));
        // All three channels must match: 1, 2, 3 turns transparent, while 1, 2, 4 differs in one
        // and stays opaque.
        f.transparent = std::array<std::uint16_t, 3>{1, 2, 3};
        cases.push_back(
            {"RGB with tRNS", f, picture(2, 1, PixelLayout::Rgba8, {1, 2, 3, 0, 1, 2, 4, 255})});
    }
    {
        // 1000 and 1001 share their high byte, so a comparison after reduction to 8 bits would
        // wrongly make both transparent.
        const std::uint16_t samples[] = {1000, 1001};
        PngFixture f = png_fixture(2, 1, PNG_COLOR_TYPE_GRAY, 16, {});
        f.rows.resize(4);
        std::memcpy(f.rows.data(), samples, 4);
        f.transparent = std::array<std::uint16_t, 3>{1000, 0, 0};
        cases.push_back({"16-bit gray with tRNS", f,
                         picture(2, 1, PixelLayout::GrayAlpha16, {1000, 0, 1001, 65535})});
    }
    for (const Case& c : cases) {
        const auto decoded = decode_bytes(ImageFormat::Png, encode_png(c.png));
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_TRUE(same_pixels(decoded->image, c.expected)) << c.name;
    }
}

TEST(PngDecoder, MatchesAnIndependentDecoder) {
    std::vector<Bytes> files;
    {
        // 4-bit palette with partial transparency, interlaced.
        const DecodedImage indices = pattern_image(11, 9, PixelLayout::Gray8);
        PngFixture f = png_fixture(11, 9, PNG_COLOR_TYPE_PALETTE, 4, {});
        f.interlaced = true;
        for (std::uint32_t y = 0; y < 9; ++y)
            for (std::uint32_t x = 0; x < 11; x += 2) {
                const auto* row = indices.row<std::uint8_t>(y);
                // Two 4-bit indices go into one byte, the left pixel in the high half. With 11
                // columns a row takes six bytes, and the last one has 0 in its unused low half.
                const int high = row[x] & 15, low = x + 1 < 11 ? row[x + 1] & 15 : 0;
                f.rows.push_back(static_cast<std::uint8_t>(high << 4 | low));
            }
        for (int i = 0; i < 16; ++i)
            f.palette.push_back({static_cast<std::uint8_t>(i * 16),
                                 static_cast<std::uint8_t>(255 - i * 9),
                                 static_cast<std::uint8_t>(i * 5)});
        // Five alpha values for sixteen colours: entries 5 to 15 are opaque.
        f.palette_alpha = {0, 30, 60, 255, 128};
        files.push_back(encode_png(f));
    }
    files.push_back(encode_png(pattern_image(11, 9, PixelLayout::Rgba16), true));
    files.push_back(encode_png(pattern_image(11, 9, PixelLayout::GrayAlpha8)));
    for (const Bytes& file : files) {
        const auto ours = decode_bytes(ImageFormat::Png, file);
        ASSERT_TRUE(ours) << ours.error();
        const DecodedImage& image = ours->image;
        const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
        const int size = static_cast<int>(file.size());
        int width = 0, height = 0, channels = 0;
        // The depth must match ours for a byte comparison, so 16-bit files use the 16-bit loader.
        // The final 0 asks stb_image to keep the file's own channel count.
        void* theirs = sample_type(image.layout) == SampleType::U16
                           ? static_cast<void*>(stbi_load_16_from_memory(data, size, &width,
                                                                         &height, &channels, 0))
                           : static_cast<void*>(
                                 stbi_load_from_memory(data, size, &width, &height, &channels, 0));
        // A null result must stop the test here, before memcmp reads from it.
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(static_cast<unsigned>(channels), channel_count(image.layout));
        EXPECT_EQ(std::memcmp(theirs, image.pixels.data(), image.pixels.size()), 0);
        // stb_image allocated this buffer, so it has to be released through its own function.
        stbi_image_free(theirs);
    }
}

TEST(PngDecoder, ReadsExifOrientationBeforeOrAfterTheImageData) {
    for (const bool after : {false, true}) {
        const DecodedImage image = pattern_image(3, 2, PixelLayout::Rgb8);
        PngFixture f = png_fixture(3, 2, PNG_COLOR_TYPE_RGB, 8, {});
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
        f.rows.assign(bytes, bytes + image.pixels.size());
        f.exif = exif_with_orientation(6, true);
        // Orientation placed after the image data is found only if the decoder goes on reading
        // once it has all the rows.
        f.exif_after_image = after;
        const auto decoded = decode_bytes(ImageFormat::Png, encode_png(f));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->exif_orientation, 6) << (after ? "after" : "before");
        EXPECT_TRUE(same_pixels(decoded->image, image));  // the decoder itself never turns
    }
}

TEST(PngDecoder, BadFilesFailWithAText) {
    const Bytes valid = encode_png(pattern_image(40, 30, PixelLayout::Rgba8));
    Bytes bad_crc = valid;
    // Flipping bits in the middle leaves the length unchanged, so the damage must be reported as
    // Corrupt and not as Truncated.
    bad_crc[bad_crc.size() / 2] ^= std::byte{0x55};
    // The signature is 8 bytes and the IHDR chunk fills the next 25, so a cut at 20 falls inside
    // the header. The size minus 12 used further down removes exactly IEND: length, type and
    // checksum of four bytes each, with no data.
    expect_failures(
        ImageFormat::Png,
        {
            {"empty", {}, DecodeFailureKind::Truncated},
            {"signature only", cut(valid, 8), DecodeFailureKind::Truncated},
            {"cut in the header", cut(valid, 20), DecodeFailureKind::Truncated},
            {"cut in the image data", cut(valid, valid.size() / 2), DecodeFailureKind::Truncated},
            {"damaged image data", bad_crc, DecodeFailureKind::Corrupt},
            {"not a PNG", Bytes(100, std::byte{'x'}), DecodeFailureKind::NotAnImage},
        });
    // Only the IEND chunk missing: the picture is complete and is kept.
    EXPECT_TRUE(decode_bytes(ImageFormat::Png, cut(valid, valid.size() - 12)));
}

TEST(PngDecoder, BudgetIsCheckedBeforeThePictureIsAllocated) {
    const Bytes small = encode_png(pattern_image(40, 30, PixelLayout::Rgba8));
    // Only the stated size changes. 100000 x 100000 x 4 is 40 billion bytes, so the refusal has to
    // come from the header, before the small body is decoded.
    const auto huge = decode_bytes(ImageFormat::Png, with_png_size(small, 100000, 100000));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, DecodeFailureKind::OverBudget);
    // The picture and libpng's two rows of its own (each 48 bytes longer than the row).
    constexpr std::size_t needed = 40 * 30 * 4 + 2 * (40 * 4 + 48);
    EXPECT_FALSE(decode_bytes(ImageFormat::Png, small, needed - 1));
    EXPECT_TRUE(decode_bytes(ImageFormat::Png, small, needed));
}

}  // namespace
}  // namespace vantrell
