/*
 * Builds small GIF files in memory, decodes them and compares the result with a picture drawn by
 * hand or with an expected kind of failure. The success case shows that only the first frame is
 * used, placed at its offset on the whole logical screen. The failure cases derive their damaged
 * files from one valid file by cutting it or overwriting bytes.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decoder_fixtures.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

TEST(GifDecoder, FirstFrameOnTheLogicalScreenWithTransparency) {
    const std::vector<std::array<std::uint8_t, 3>> palette = {
        {200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {99, 99, 99}};
    for (const bool interlaced : {false, true}) {
        // The frame is 3x9 at column 1, row 2, with index 3 transparent. Nine rows give each of
        // the four interlace passes at least one row: 0 and 8, then 4, then 2 and 6, then the odd
        // ones.
        GifFrame first{1, 2, 3, 9, {}, 3, interlaced};
        for (int i = 0; i < 27; ++i)
            first.indices.push_back(static_cast<std::uint8_t>(i % 4));
        // This frame covers the whole screen with colour 2, so decoding past the first frame would
        // change the result everywhere.
        const GifFrame second{0, 0, 6, 12, std::vector<std::uint8_t>(72, 2), -1, false};
        const auto decoded =
            decode_bytes(ImageFormat::Gif, encode_gif(6, 12, palette, {first, second}));
        ASSERT_TRUE(decoded) << decoded.error();
        auto expected = make_image(6, 12, PixelLayout::Rgba8);  // transparent outside the frame
        for (std::uint32_t y = 0; y < 9; ++y)
            for (std::uint32_t x = 0; x < 3; ++x) {
                // Indices run row by row: y = 1, x = 0 is index 3, so the pixel at column 1, row 3
                // stays as transparent as the area outside the frame.
                const int index = first.indices[y * 3 + x];
                auto* pixel = expected->row<std::uint8_t>(y + 2) + 4 * (x + 1);
                if (index == 3) continue;  // the transparent index
                std::copy_n(palette[static_cast<std::size_t>(index)].data(), 3, pixel);
                pixel[3] = 255;
            }
        EXPECT_TRUE(same_pixels(decoded->image, *expected)) << (interlaced ? "interlaced" : "");
    }
}

TEST(GifDecoder, BadFilesFail) {
    const std::vector<std::array<std::uint8_t, 3>> palette = {{0, 0, 0}, {255, 255, 255}};
    GifFrame frame{0, 0, 40, 40, std::vector<std::uint8_t>(1600), -1, false};
    // The indices alternate in runs of three: i * 7 / 3 gives 0, 2, 4, 7, 9, 11 for i = 0 to 5,
    // hence 0, 0, 0, 1, 1, 1.
    for (std::size_t i = 0; i < frame.indices.size(); ++i)
        frame.indices[i] = static_cast<std::uint8_t>((i * 7 / 3) % 2);
    const Bytes valid = encode_gif(40, 40, palette, {frame});
    // 13 is the 6-byte header plus the 7-byte screen descriptor, and two colours take 6 bytes.
    // With a trailer added the file ends properly, so it counts as corrupt and not as truncated.
    Bytes no_image = cut(valid, 13 + 6);  // header, screen, colour table
    no_image.push_back(std::byte{0x3B});  // trailer straight away
    expect_failures(
        ImageFormat::Gif,
        {
            {"empty", {}, DecodeFailureKind::Truncated},
            {"header only", cut(valid, 6), DecodeFailureKind::Truncated},
            {"cut in the image", cut(valid, valid.size() / 2), DecodeFailureKind::Truncated},
            {"no image", no_image, DecodeFailureKind::Corrupt},
            {"not a GIF", Bytes(100, std::byte{'x'}), DecodeFailureKind::NotAnImage},
        });
    Bytes huge = valid;
    // Offsets 6 and 8 hold the screen's width and height, both now 65535. At four bytes a pixel
    // that is about 17 GB, although the frame itself is still 40x40.
    for (const std::size_t at : {6, 8})
        huge[at] = huge[at + 1] = std::byte{0xFF};
    const auto refused = decode_bytes(ImageFormat::Gif, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
}

}  // namespace
}  // namespace vantrell
