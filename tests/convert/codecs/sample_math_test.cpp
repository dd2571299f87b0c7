/*
 * Checks the sample formulas on fixed pixels with exact results: dividing colour by alpha in
 * 8-bit, 16-bit and float samples, and turning CMYK into RGB without a profile.
 */
#include "convert/codecs/sample_math.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vantrell {
namespace {

// Against the formula on 16 bits, where the rounding shows: a pixel the colour already
// saturates stays clamped, transparent and opaque pixels are left alone, and the alpha is kept.
TEST(SampleMath, UnpremultipliesEachDepthRoundingToNearest) {
    // With alpha 40, 20 becomes 20 * 255 / 40 = 127.5, rounded to 128.
    std::array<std::uint8_t, 12> bytes = {10, 20, 30, 40, 200, 0, 0, 0, 1, 2, 3, 255};
    unpremultiply_pixels(bytes.data(), 3, 4);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 12>{64, 128, 191, 40, 200, 0, 0, 0, 1, 2, 3, 255}));

    // With alpha 3000, 2999 becomes 65513.2, rounded to 65513, while 3001 would pass 65535 and is
    // clamped.
    std::array<std::uint16_t, 8> words = {1000, 2999, 3001, 3000, 65535, 0, 1, 0};
    unpremultiply_pixels(words.data(), 2, 4);
    EXPECT_EQ(words, (std::array<std::uint16_t, 8>{21845, 65513, 65535, 3000, 65535, 0, 1, 0}));

    std::array<float, 4> floats = {0.25f, 0.5f, 0.0f, 0.5f};
    unpremultiply_pixels(floats.data(), 1, 4);
    EXPECT_EQ(floats, (std::array<float, 4>{0.5f, 1.0f, 0.0f, 0.5f}));
}

TEST(SampleMath, PlainCmykLeavesWhatTheInksAndBlackLeaveOfWhite) {
    struct Case {
        std::array<std::uint8_t, 4> cmyk;
        std::array<std::uint8_t, 3> rgb;
    };
    // Each channel is (255 - ink) * (255 - black) / 255. In the last case green is 127 * 128 / 255
    // = 63.75, rounded to 64.
    for (const Case& test :
         {Case{{0, 0, 0, 0}, {255, 255, 255}}, Case{{0, 255, 255, 0}, {255, 0, 0}},
          Case{{0, 0, 0, 255}, {0, 0, 0}}, Case{{0, 128, 64, 127}, {128, 64, 96}}}) {
        std::array<std::uint8_t, 3> rgb{};
        plain_cmyk_to_rgb(test.cmyk.data(), rgb.data());
        EXPECT_EQ(rgb, test.rgb) << int{test.cmyk[1]} << ' ' << int{test.cmyk[3]};
    }
    const std::array<std::uint16_t, 4> cmyk16 = {32768, 0, 65535, 0};
    std::array<std::uint16_t, 3> rgb16{};
    plain_cmyk_to_rgb(cmyk16.data(), rgb16.data());
    EXPECT_EQ(rgb16, (std::array<std::uint16_t, 3>{32767, 65535, 0}));
}

}  // namespace
}  // namespace vantrell
