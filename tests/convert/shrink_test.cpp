/*
 * Tests how the target size of a shrink is chosen and what the shrink does to the samples.
 * Pictures are built sample by sample from a fill function, as seeded noise, steps or flat colour,
 * and read back as floats whatever their layout. One group demands the same bytes as a reference
 * implementation over many layouts and sizes; the others check clamping, rounding, flat colour,
 * release of the source and refusals against values worked out in the tests. Sources that are
 * needed again are copied first, because shrinking consumes its input.
 */
#include "convert/shrink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "convert/shrink_reference.hpp"

namespace vantrell {
namespace {

// ---- shrink_size ----

TEST(ShrinkSize, Table) {
    struct Case {
        std::uint32_t width, height;
        std::optional<std::uint32_t> limit;
        std::optional<ImageSize> expected;
    };
    // The longer edge is held to the limit and the other follows in proportion: 1000x4096 at 2048
    // is a scale of one half, so 500x2048. An edge that would round to 0 becomes 1, which is also
    // why a limit of 0 gives 1x1. No value means that the picture keeps its size.
    const Case cases[] = {
        {4032, 3024, 2048, ImageSize{2048, 1536}},
        {5000, 10, 100, ImageSize{100, 1}},  // 0.2 rounds to 0, raised to 1
        {300, 200, 300, std::nullopt},
        {2048, 1000, 2048, std::nullopt},  // equal is not greater
        {1000, 4096, 2048, ImageSize{500, 2048}},
        {3, 2, 1, ImageSize{1, 1}},
        {4032, 3024, std::nullopt, std::nullopt},
        {100, 50, 4000, std::nullopt},        // never enlarged
        {1001, 3, 2, ImageSize{2, 1}},        // 1001 * 2/1001 and 0.0059...
        {5, 3, 2, ImageSize{2, 1}},           // 1.2 rounds down
        {4, 3, 2, ImageSize{2, 2}},           // 1.5 rounds away from zero
        {4000, 2, 1000, ImageSize{1000, 1}},  // 0.5 rounds to 1
        {std::numeric_limits<std::uint32_t>::max(), 1, 7, ImageSize{7, 1}},
        {10, 10, 0, ImageSize{1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " limit "
                                        << (c.limit ? std::to_string(*c.limit) : "none"));
        EXPECT_EQ(shrink_size(c.width, c.height, c.limit), c.expected);
    }
}

// ---- fixtures ----

const char* layout_name(PixelLayout layout) {
    // There is no default label, so a compiler can warn when a layout has no case here. The names
    // also go into the parameterised test names, so they must stay plain letters and digits.
    switch (layout) {
        case PixelLayout::Gray8:
            return "Gray8";
        case PixelLayout::GrayAlpha8:
            return "GrayAlpha8";
        case PixelLayout::Rgb8:
            return "Rgb8";
        case PixelLayout::Rgba8:
            return "Rgba8";
        case PixelLayout::Gray16:
            return "Gray16";
        case PixelLayout::GrayAlpha16:
            return "GrayAlpha16";
        case PixelLayout::Rgb16:
            return "Rgb16";
        case PixelLayout::Rgba16:
            return "Rgba16";
        case PixelLayout::Rgb32F:
            return "Rgb32F";
        case PixelLayout::Rgba32F:
            return "Rgba32F";
    }
    return "?";
}

float top_of(PixelLayout layout) {
    // For floats this is nominal white, not a bound on the samples: the noise below goes past it
    // on purpose.
    switch (sample_type(layout)) {
        case SampleType::U8:
            return 255.0f;
        case SampleType::U16:
            return 65535.0f;
        case SampleType::F32:
            return 1.0f;
    }
    return 0.0f;
}

void set_sample(DecodedImage& image, std::size_t index, float value) {
    // The index runs over the whole picture from the start of row 0, so this relies on rows lying
    // back to back without padding. Integer layouts drop any fraction, and the value must already
    // fit the sample type, since converting an out-of-range float to an integer is undefined.
    switch (sample_type(image.layout)) {
        case SampleType::U8:
            image.row<std::uint8_t>(0)[index] = static_cast<std::uint8_t>(value);
            break;
        case SampleType::U16:
            image.row<std::uint16_t>(0)[index] = static_cast<std::uint16_t>(value);
            break;
        case SampleType::F32:
            image.row<float>(0)[index] = value;
            break;
    }
}

std::size_t sample_count(const DecodedImage& image) {
    // Widening the first factor makes the whole product a std::size_t, so it does not wrap at 32
    // bits.
    return std::size_t{image.width} * image.height * channel_count(image.layout);
}

// A picture whose sample i (counting every channel) is fill(i, channel).
DecodedImage make_filled(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                         const std::function<float(std::size_t, unsigned)>& fill) {
    DecodedImage image = *make_image(width, height, layout);
    const unsigned channels = channel_count(layout);
    // Samples are filled in rising order, one call each, so a fill that draws from a random
    // generator gives the same picture on every run.
    for (std::size_t i = 0; i < sample_count(image); ++i)
        set_sample(image, i, fill(i, static_cast<unsigned>(i % channels)));
    return image;
}

// Noise over the whole range; float pictures reach a little past 0..1 as HDR decodes do.
DecodedImage make_noise(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                        unsigned seed) {
    std::mt19937 random(seed);
    const float top = top_of(layout);
    const bool is_float = sample_type(layout) == SampleType::F32;
    std::uniform_real_distribution<float> real(-0.25f, 1.25f);
    // Whole numbers up to 65535 are exact in a float, so passing them through the fill function
    // loses nothing.
    std::uniform_int_distribution<std::uint32_t> whole(0, static_cast<std::uint32_t>(top));
    return make_filled(layout, width, height, [&](std::size_t, unsigned) {
        return is_float ? real(random) : static_cast<float>(whole(random));
    });
}

DecodedImage copy_of(const DecodedImage& image) {
    DecodedImage copy = *make_image(image.width, image.height, image.layout);
    // The copy has the same size and layout, so its buffer is as long as the source's and one
    // block copy carries all rows.
    std::memcpy(copy.pixels.data(), image.pixels.data(), image.pixels.size());
    return copy;
}

float read_sample(const DecodedImage& image, std::size_t index) {
    // Undoes the flat index: in a three-channel picture 11 wide, sample 100 is channel 1 of pixel
    // 33, which lies at x 0, y 3.
    const unsigned channels = channel_count(image.layout);
    const auto pixel = static_cast<std::uint32_t>(index / channels);
    return reference::sample(image, pixel % image.width, pixel / image.width,
                             static_cast<unsigned>(index % channels));
}

// Bit-for-bit equality with the reference, naming the first sample that differs.
void expect_matches_reference(const DecodedImage& source, std::uint32_t width,
                              std::uint32_t height) {
    const DecodedImage expected = reference::shrink(source, width, height);
    auto shrunk = shrink(copy_of(source), width, height);
    // A failed assertion here leaves this helper only; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(shrunk) << shrunk.error();
    ASSERT_EQ(shrunk->width, width);
    ASSERT_EQ(shrunk->height, height);
    ASSERT_EQ(shrunk->layout, source.layout);
    ASSERT_EQ(shrunk->pixels.size(), expected.pixels.size());
    // The whole buffers are compared first; samples are looked at singly only to name the place of
    // a mismatch.
    if (std::memcmp(shrunk->pixels.data(), expected.pixels.data(), expected.pixels.size()) == 0)
        return;
    for (std::size_t i = 0; i < sample_count(expected); ++i) {
        const float got = read_sample(*shrunk, i);
        const float want = read_sample(expected, i);
        // Comparing bytes rather than values tells -0 from +0 and lets a NaN equal a NaN with the
        // same bits, which != would report as different.
        if (std::memcmp(&got, &want, sizeof got) != 0) {
            ADD_FAILURE() << "sample " << i << ": got " << got << ", reference " << want;
            return;
        }
    }
}

// ---- shrink against the reference ----

struct Resize {
    std::uint32_t width, height, new_width, new_height;
};

const Resize resizes[] = {
    {37, 23, 11, 7},                          // non-integer ratios on both axes
    {320, 240, 100, 75},                      // 3.2
    {64, 48, 1, 1},      {5000, 10, 100, 1},  // extreme aspect
    {3, 2, 1, 1},                             // limit 1
    {7, 5, 3, 2},                             // windows clipped at both edges
    {1, 1, 1, 1},        {101, 1, 10, 1},
    {1, 97, 1, 13},      {33, 40, 33, 17},  // one axis keeps its length
    {4, 3, 9, 7},                           // enlarging uses the unstretched kernel
};

class ShrinkMatchesReference : public testing::TestWithParam<std::tuple<PixelLayout, Resize>> {};

TEST_P(ShrinkMatchesReference, BitForBit) {
    const auto [layout, r] = GetParam();
    // The seed comes from the source size, so 37x23 uses 4870 on every run and a failure can be
    // repeated.
    const DecodedImage source = make_noise(layout, r.width, r.height, r.width * 131 + r.height);
    expect_matches_reference(source, r.new_width, r.new_height);
}

// Gives names such as Rgb8_37x23_to_11x7. GoogleTest needs them unique within the suite and made
// of letters, digits and underscores, so two equal entries in the size table would clash.
std::string resize_name(const testing::TestParamInfo<ShrinkMatchesReference::ParamType>& info) {
    const PixelLayout layout = std::get<0>(info.param);
    const Resize r = std::get<1>(info.param);
    return std::string(layout_name(layout)) + "_" + std::to_string(r.width) + "x" +
           std::to_string(r.height) + "_to_" + std::to_string(r.new_width) + "x" +
           std::to_string(r.new_height);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, ShrinkMatchesReference,
                         testing::Combine(testing::ValuesIn(all_layouts),
                                          testing::ValuesIn(resizes)),
                         resize_name);

// Infinities and NaN from a float decode spread through their windows but never leave the
// channel range.
TEST(Shrink, NonFiniteFloatSamplesStayInRange) {
    for (const PixelLayout layout : {PixelLayout::Rgb32F, PixelLayout::Rgba32F}) {
        SCOPED_TRACE(layout_name(layout));
        DecodedImage source = make_noise(layout, 40, 30, 7);
        // All three indices fit both layouts: 40x30 has 3600 samples with three channels and 4800
        // with four. In the three-channel picture sample 100 is channel 1 at x 33, y 0.
        set_sample(source, 100, std::numeric_limits<float>::infinity());
        set_sample(source, 1000, -std::numeric_limits<float>::infinity());
        set_sample(source, 2000, std::numeric_limits<float>::quiet_NaN());
        expect_matches_reference(source, 13, 9);
        auto shrunk = shrink(copy_of(source), 13, 9);
        ASSERT_TRUE(shrunk);
        for (std::size_t i = 0; i < sample_count(*shrunk); ++i) {
            const float v = read_sample(*shrunk, i);
            // A NaN fails both comparisons, so this also proves that none is left in the result.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "sample " << i << " is " << v;
        }
    }
}

// ---- properties that do not depend on the reference ----

// A black-to-white step makes Lanczos ring past both ends of the range; those samples must
// clamp to the ends instead of wrapping.
TEST(Shrink, OvershootClampsToChannelRange) {
    for (const PixelLayout layout :
         {PixelLayout::Gray8, PixelLayout::Gray16, PixelLayout::Rgb32F}) {
        SCOPED_TRACE(layout_name(layout));
        const float top = top_of(layout);
        const std::uint32_t width = 48, new_width = 20;
        const unsigned channels = channel_count(layout);
        const DecodedImage source = make_filled(layout, width, 2, [&](std::size_t i, unsigned) {
            // Dividing by the channels gives the pixel and the remainder by the width its column,
            // so both rows are black for x below 24 and at the top value from there on.
            return (i / channels) % width < width / 2 ? 0.0f : top;
        });
        // Past the range even after rounding, so only the clamp can bring them back.
        const float margin = sample_type(layout) == SampleType::F32 ? 0.0f : 0.5f;
        const auto raw = reference::unclamped(source, new_width, 1);
        // These two guard the test itself: if the filter did not ring this far, the checks below
        // would pass without a clamp. For Gray8 the peak must exceed 255.5, which rounds to 256
        // and would wrap to 0 in a byte.
        ASSERT_GT(*std::max_element(raw.begin(), raw.end()), top + margin);
        ASSERT_LT(*std::min_element(raw.begin(), raw.end()), -margin);

        auto shrunk = shrink(copy_of(source), new_width, 1);
        ASSERT_TRUE(shrunk);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const float v = read_sample(*shrunk, i);
            if (raw[i] >= top) {
                EXPECT_EQ(v, top) << "sample " << i;
            }
            if (raw[i] <= 0.0f) {
                EXPECT_EQ(v, 0.0f) << "sample " << i;
            }
            // For integer samples, half a step is the furthest that rounding can move a value once
            // it is clamped.
            EXPECT_NEAR(v, std::clamp(raw[i], 0.0f, top), 0.5f) << "sample " << i;
        }
    }
}

// Two pixels into one give both the same weight, 0.5 exactly, and the height keeps its single
// row, so the result is the plain mean: halves must round away from zero.
TEST(Shrink, HalvesRoundAwayFromZero) {
    struct Case {
        PixelLayout layout;
        float left, right, expected;
    };
    // The mean of 10 and 11 is 10.5 and must give 11, where rounding halves to even would give 10.
    // The pair 65534 and 65535 does the same right at the top of the range. The float case is not
    // rounded, so its mean of 0.5 stays.
    const Case cases[] = {
        {PixelLayout::Gray8, 10, 11, 11},
        {PixelLayout::Gray8, 11, 12, 12},
        {PixelLayout::Gray8, 0, 1, 1},
        {PixelLayout::Gray16, 1000, 1001, 1001},
        {PixelLayout::Gray16, 65534, 65535, 65535},
        {PixelLayout::Rgb32F, 0.25f, 0.75f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << layout_name(c.layout) << " " << c.left << ", " << c.right);
        const unsigned channels = channel_count(c.layout);
        // The first group of channels is the left pixel and the second the right one: in Rgb32F
        // samples 0 to 2 take the left value and 3 to 5 the right.
        auto shrunk = shrink(
            make_filled(c.layout, 2, 1,
                        [&](std::size_t i, unsigned) { return i < channels ? c.left : c.right; }),
            1, 1);
        ASSERT_TRUE(shrunk);
        for (unsigned ch = 0; ch < channels; ++ch)
            EXPECT_EQ(read_sample(*shrunk, ch), c.expected);
    }
}

// Weights are normalised and alpha is filtered on its own: flat colour stays exactly flat
// whatever the alpha beside it does.
TEST(Shrink, FlatColourStaysFlatUnderVaryingAlpha) {
    for (const PixelLayout layout : all_layouts) {
        SCOPED_TRACE(layout_name(layout));
        const float top = top_of(layout);
        const unsigned channels = channel_count(layout);
        // Alpha, where there is one, is the last channel, so an index below this count is colour.
        const unsigned colours = has_alpha(layout) ? channels - 1 : channels;
        std::mt19937 random(3);
        const bool is_float = sample_type(layout) == SampleType::F32;
        // Each colour channel gets its own level, so channels mixed up with each other would show
        // too. In 8 bits channel 0 is 51 and channel 1 is 114.75, rounded to 115 because an
        // integer sample must hold the value exactly.
        const auto colour = [&](unsigned c) {
            const float v = top * (0.2f + 0.25f * static_cast<float>(c));
            return is_float ? v : std::round(v);
        };
        const DecodedImage source = make_filled(layout, 53, 31, [&](std::size_t, unsigned c) {
            if (c < colours) return colour(c);
            return is_float ? static_cast<float>(random() % 1000) / 999.0f
                            : static_cast<float>(random() % (static_cast<unsigned>(top) + 1));
        });
        auto shrunk = shrink(copy_of(source), 17, 12);
        ASSERT_TRUE(shrunk);
        bool alpha_varies = false;
        for (std::size_t i = 0; i < sample_count(*shrunk); ++i) {
            const auto c = static_cast<unsigned>(i % channels);
            const float v = read_sample(*shrunk, i);
            if (c < colours) {
                if (is_float) {
                    // Float weights add up to 1 only within rounding, so a tiny error is allowed
                    // here. In integer layouts the final rounding removes it, and the match is
                    // exact.
                    ASSERT_NEAR(v, colour(c), 1e-6f) << "sample " << i;
                } else {
                    ASSERT_EQ(v, colour(c)) << "sample " << i;
                }
            } else {
                // Index channels - 1 is the alpha of the first pixel; one later alpha that differs
                // from it is enough.
                alpha_varies = alpha_varies || v != read_sample(*shrunk, channels - 1);
            }
        }
        // Without this a constant alpha would let the test pass while proving nothing. Layouts
        // without alpha never reach the branch that sets the flag, so it must stay false for them.
        EXPECT_EQ(alpha_varies, has_alpha(layout));
    }
}

TEST(Shrink, ReleasesTheSource) {
    DecodedImage source = make_noise(PixelLayout::Rgba8, 30, 20, 1);
    auto shrunk = shrink(std::move(source), 10, 7);
    ASSERT_TRUE(shrunk);
    // Reading the moved-from picture is the point here: its buffer must be gone, so that a large
    // source does not stay in memory beside the result.
    EXPECT_EQ(source.pixels.data(), nullptr);
}

TEST(Shrink, RefusesEmptyPicturesAndSizes) {
    struct Case {
        const char* what;
        // A function rather than a picture, because shrinking takes its input over; each case
        // builds its own just before the call.
        std::function<DecodedImage()> source;
        std::uint32_t width, height;
    };
    const auto noise = [] { return make_noise(PixelLayout::Rgb8, 8, 8, 2); };
    const Case cases[] = {
        {"zero width", noise, 0, 4},
        {"zero height", noise, 4, 0},
        {"no pixels",
         [] {
             return DecodedImage{8, 8, PixelLayout::Rgb8, {}};
         },
         4, 4},
        {"buffer too small",
         [] {
             // The buffer holds 8 * 8 * 3 = 192 bytes, but once relabelled as 16-bit the picture
             // would need 384. Reading it by its layout would run past the end.
             DecodedImage image = make_noise(PixelLayout::Rgb8, 8, 8, 2);
             image.layout = PixelLayout::Rgb16;
             return image;
         },
         4, 4},
        {"zero-sized source",
         [] {
             // Zero columns need zero bytes, so the empty buffer agrees with the size here and a
             // check of the buffer length alone would let this through.
             return DecodedImage{0, 5, PixelLayout::Gray8, {}};
         },
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shrunk = shrink(c.source(), c.width, c.height);
        ASSERT_FALSE(shrunk);
        // One kind covers bad targets and bad sources alike; the text is only required to say
        // something.
        EXPECT_EQ(shrunk.error().kind, OutputFailureKind::NothingToShrink);
        EXPECT_FALSE(shrunk.error().text.empty());
    }
}

}  // namespace
}  // namespace vantrell
