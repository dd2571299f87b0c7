/*
 * Checks how decoded pictures become the 8-bit pixels the encoders take: RGBA for PNG and WebP,
 * RGB blended over white for JPG. A table holds one pixel per case with both results; a small
 * picture is filled with that pixel, converted to each format and compared byte by byte. Another
 * test makes sure the table leaves no layout out. The last one covers the row-wise access, which
 * returns the stored row itself where the layout fits and otherwise fills a buffer of the caller.
 */
#include "convert/output_pixels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantrell {
namespace {

// Ordered comparisons with NaN are false, so a clamp can let it through depending on how it is
// written; the table expects 0.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// One pixel as stored, and what it must become.
struct ConversionCase {
    PixelLayout layout;
    // One sample per channel in stored order; with another count the repeated pattern would drift
    // from pixel to pixel. A double holds every 16-bit integer and every float exactly.
    std::vector<double> samples;
    std::array<std::uint8_t, 4> rgba;  // for Png and Webp
    // Blending uses the alpha already rounded to 8 bits. For black at alpha 0.5 that is 128, and
    // white shows through as 255 - 128 = 127; blending with 0.5 itself would give 127.5 and round
    // up to 128.
    std::array<std::uint8_t, 3> rgb;   // for Jpg
};

// A picture filled with one pixel; wide enough to run through any unrolled loop and its tail.
DecodedImage filled(PixelLayout layout, const std::vector<double>& samples, std::uint32_t width,
                    std::uint32_t height) {
    auto image = make_image(width, height, layout);
    EXPECT_TRUE(image.has_value());
    const std::size_t count = std::size_t{width} * height * channel_count(layout);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = samples[i % samples.size()];
        switch (sample_type(layout)) {
            case SampleType::U8:
                reinterpret_cast<std::uint8_t*>(image->pixels.data())[i] =
                    static_cast<std::uint8_t>(v);
                break;
            case SampleType::U16:
                reinterpret_cast<std::uint16_t*>(image->pixels.data())[i] =
                    static_cast<std::uint16_t>(v);
                break;
            case SampleType::F32:
                // Only float cases may hold values such as -0.5 or NaN: converting those to an
                // unsigned integer type is undefined.
                reinterpret_cast<float*>(image->pixels.data())[i] = static_cast<float>(v);
                break;
        }
    }
    return std::move(*image);
}

const ConversionCase conversion_cases[] = {
    {PixelLayout::Gray8, {77}, {77, 77, 77, 255}, {77, 77, 77}},
    {PixelLayout::GrayAlpha8, {0, 128}, {0, 0, 0, 128}, {127, 127, 127}},
    {PixelLayout::GrayAlpha8, {200, 0}, {200, 200, 200, 0}, {255, 255, 255}},
    {PixelLayout::GrayAlpha8, {90, 255}, {90, 90, 90, 255}, {90, 90, 90}},
    {PixelLayout::Rgb8, {1, 2, 3}, {1, 2, 3, 255}, {1, 2, 3}},
    {PixelLayout::Rgba8, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30}},
    {PixelLayout::Rgba8, {255, 0, 0, 128}, {255, 0, 0, 128}, {255, 127, 127}},
    {PixelLayout::Rgba8, {100, 50, 200, 0}, {100, 50, 200, 0}, {255, 255, 255}},
    {PixelLayout::Rgba8, {100, 50, 200, 1}, {100, 50, 200, 1}, {254, 254, 255}},
    {PixelLayout::Gray16, {65535}, {255, 255, 255, 255}, {255, 255, 255}},
    {PixelLayout::Gray16, {128}, {0, 0, 0, 255}, {0, 0, 0}},
    {PixelLayout::Gray16, {129}, {1, 1, 1, 255}, {1, 1, 1}},
    {PixelLayout::GrayAlpha16, {0, 32896}, {0, 0, 0, 128}, {127, 127, 127}},
    {PixelLayout::GrayAlpha16, {65535, 0}, {255, 255, 255, 0}, {255, 255, 255}},
    {PixelLayout::Rgb16, {65535, 128, 129}, {255, 0, 1, 255}, {255, 0, 1}},
    {PixelLayout::Rgb16, {32767, 32768, 385}, {127, 128, 1, 255}, {127, 128, 1}},
    {PixelLayout::Rgba16, {65535, 0, 32768, 65535}, {255, 0, 128, 255}, {255, 0, 128}},
    {PixelLayout::Rgba16, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255}},
    {PixelLayout::Rgb32F, {-0.5, 1.5, 0.5}, {0, 255, 128, 255}, {0, 255, 128}},
    {PixelLayout::Rgb32F, {nan_value, 0.2, 1.0}, {0, 51, 255, 255}, {0, 51, 255}},
    // x * 255 is 0.49999997 in float: rounds down, although adding 0.5 in float gives 1.0.
    {PixelLayout::Rgb32F, {0x1.0101p-9, 0x1.010102p-9, 0.0}, {0, 1, 0, 255}, {0, 1, 0}},
    {PixelLayout::Rgba32F, {0, 0, 0, 0.5}, {0, 0, 0, 128}, {127, 127, 127}},
    {PixelLayout::Rgba32F, {1, 0.25, 0, 2.0}, {255, 64, 0, 255}, {255, 64, 0}},
    {PixelLayout::Rgba32F, {0.375, 0.75, 0.125, -1.0}, {96, 191, 32, 0}, {255, 255, 255}},
};

TEST(ToOutputPixels, ConvertsEveryLayoutToRgbaAndRgb) {
    constexpr std::uint32_t width = 37;
    constexpr std::uint32_t height = 2;
    for (const ConversionCase& c : conversion_cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(c.layout)
                                          << ", first sample " << c.samples[0]);
        const DecodedImage image = filled(c.layout, c.samples, width, height);
        for (OutputFormat format : {OutputFormat::Png, OutputFormat::Webp, OutputFormat::Jpg}) {
            auto out = to_output_pixels(image, format);
            ASSERT_TRUE(out.has_value());
            ASSERT_EQ(out->width, width);
            ASSERT_EQ(out->height, height);
            ASSERT_EQ(out->layout, output_layout(format));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(out->pixels.data());
            const unsigned channels = format == OutputFormat::Jpg ? 3 : 4;
            // The exact size, 296 bytes for RGBA and 222 for RGB, rules out padding between rows,
            // which would put i % channels below out of step.
            ASSERT_EQ(out->pixels.size(), std::size_t{width} * height * channels);
            const std::uint8_t* expected =
                format == OutputFormat::Jpg ? c.rgb.data() : c.rgba.data();
            for (std::size_t i = 0; i < out->pixels.size(); ++i)
                ASSERT_EQ(bytes[i], expected[i % channels]) << "byte " << i;
        }
    }
}

// A layout added to all_layouts fails here until the table has a case for it.
TEST(ToOutputPixels, CoversAllTenLayouts) {
    for (PixelLayout layout : all_layouts) {
        bool found = false;
        for (const ConversionCase& c : conversion_cases)
            found = found || c.layout == layout;
        EXPECT_TRUE(found) << "no case for layout " << static_cast<int>(layout);
    }
}

TEST(OutputRows, HandsOverStoredRowsWhenTheLayoutAlreadyFits) {
    const DecodedImage rgb = filled(PixelLayout::Rgb8, {1, 2, 3}, 4, 3);
    const DecodedImage rgba = filled(PixelLayout::Rgba8, {1, 2, 3, 4}, 4, 3);
    // One row of the widest output here: 4 pixels of 4 channels.
    std::uint8_t scratch[16] = {};

    const OutputRows jpg_rows(rgb, OutputFormat::Jpg);
    EXPECT_TRUE(jpg_rows.passthrough());
    // Compares addresses, not contents: the row is the picture's own memory, so it is valid only
    // as long as the picture.
    EXPECT_EQ(jpg_rows.row(2, scratch),
              reinterpret_cast<const std::uint8_t*>(rgb.row<std::uint8_t>(2)));

    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Webp}) {
        const OutputRows rows(rgba, format);
        EXPECT_TRUE(rows.passthrough());
        EXPECT_EQ(rows.row(1, scratch), rgba.row<std::uint8_t>(1));
    }

    // Anything else goes through the scratch row.
    const OutputRows png_from_rgb(rgb, OutputFormat::Png);
    EXPECT_FALSE(png_from_rgb.passthrough());
    EXPECT_EQ(png_from_rgb.row(0, scratch), scratch);
    EXPECT_EQ(scratch[3], 255);
}

}  // namespace
}  // namespace vantrell
