/*
 * Runs the WebP decoder on files that the fixtures encode in memory, so each expected picture is
 * known before decoding. Lossless files must come back pixel for pixel and lossy ones within a
 * small difference. Containers built around encoded frames then test the animation canvas and the
 * EXIF orientation. The last test damages a valid file in several ways and checks the kind of
 * failure.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "decoder_fixtures.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

DecodedImage opaque_alpha_pattern(std::uint32_t width, std::uint32_t height) {
    // Lossless WebP may rewrite the colour under fully transparent pixels; keep alpha above 0.
    DecodedImage image = pattern_image(width, height, PixelLayout::Rgba8);
    // Alpha is every fourth byte from index 3. Setting its lowest bit makes it odd, so 0 becomes 1
    // and no value changes by more than 1.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels.data()[i] |= std::byte{1};
    return image;
}

TEST(WebpDecoder, LayoutFollowsTheFilesAlpha) {
    const DecodedImage rgb = pattern_image(9, 7, PixelLayout::Rgb8);
    const DecodedImage rgba = opaque_alpha_pattern(9, 7);
    for (const DecodedImage* image : {&rgb, &rgba}) {
        const auto decoded = decode_bytes(ImageFormat::Webp, encode_webp_lossless(*image));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(same_pixels(decoded->image, *image));
    }
    // Lossy: a flat colour survives chroma subsampling; alpha differs between the halves.
    auto flat = make_image(16, 16, PixelLayout::Rgb8);
    auto flat_alpha = make_image(16, 16, PixelLayout::Rgba8);
    // 256 is 16 * 16 pixels, counted as if rows followed each other without padding. The first 128
    // are the top eight rows, opaque in the second image; the rest have alpha 100. The RGB image
    // copies just three of the four bytes.
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t colour[] = {200, 60, 40, static_cast<std::uint8_t>(i < 128 ? 255 : 100)};
        std::memcpy(flat->pixels.data() + 3 * i, colour, 3);
        std::memcpy(flat_alpha->pixels.data() + 4 * i, colour, 4);
    }
    for (const DecodedImage* image : {static_cast<const DecodedImage*>(&*flat),
                                      static_cast<const DecodedImage*>(&*flat_alpha)}) {
        const auto decoded = decode_bytes(ImageFormat::Webp, encode_webp_lossy(*image, 95));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image.layout, image->layout);
        EXPECT_LE(max_difference(decoded->image, *image), 4);
    }
}

TEST(WebpDecoder, FirstFrameOfAnAnimationOnItsCanvas) {
    // The first frame covers part of the canvas and the second all of it, so a decoder that played
    // on to the second frame would leave nothing of the first.
    const DecodedImage first = pattern_image(4, 2, PixelLayout::Rgb8);
    const DecodedImage second = pattern_image(8, 6, PixelLayout::Rgb8);
    const Bytes file = webp_container(
        8, 6, {{encode_webp_lossless(first), 2, 2}, {encode_webp_lossless(second), 0, 0}}, {},
        false);
    const auto decoded = decode_bytes(ImageFormat::Webp, file);
    ASSERT_TRUE(decoded) << decoded.error();
    // The canvas has an alpha channel though both frames are RGB, because the area around the
    // first frame is uncovered. That area is compared too, as make_image left it.
    auto expected = make_image(8, 6, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            auto* pixel = expected->row<std::uint8_t>(y + 2) + 4 * (x + 2);
            std::memcpy(pixel, first.row<std::uint8_t>(y) + 3 * x, 3);
            pixel[3] = 255;
        }
    EXPECT_TRUE(same_pixels(decoded->image, *expected));
}

TEST(WebpDecoder, ExifChunkGivesTheOrientation) {
    const DecodedImage image = pattern_image(4, 2, PixelLayout::Rgb8);
    const Bytes file = webp_container(4, 2, {{encode_webp_lossless(image), 0, 0}},
                                      exif_with_orientation(6), false);
    const auto decoded = decode_bytes(ImageFormat::Webp, file);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->exif_orientation, 6);
    // The orientation is only reported: the pixels must match the stored 4 by 2 picture, not a
    // turned one.
    EXPECT_TRUE(same_pixels(decoded->image, image));
}

TEST(WebpDecoder, BadFilesFail) {
    const Bytes valid = encode_webp_lossy(blocks_picture(8, 8, PixelLayout::Rgb8), 80);
    // Bytes from 40 on are overwritten. The RIFF and chunk headers take 20 bytes and the VP8 frame
    // header 10 more, so the container and the sizes still parse and the failure comes from the
    // compressed data.
    Bytes broken = valid;
    for (std::size_t i = 40; i < broken.size(); ++i)
        broken[i] = std::byte{0xFF};
    expect_failures(
        ImageFormat::Webp,
        {
            {"empty", {}, DecodeFailureKind::Corrupt},
            {"RIFF header only", cut(valid, 12), DecodeFailureKind::Corrupt},
            {"cut in the image", cut(valid, valid.size() / 2), DecodeFailureKind::Corrupt},
            {"damaged bitstream", broken, DecodeFailureKind::Corrupt},
            {"not a WebP", Bytes(100, std::byte{'x'}), DecodeFailureKind::Corrupt},
        });
    // The VP8 frame header's 14-bit sides, both set to 16383: 805 MB of RGB.
    Bytes huge = valid;
    // Each side is little-endian, so FF 3F reads as 0x3FFF = 16383 and leaves the two scaling bits
    // above it clear. The decoder must refuse from the header alone, as the image data behind it
    // is still that of an 8 by 8 picture.
    for (const std::size_t at : {26, 28}) {
        huge[at] = std::byte{0xFF};
        huge[at + 1] = std::byte{0x3F};
    }
    const auto refused = decode_bytes(ImageFormat::Webp, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
    EXPECT_FALSE(decode_bytes(ImageFormat::Webp, valid, valid.size() - 1));
}

}  // namespace
}  // namespace vantrell
