/*
 * Checks how a TIFF's tags are turned into a decoding plan, without any TIFF file: tags are built
 * in memory, plan_tiff_decode is called, and the plan's fields or the failure kind are compared.
 * The plan settles how the data is read, the output layout, the colour conversion, the sample
 * unpacking, the alpha channel and the use of the colour profile. Later tests check the numbers
 * behind two conversions, the L*a*b* scales and matrix from lab_decode and the YCbCr tables from
 * ycbcr_decode. The small tag builders at the top nest, so a test case names just what sets it
 * apart.
 */
#include "convert/codecs/tiff_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/colour_math.hpp"

namespace vantrell {
namespace {

using Colour = TiffPlan::Colour;

// Builds the common starting point: a photometric is set, there is no extra sample and the data is
// not tiled. Members left out, such as planar and compression, keep the defaults of TiffTags until
// a builder below changes them.
TiffTags tags(std::uint16_t photometric, std::uint16_t samples, std::uint16_t bits,
              std::uint16_t format = SAMPLEFORMAT_UINT) {
    return {.samples = samples,
            .bits = bits,
            .sample_format = format,
            .photometric = photometric,
            .first_extra_sample = std::nullopt,
            .tiled = false};
}

// This names the kind of the first extra sample but does not raise the sample count, so the caller
// must count it already: RGB with alpha is tags(PHOTOMETRIC_RGB, 4, 16), not 3.
TiffTags with_alpha(TiffTags t, std::uint16_t kind = EXTRASAMPLE_UNASSALPHA) {
    t.first_extra_sample = kind;
    return t;
}

// The builders take the tags by value and return the changed copy, which is what lets them nest,
// as in tiled(separate(tags(...))).
TiffTags separate(TiffTags t) {
    t.planar = PLANARCONFIG_SEPARATE;
    return t;
}

TiffTags tiled(TiffTags t) {
    t.tiled = true;
    return t;
}

TiffTags compressed(TiffTags t, std::uint16_t compression) {
    t.compression = compression;
    return t;
}

// The photometric stays unset here, so the plan has to infer the colour from the sample count:
// three samples mean RGB and one means gray.
TiffTags unnamed(std::uint16_t samples) {
    TiffTags t;
    t.samples = samples;
    t.bits = 8;
    return t;
}

TEST(TiffPlan, PicksStrategyLayoutAndColourFromTheTags) {
    struct Case {
        std::string_view name;
        TiffTags tags;
        TiffRead read;
        PixelLayout layout;
        Colour colour;
        bool straight_samples;  // only for Scanlines and Tiles
    };
    // The last column is true where the stored samples already have the order, number and depth of
    // the output. Four stored samples for a three-channel layout, separate planes, or 4 bits
    // widened to 8 each make it false. Tiling alone does not: tiled 8-bit RGB is still straight.
    const Case cases[] = {
        {"RGB", tags(PHOTOMETRIC_RGB, 3, 8), TiffRead::Scanlines, PixelLayout::Rgb8, Colour::Direct,
         true},
        {"RGB, alpha", with_alpha(tags(PHOTOMETRIC_RGB, 4, 16)), TiffRead::Scanlines,
         PixelLayout::Rgba16, Colour::Direct, true},
        {"RGB, extra sample that is no alpha",
         with_alpha(tags(PHOTOMETRIC_RGB, 4, 8), EXTRASAMPLE_UNSPECIFIED), TiffRead::Scanlines,
         PixelLayout::Rgb8, Colour::Direct, false},
        {"RGB, separate planes", separate(tags(PHOTOMETRIC_RGB, 3, 8)), TiffRead::Scanlines,
         PixelLayout::Rgb8, Colour::Direct, false},
        {"RGB, tiled", tiled(tags(PHOTOMETRIC_RGB, 3, 8)), TiffRead::Tiles, PixelLayout::Rgb8,
         Colour::Direct, true},
        {"gray, 16 bits, alpha, tiled", tiled(with_alpha(tags(PHOTOMETRIC_MINISBLACK, 2, 16))),
         TiffRead::Tiles, PixelLayout::GrayAlpha16, Colour::Direct, true},
        {"gray, 4 bits, tiled", tiled(tags(PHOTOMETRIC_MINISBLACK, 1, 4)), TiffRead::Tiles,
         PixelLayout::Gray8, Colour::Direct, false},
        {"RGB, separate planes, tiled", tiled(separate(tags(PHOTOMETRIC_RGB, 3, 8))),
         TiffRead::Tiles, PixelLayout::Rgb8, Colour::Direct, false},
        {"no photometric, three samples", unnamed(3), TiffRead::Scanlines, PixelLayout::Rgb8,
         Colour::Direct, true},
        {"no photometric, one sample", unnamed(1), TiffRead::Scanlines, PixelLayout::Gray8,
         Colour::Direct, true},
        {"gray, 4 bits", tags(PHOTOMETRIC_MINISBLACK, 1, 4), TiffRead::Scanlines,
         PixelLayout::Gray8, Colour::Direct, false},
        {"gray, 12 bits, alpha", with_alpha(tags(PHOTOMETRIC_MINISWHITE, 2, 12)),
         TiffRead::Scanlines, PixelLayout::GrayAlpha16, Colour::Direct, false},
        {"gray, 32-bit unsigned", tags(PHOTOMETRIC_MINISBLACK, 1, 32), TiffRead::Scanlines,
         PixelLayout::Gray16, Colour::Direct, false},
        {"gray, float", tags(PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_IEEEFP),
         TiffRead::Scanlines, PixelLayout::Rgb32F, Colour::Direct, false},
        {"RGB, half float", tags(PHOTOMETRIC_RGB, 3, 16, SAMPLEFORMAT_IEEEFP), TiffRead::Scanlines,
         PixelLayout::Rgb32F, Colour::Direct, false},
        {"RGB, void sample format", tags(PHOTOMETRIC_RGB, 3, 8, SAMPLEFORMAT_VOID),
         TiffRead::Scanlines, PixelLayout::Rgb8, Colour::Direct, true},
        {"palette", tags(PHOTOMETRIC_PALETTE, 1, 4), TiffRead::Scanlines, PixelLayout::Rgb8,
         Colour::Palette, false},
        {"CMYK", tags(PHOTOMETRIC_SEPARATED, 4, 8), TiffRead::Scanlines, PixelLayout::Rgb8,
         Colour::Cmyk, false},
        {"CMYK, float, alpha", with_alpha(tags(PHOTOMETRIC_SEPARATED, 5, 32, SAMPLEFORMAT_IEEEFP)),
         TiffRead::Scanlines, PixelLayout::Rgba32F, Colour::Cmyk, false},
        {"CMYK, separate planes, tiled", tiled(separate(tags(PHOTOMETRIC_SEPARATED, 4, 16))),
         TiffRead::Tiles, PixelLayout::Rgb16, Colour::Cmyk, false},
        {"L*a*b*", tags(PHOTOMETRIC_CIELAB, 3, 16), TiffRead::Scanlines, PixelLayout::Rgb16,
         Colour::Lab, false},
        {"ITU L*a*b*, alpha", with_alpha(tags(PHOTOMETRIC_ITULAB, 4, 8)), TiffRead::Scanlines,
         PixelLayout::Rgba8, Colour::Lab, false},
        {"YCbCr", tags(PHOTOMETRIC_YCBCR, 3, 8), TiffRead::Ycbcr, PixelLayout::Rgb8, Colour::Ycbcr,
         false},
        {"YCbCr in JPEG comes as RGB", compressed(tags(PHOTOMETRIC_YCBCR, 3, 8), COMPRESSION_JPEG),
         TiffRead::Scanlines, PixelLayout::Rgb8, Colour::Direct, true},
        {"LogLuv",
         compressed(tags(PHOTOMETRIC_LOGLUV, 3, 32, SAMPLEFORMAT_IEEEFP), COMPRESSION_SGILOG24),
         TiffRead::Scanlines, PixelLayout::Rgb16, Colour::Xyz, false},
        {"LogL", compressed(tags(PHOTOMETRIC_LOGL, 1, 32, SAMPLEFORMAT_IEEEFP), COMPRESSION_SGILOG),
         TiffRead::Scanlines, PixelLayout::Gray16, Colour::Luminance, false},
        // What libtiff's RGBA interface renders, or refuses with its own words.
        {"YCbCr, separate planes", separate(tags(PHOTOMETRIC_YCBCR, 3, 8)), TiffRead::Rgba,
         PixelLayout::Rgb8, Colour::Ycbcr, false},
        {"YCbCr, 16 bits", tags(PHOTOMETRIC_YCBCR, 3, 16), TiffRead::Rgba, PixelLayout::Rgb8,
         Colour::Ycbcr, false},
        {"LogLuv without its codec", tags(PHOTOMETRIC_LOGLUV, 3, 16), TiffRead::Rgba,
         PixelLayout::Rgb8, Colour::Xyz, false},
        {"inks other than CMYK",
         [] {
             // These tags equal the plain CMYK row except for the ink set, so the ink set alone
             // moves the read from Scanlines to Rgba.
             TiffTags t = tags(PHOTOMETRIC_SEPARATED, 4, 8);
             t.inkset = INKSET_MULTIINK;
             return t;
         }(),
         TiffRead::Rgba, PixelLayout::Rgb8, Colour::Cmyk, false},
        {"RGB of two samples", tags(PHOTOMETRIC_RGB, 2, 8), TiffRead::Rgba, PixelLayout::Rgb8,
         Colour::Direct, false},
        {"colour filter array", tags(PHOTOMETRIC_CFA, 1, 8), TiffRead::Rgba, PixelLayout::Rgb8,
         Colour::Direct, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = plan_tiff_decode(c.tags);
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->read, c.read);
        EXPECT_EQ(plan->colour, c.colour);
        // For the Rgba rows the layout and straight_samples columns are placeholders and are not
        // compared. The read strategy and the colour are checked for them too, so this must stay
        // below those two checks.
        if (c.read == TiffRead::Rgba) continue;
        EXPECT_EQ(plan->layout, c.layout);
        EXPECT_EQ(plan->straight_samples, c.straight_samples);
    }
}

TEST(TiffPlan, RefusesSampleFormatsItCannotRead) {
    // Several rows sit one step from tags that are accepted: a palette of one 4-bit sample plans
    // but one with two samples does not, L*a*b* plans at 8 bits but not at 4, and YCbCr plans at
    // 16 bits but not at 24. When support is widened, the matching row has to move to the tests of
    // accepted tags.
    const TiffTags cases[] = {
        tags(PHOTOMETRIC_RGB, 3, 8, SAMPLEFORMAT_COMPLEXINT),
        tags(PHOTOMETRIC_RGB, 3, 24),
        tags(PHOTOMETRIC_MINISBLACK, 1, 0),
        tags(PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_IEEEFP),
        // Refused before libtiff's RGBA interface could be asked.
        tags(PHOTOMETRIC_YCBCR, 3, 24),
        // Kinds of samples a colour has no formula for.
        tags(PHOTOMETRIC_PALETTE, 1, 32),
        tags(PHOTOMETRIC_PALETTE, 2, 8),
        tags(PHOTOMETRIC_PALETTE, 1, 16, SAMPLEFORMAT_IEEEFP),
        tags(PHOTOMETRIC_CIELAB, 3, 4),
        tags(PHOTOMETRIC_ICCLAB, 3, 32, SAMPLEFORMAT_IEEEFP),
        tags(PHOTOMETRIC_YCBCR, 3, 8, SAMPLEFORMAT_IEEEFP),
        compressed(tags(PHOTOMETRIC_LOGLUV, 3, 16, SAMPLEFORMAT_IEEEFP), COMPRESSION_SGILOG),
        compressed(separate(tags(PHOTOMETRIC_LOGLUV, 3, 32, SAMPLEFORMAT_IEEEFP)),
                   COMPRESSION_SGILOG),
    };
    for (const TiffTags& t : cases) {
        const auto plan = plan_tiff_decode(t);
        // Dereferencing the photometric is valid because each row is built by tags(), which sets
        // it; a row made with unnamed() would break this message.
        ASSERT_FALSE(plan) << "photometric " << *t.photometric << ", " << t.samples
                           << " samples of " << t.bits << " bits, format " << t.sample_format;
        EXPECT_EQ(plan.error().kind, DecodeFailureKind::Unsupported) << plan.error();
    }
}

TEST(TiffPlan, AlphaAndGrayChannels) {
    const auto associated =
        plan_tiff_decode(with_alpha(tags(PHOTOMETRIC_RGB, 4, 8), EXTRASAMPLE_ASSOCALPHA));
    ASSERT_TRUE(associated);
    // The index counts stored samples from 0, so alpha after R, G and B is 3.
    EXPECT_EQ(associated->alpha, 3);
    EXPECT_TRUE(associated->associated_alpha);

    const auto straight = plan_tiff_decode(with_alpha(tags(PHOTOMETRIC_MINISBLACK, 3, 8)));
    ASSERT_TRUE(straight);
    // Of the three stored samples, 0 is gray, 1 is alpha and 2 is not used.
    EXPECT_EQ(straight->alpha, 1);
    EXPECT_FALSE(straight->associated_alpha);
    EXPECT_EQ(straight->layout, PixelLayout::GrayAlpha8);
    // Each entry gives the stored sample that fills one output channel. GrayAlpha8 has two
    // channels, so the last two entries are -1.
    EXPECT_EQ(straight->source, (std::array{0, 1, -1, -1}));

    // No float gray layout: the gray sample fills R, G and B, alpha stays fourth.
    const auto float_gray =
        plan_tiff_decode(with_alpha(tags(PHOTOMETRIC_MINISBLACK, 2, 32, SAMPLEFORMAT_IEEEFP)));
    ASSERT_TRUE(float_gray);
    EXPECT_EQ(float_gray->layout, PixelLayout::Rgba32F);
    EXPECT_EQ(float_gray->source, (std::array{0, 0, 0, 1}));

    const auto min_is_white = plan_tiff_decode(tags(PHOTOMETRIC_MINISWHITE, 1, 8));
    ASSERT_TRUE(min_is_white);
    EXPECT_TRUE(min_is_white->min_is_white);
}

TEST(TiffPlan, OddDepthsAndSignedSamplesStretchToTheWorkingDepth) {
    const auto four = plan_tiff_decode(tags(PHOTOMETRIC_MINISBLACK, 1, 4));
    ASSERT_TRUE(four);
    EXPECT_TRUE(four->unpacks);
    EXPECT_EQ(four->working, SampleType::U8);
    // Sixteen codes are spread over 0 to 255 in steps of 255 / 15 = 17, so the top code reaches
    // full white exactly.
    EXPECT_EQ(four->levels, (std::vector<std::uint16_t>{0, 17, 34, 51, 68, 85, 102, 119, 136, 153,
                                                        170, 187, 204, 221, 238, 255}));

    const auto twelve = plan_tiff_decode(tags(PHOTOMETRIC_MINISBLACK, 1, 12));
    ASSERT_TRUE(twelve);
    // The table has one entry for each of the 2^12 codes, so a sample can be used as an index
    // directly.
    ASSERT_EQ(twelve->levels.size(), 4096u);
    EXPECT_EQ(twelve->levels[0], 0);
    EXPECT_EQ(twelve->levels[2048], 32776);  // 2048 * 65535 / 4095, rounded
    EXPECT_EQ(twelve->levels[4095], 65535);

    // Signed values move up by half the range: the most negative becomes 0.
    const auto signed16 = plan_tiff_decode(tags(PHOTOMETRIC_MINISBLACK, 1, 16, SAMPLEFORMAT_INT));
    ASSERT_TRUE(signed16);
    EXPECT_EQ(signed16->working, SampleType::U16);
    // The table is indexed by the raw bits, not by the signed value. 0x8000 is -32768 and becomes
    // 0, 0xFFFF is -1 and becomes 32767, 0 becomes 32768, and 0x7FFF is 32767 and becomes 65535.
    EXPECT_EQ(signed16->levels[0x8000], 0);
    EXPECT_EQ(signed16->levels[0xFFFF], 32767);
    EXPECT_EQ(signed16->levels[0], 32768);
    EXPECT_EQ(signed16->levels[0x7FFF], 65535);

    // Read as stored: 8 and 16-bit unsigned, 32-bit float, and L*a*b* whose sign is the
    // encoding's business; 32-bit integers and other floats unpack without a table.
    const struct {
        TiffTags tags;
        bool unpacks;
    } unpacking[] = {
        {tags(PHOTOMETRIC_RGB, 3, 16), false},
        {tags(PHOTOMETRIC_RGB, 3, 32, SAMPLEFORMAT_IEEEFP), false},
        {tags(PHOTOMETRIC_CIELAB, 3, 8), false},
        {tags(PHOTOMETRIC_RGB, 3, 8, SAMPLEFORMAT_INT), true},
        {tags(PHOTOMETRIC_RGB, 3, 32, SAMPLEFORMAT_INT), true},
        {tags(PHOTOMETRIC_RGB, 3, 64, SAMPLEFORMAT_IEEEFP), true},
    };
    for (const auto& c : unpacking) {
        const auto plan = plan_tiff_decode(c.tags);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->unpacks, c.unpacks)
            << c.tags.bits << " bits, format " << c.tags.sample_format;
        // A table is expected just where samples are unpacked and have at most 16 bits, which here
        // is the signed 8-bit row. A table for 32-bit samples would need 2^32 entries.
        EXPECT_EQ(plan->levels.empty(), !c.unpacks || c.tags.bits > 16);
    }
}

TEST(TiffPlan, SeparatePlanesOfAWholePixelColourGatherAtTheWorkingDepth) {
    // The CMYK conversion needs the inks of a pixel together, while separate planes deliver one
    // ink at a time. The planes are therefore gathered into whole pixels first, with the alpha
    // sample included: 5 samples * 2 bytes = 10.
    const auto cmyk = plan_tiff_decode(separate(with_alpha(tags(PHOTOMETRIC_SEPARATED, 5, 16))));
    ASSERT_TRUE(cmyk);
    EXPECT_TRUE(cmyk->separate_planes);
    EXPECT_TRUE(cmyk->gathers);
    EXPECT_EQ(cmyk->pixel_bytes, 10u);  // all five samples, 16 bits each

    // In RGB each plane fills one output channel, so no gathering is needed. The 4-bit samples
    // widen to 8 bits, which makes three channels of one byte each.
    const auto rgb = plan_tiff_decode(separate(tags(PHOTOMETRIC_RGB, 3, 4)));
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->gathers);
    EXPECT_EQ(rgb->pixel_bytes, 3u);  // straight into the output layout

    // One sample has no planes to gather.
    const auto gray = plan_tiff_decode(separate(tags(PHOTOMETRIC_MINISBLACK, 1, 8)));
    ASSERT_TRUE(gray);
    EXPECT_FALSE(gray->separate_planes);
}

TEST(TiffPlan, OrientationAndProfile) {
    // Values from 1 to 8 pass through unchanged. Those outside that range, 0 and 9 here, fall back
    // to 1, upright, and do not fail the file.
    const struct {
        std::uint16_t tag;
        std::uint8_t orientation;
    } orientations[] = {{1, 1}, {6, 6}, {8, 8}, {0, 1}, {9, 1}};
    for (const auto& c : orientations) {
        TiffTags t = tags(PHOTOMETRIC_RGB, 3, 8);
        t.orientation = c.tag;
        EXPECT_EQ(plan_tiff_decode(t)->orientation, c.orientation) << "tag " << c.tag;
    }

    // The photometric decides what an embedded profile is for: it describes gray, palette, and
    // YCbCr pixels once they are RGB, but for CMYK it is what converts the inks. YCbCr keeps the
    // same answer with and without JPEG compression, although the two are read in different ways.
    const struct {
        TiffTags tags;
        TiffProfileUse use;
    } profiles[] = {
        {tags(PHOTOMETRIC_MINISBLACK, 1, 8), TiffProfileUse::Describes},
        {tags(PHOTOMETRIC_PALETTE, 1, 8), TiffProfileUse::Describes},
        {tags(PHOTOMETRIC_YCBCR, 3, 8), TiffProfileUse::Describes},
        {compressed(tags(PHOTOMETRIC_YCBCR, 3, 8), COMPRESSION_JPEG), TiffProfileUse::Describes},
        {tags(PHOTOMETRIC_SEPARATED, 4, 8), TiffProfileUse::ConvertsCmyk},
        // Inverted gray and the colours with formulas of their own ignore it.
        {tags(PHOTOMETRIC_MINISWHITE, 1, 8), TiffProfileUse::Ignored},
        {tags(PHOTOMETRIC_CIELAB, 3, 8), TiffProfileUse::Ignored},
        {tags(PHOTOMETRIC_CFA, 1, 8), TiffProfileUse::Ignored},
    };
    for (const auto& c : profiles)
        EXPECT_EQ(plan_tiff_decode(c.tags)->profile, c.use)
            << "photometric " << *c.tags.photometric;
}

TEST(TiffPlan, CodecsAreAskedForWhatThePlanReads) {
    // Both halves of the condition matter: each false case below keeps one of the two, a log
    // photometric without a log codec or a log codec with an RGB photometric.
    EXPECT_TRUE(asks_log_codec_for_floats(COMPRESSION_SGILOG, PHOTOMETRIC_LOGL));
    EXPECT_TRUE(asks_log_codec_for_floats(COMPRESSION_SGILOG24, PHOTOMETRIC_LOGLUV));
    EXPECT_FALSE(asks_log_codec_for_floats(COMPRESSION_NONE, PHOTOMETRIC_LOGLUV));
    EXPECT_FALSE(asks_log_codec_for_floats(COMPRESSION_SGILOG, PHOTOMETRIC_RGB));
    // The request needs JPEG compression and YCbCr together. JPEG data tagged as RGB has nothing
    // to convert, and uncompressed YCbCr has no JPEG codec to ask.
    EXPECT_TRUE(
        asks_jpeg_codec_for_rgb(compressed(tags(PHOTOMETRIC_YCBCR, 3, 8), COMPRESSION_JPEG)));
    EXPECT_FALSE(
        asks_jpeg_codec_for_rgb(compressed(tags(PHOTOMETRIC_RGB, 3, 8), COMPRESSION_JPEG)));
    EXPECT_FALSE(asks_jpeg_codec_for_rgb(tags(PHOTOMETRIC_YCBCR, 3, 8)));
}

// The linear sRGB of an L*a*b* pixel as the decoder works it out.
std::array<float, 3> lab_pixel(const LabDecode& lab, float raw_l, float raw_a, float raw_b) {
    // L* is only scaled, while a* and b* also get an offset because some encodings store their
    // zero in mid range. In 8-bit ICC L*a*b*, 128 stands for 0, so the offset must cancel 128 *
    // scale.
    const auto xyz = lab_to_xyz(raw_l * lab.l_scale, raw_a * lab.scale[0] + lab.offset[0],
                                raw_b * lab.scale[1] + lab.offset[1], lab.white);
    return apply_matrix(lab.to_rgb, xyz);
}

TEST(TiffLab, EveryEncodingsWhiteIsSrgbWhite) {
    // The samples of L* 100, a* 0, b* 0 in each encoding (CIELab's a*, b* as signed values).
    const struct {
        // The neutral codes follow from each encoding: ICC L*a*b* puts zero at 128 in 8 bits and
        // at 128 * 257 = 32896 in 16 bits, and the ITU form puts it at 128 for a* but 96 for b*.
        std::uint16_t photometric;
        std::uint16_t bits;
        std::array<float, 3> white;
    } cases[] = {
        {PHOTOMETRIC_CIELAB, 8, {255, 0, 0}},     {PHOTOMETRIC_CIELAB, 16, {65535, 0, 0}},
        {PHOTOMETRIC_ICCLAB, 8, {255, 128, 128}}, {PHOTOMETRIC_ICCLAB, 16, {65535, 32896, 32896}},
        {PHOTOMETRIC_ITULAB, 8, {255, 128, 96}},
    };
    // The two white points are those of D50 and D65. Both must end at R = G = B = 1, so the matrix
    // has to adapt the file's own white to that of sRGB and not merely convert XYZ.
    for (const std::array<float, 2>& chromaticity :
         {std::array{0.3457f, 0.3585f}, std::array{0.3127f, 0.3290f}}) {
        for (const auto& c : cases) {
            const auto lab = lab_decode(c.photometric, c.bits, chromaticity);
            ASSERT_TRUE(lab);
            const auto rgb = lab_pixel(*lab, c.white[0], c.white[1], c.white[2]);
            for (float channel : rgb)
                EXPECT_NEAR(channel, 1.0f, 2e-3f) << "photometric " << c.photometric << ", "
                                                  << c.bits << " bits, white x " << chromaticity[0];
        }
    }
    // Black has no rounded scale to carry through, so its tolerance is much tighter than the one
    // for white.
    const auto black = lab_decode(PHOTOMETRIC_CIELAB, 8, std::array{0.3457f, 0.3585f});
    for (float channel : lab_pixel(*black, 0, 0, 0))
        EXPECT_NEAR(channel, 0.0f, 1e-6f);
}

TEST(TiffLab, NeedsAWhitePointWithSomeLuminance) {
    // L*a*b* is relative to a white point, so a file without one cannot be converted and there is
    // no silent default.
    EXPECT_EQ(lab_decode(PHOTOMETRIC_CIELAB, 8, std::nullopt).error().kind,
              DecodeFailureKind::Corrupt);
    // Going from chromaticity to XYZ divides by y, so a y of 0 gives no usable white.
    EXPECT_EQ(lab_decode(PHOTOMETRIC_CIELAB, 8, std::array{0.3f, 0.0f}).error().kind,
              DecodeFailureKind::Corrupt);
}

// The defaults are 2 by 2 subsampling, the BT.601 luma weights and a reference range as black and
// white pairs for Y, Cb and Cr: 0 to 255 for luma, and 128 to 255 for each chroma, so 128 is
// neutral.
YcbcrTags ycbcr_tags(std::array<std::uint16_t, 2> subsampling = {2, 2}) {
    return {subsampling, std::array{0.299f, 0.587f, 0.114f},
            std::array{0.0f, 255.0f, 128.0f, 255.0f, 128.0f, 255.0f}};
}

TEST(TiffYcbcr, TablesTurnCodesIntoRgb) {
    // Unequal factors show a swap of the two directions: the block must come out 4 wide and 1
    // high.
    const auto ycbcr = ycbcr_decode(ycbcr_tags({4, 1}));
    ASSERT_TRUE(ycbcr);
    EXPECT_EQ(ycbcr->block, (std::array<std::uint16_t, 2>{4, 1}));
    // Red depends on luma and Cr, blue on luma and Cb, and green on both chromas, so green adds up
    // three table entries. The sums are neither rounded nor clamped here.
    const auto rgb = [&](int y, int cb, int cr) {
        return std::array{ycbcr->luma[y] + ycbcr->cr_red[cr],
                          ycbcr->luma[y] + ycbcr->cb_green[cb] + ycbcr->cr_green[cr],
                          ycbcr->luma[y] + ycbcr->cb_blue[cb]};
    };
    // For red, code 76, 85, 255 gives R = 76 + 1.402 * 127 = 254.1 and B = 76 - 1.772 * 43 = -0.2.
    // The codes are whole numbers, so the sums miss the ideal colour slightly and the check allows
    // 2 levels.
    const struct {
        std::array<int, 3> code;
        std::array<float, 3> rgb;
    } cases[] = {
        {{128, 128, 128}, {128, 128, 128}},  // neutral chroma: gray
        {{76, 85, 255}, {255, 0, 0}},        // BT.601's red
        {{150, 44, 21}, {0, 255, 0}},        // green
        {{29, 255, 107}, {0, 0, 255}},       // blue
    };
    for (const auto& c : cases) {
        const auto got = rgb(c.code[0], c.code[1], c.code[2]);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.rgb[i], 2.0f)
                << c.code[0] << ' ' << c.code[1] << ' ' << c.code[2] << ", channel " << i;
    }
}

TEST(TiffYcbcr, RefusesOddBlocksAndDegenerateCoefficients) {
    // TIFF allows subsampling factors of 1, 2 and 4. A 3 is outside that set, and a 0 would
    // describe a block with no pixels; both count as Unsupported and not as Corrupt.
    EXPECT_EQ(ycbcr_decode(ycbcr_tags({3, 1})).error().kind, DecodeFailureKind::Unsupported);
    EXPECT_EQ(ycbcr_decode(ycbcr_tags({2, 0})).error().kind, DecodeFailureKind::Unsupported);
    // Green is recovered by dividing by its own luma weight, so a weight of 0 leaves no answer.
    YcbcrTags no_green = ycbcr_tags();
    (*no_green.coefficients)[1] = 0;
    // Index 3 is the white reference of Cb. Setting it to 128, the same as its black reference at
    // index 2, leaves a range of zero to divide by.
    YcbcrTags flat_reference = ycbcr_tags();
    (*flat_reference.reference_black_white)[3] = 128;
    // The subsampling and the weights stay valid here, so the refusal can come only from the
    // absent reference range.
    YcbcrTags missing = ycbcr_tags();
    missing.reference_black_white.reset();
    for (const YcbcrTags& t : {no_green, flat_reference, missing})
        EXPECT_EQ(ycbcr_decode(t).error().kind, DecodeFailureKind::Corrupt);
}

}  // namespace
}  // namespace vantrell
