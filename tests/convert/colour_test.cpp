/*
 * Holds the conversion to sRGB to Little CMS's own results, first on pictures in memory, then on
 * files taken through decoding, conversion and writing. A profile or a pair of code points travels
 * in the picture's colour description; convert_to_srgb changes the pixels in place and empties
 * that description, whether or not it could use it. Profiles that would cost too much are refused,
 * and the picture then has to come out exactly like an untagged one. Because a skipped conversion
 * is silent, tests that expect unchanged pixels lean on others, or on a control profile, to show
 * that usable profiles do move them.
 */
#include "convert/colour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/colour_fixtures.hpp"
#include "convert/convert_file.hpp"
#include "convert/decode_input.hpp"
#include "convert/profile_check.hpp"
#include "support/paths.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace colour_fixtures;
using decoder_fixtures::max_difference;
using decoder_fixtures::same_pixels;

// The RGB cube in 16 steps a channel (gray: 4096 levels), alpha falling across it.
DecodedImage cube_picture(PixelLayout layout) {
    // 64 x 64 is 4096 pixels, one for each of the 16 * 16 * 16 colours. Samples are written
    // through row 0 with an index over the whole picture, which relies on the rows lying back to
    // back without padding.
    DecodedImage image = *make_image(64, 64, layout);
    const unsigned channels = channel_count(layout);
    for (std::uint32_t i = 0; i < 64 * 64; ++i) {
        // Red takes the low four bits of the index, green the next four and blue the top four: i =
        // 0x3A7 gives 7/15, 10/15 and 3/15. Sixteen steps fall on whole samples, as 255/15 = 17
        // and 65535/15 = 4369, so the colours carry no rounding error into the comparison.
        const double rgb[3] = {(i & 15) / 15.0, ((i >> 4) & 15) / 15.0, (i >> 8) / 15.0};
        double values[4] = {rgb[0], rgb[1], rgb[2], 1.0 - i / 4095.0};
        // Gray layouts keep alpha in the second sample, so it moves down from the fourth. Layouts
        // without alpha never reach it, because the loop below stops at their channel count.
        if (is_gray(layout)) {
            values[0] = i / 4095.0;
            values[1] = values[3];
        }
        for (unsigned c = 0; c < channels; ++c) {
            const std::size_t at = std::size_t{i} * channels + c;
            switch (sample_type(layout)) {
                case SampleType::U8:
                    image.row<std::uint8_t>(0)[at] =
                        static_cast<std::uint8_t>(std::lround(values[c] * 255));
                    break;
                case SampleType::U16:
                    image.row<std::uint16_t>(0)[at] =
                        static_cast<std::uint16_t>(std::lround(values[c] * 65535));
                    break;
                case SampleType::F32:
                    image.row<float>(0)[at] = static_cast<float>(values[c]);
                    break;
            }
        }
    }
    return image;
}

// The unit follows the layout: sample steps for 8 and 16 bits, plain float values for F32. A limit
// of 0.01 therefore means any change at all in an integer picture, but a hundredth of the range in
// a float one. Both pictures must share a layout, as only the first is asked for its type.
float difference(const DecodedImage& a, const DecodedImage& b) {
    if (sample_type(a.layout) == SampleType::F32) return max_float_difference(a, b);
    return static_cast<float>(max_difference(a, b));
}

struct LayoutCase {
    PixelLayout layout;
    const char* profile_name;
    Bytes (*profile)();
    // Largest difference from Little CMS's own result, in the layout's steps.
    float tolerance;
};

// Gives the gray profile the signature without arguments that LayoutCase's function pointer needs.
Bytes gray_gamma_22() {
    return gray_profile(2.2);
}

TEST(ConvertToSrgb, EveryLayoutMatchesLittleCmsOnItsOwn) {
    // A tolerance of 0 asks for exactly the reference's samples. One step is allowed only for the
    // 8-bit colour layouts.
    const LayoutCase cases[] = {
        {PixelLayout::Rgb8, "P3", display_p3_profile, 1},
        {PixelLayout::Rgba8, "P3", display_p3_profile, 1},
        {PixelLayout::Rgb8, "Adobe RGB", adobe_rgb_profile, 1},
        {PixelLayout::Rgba8, "Adobe RGB", adobe_rgb_profile, 1},
        {PixelLayout::Rgb16, "P3", display_p3_profile, 0},
        {PixelLayout::Rgba16, "Adobe RGB", adobe_rgb_profile, 0},
        {PixelLayout::Rgb32F, "Adobe RGB", adobe_rgb_profile, 0},
        {PixelLayout::Rgba32F, "P3", display_p3_profile, 0},
        {PixelLayout::Gray8, "gray 2.2", gray_gamma_22, 0},
        {PixelLayout::GrayAlpha8, "gray 2.2", gray_gamma_22, 0},
        {PixelLayout::Gray16, "gray 2.2", gray_gamma_22, 0},
        {PixelLayout::GrayAlpha16, "gray 2.2", gray_gamma_22, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile_name) + " layout " +
                     std::to_string(static_cast<int>(c.layout)));
        const Bytes icc = c.profile();
        DecodedImage image = cube_picture(c.layout);
        // Made before the profile is attached, from the same pixels that are converted below. The
        // guard then asks for a difference above 8 steps where the tolerance is 1, and above 0.008
        // where it is 0.
        const DecodedImage expected = reference_to_srgb(image, icc);
        // The profile moves colours by far more than the tolerance: a skipped conversion fails.
        ASSERT_GT(difference(image, expected), 8 * std::max(c.tolerance, 0.001f));
        image.colour.icc = icc;
        convert_to_srgb(image);
        EXPECT_LE(difference(image, expected), c.tolerance);
        // The pixels are sRGB now, so a profile left behind would make a later reader convert them
        // a second time.
        EXPECT_TRUE(image.colour.empty());
    }
}

TEST(ConvertToSrgb, NclxCodePointsConvertAsTheProfileOfTheirPrimaries) {
    // Display P3 by its numbers (SMPTE EG 432-1 primaries, sRGB's transfer).
    DecodedImage image = cube_picture(PixelLayout::Rgba8);
    const DecodedImage expected = reference_to_srgb(image, display_p3_profile());
    // Primaries come first, then the transfer curve. No ICC profile is attached, so the two
    // numbers are all the conversion has to go on.
    image.colour.code_points = CodePoints{12, 13};
    convert_to_srgb(image);
    EXPECT_LE(max_difference(image, expected), 1);
}

// Takes its bytes by value, so the caller's profile stays whole for the next case. An offset past
// the end throws instead of writing outside the buffer.
Bytes with_byte(Bytes bytes, std::size_t at, std::byte value) {
    bytes.at(at) = value;
    return bytes;
}

TEST(ConvertToSrgb, WhatSaysSrgbOrCannotBeUsedLeavesThePixelsAsTheyAre) {
    const Bytes p3 = display_p3_profile();
    struct Case {
        const char* name;
        PixelLayout layout;
        ColourDescription colour;
    };
    // The pairs after "nclx" are primaries and transfer. Of these only 1 with 13 is sRGB itself;
    // the others have no conversion here and must not be guessed at. Byte 36 starts the signature
    // every ICC profile carries. Byte 128 is the top byte of the big-endian tag count that follows
    // the header, so 0x7F there claims more than two billion tags.
    const Case cases[] = {
        {"nothing said", PixelLayout::Rgb8, {}},
        {"sRGB v4", PixelLayout::Rgb8, {srgb_profile(4.3), {}}},
        {"sRGB v2", PixelLayout::Rgba16, {srgb_profile(2.1), {}}},
        {"nclx BT.709 with sRGB's curve", PixelLayout::Rgb8, {{}, CodePoints{1, 13}}},
        {"nclx unspecified", PixelLayout::Rgb8, {{}, CodePoints{2, 2}}},
        {"nclx BT.709 video curve", PixelLayout::Rgb8, {{}, CodePoints{1, 1}}},
        {"nclx PQ", PixelLayout::Rgb8, {{}, CodePoints{9, 16}}},
        {"nclx unknown primaries", PixelLayout::Rgb8, {{}, CodePoints{99, 13}}},
        {"gray sRGB curve", PixelLayout::Gray16, {gray_profile(0), {}}},
        {"gray profile on colour", PixelLayout::Rgb8, {gray_gamma_22(), {}}},
        {"colour profile on gray", PixelLayout::Gray8, {p3, {}}},
        {"CMYK profile on colour", PixelLayout::Rgb8, {cmyk_profile(), {}}},
        {"first half of a profile",
         PixelLayout::Rgb8,
         {Bytes(p3.begin(), p3.begin() + static_cast<std::ptrdiff_t>(p3.size() / 2)), {}}},
        {"no profile signature", PixelLayout::Rgb8, {with_byte(p3, 36, std::byte{'x'}), {}}},
        {"tag table past the end", PixelLayout::Rgb8, {with_byte(p3, 128, std::byte{0x7F}), {}}},
        {"noise", PixelLayout::Rgb8, {Bytes(600, std::byte{0xA5}), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image = cube_picture(c.layout);
        // The conversion works in place, so the stored pixels have to be kept aside first.
        const DecodedImage before = copy_of(image);
        image.colour = c.colour;
        convert_to_srgb(image);
        EXPECT_TRUE(same_pixels(image, before));
        // The description goes even when nothing was converted, so from here on the picture counts
        // as sRGB.
        EXPECT_TRUE(image.colour.empty());
    }
}

TEST(ConvertToSrgb, TellsSrgbProfilesFromTheirLookalikes) {
    struct Case {
        const char* name;
        Bytes icc;
        bool srgb;
    };
    // False covers both a usable profile of another space and bytes that are no profile, so it
    // does not promise that a conversion will follow. The gamma 2.2 case shares sRGB's primaries,
    // so only a look at the curve can tell it apart.
    const Case cases[] = {
        {"Little CMS sRGB v4", srgb_profile(4.3), true},
        {"Little CMS sRGB v2", srgb_profile(2.1), true},
        {"gray with sRGB's curve", gray_profile(0), true},
        {"sRGB primaries, gamma 2.2", srgb_primaries_gamma_22_profile(), false},
        {"Display P3", display_p3_profile(), false},
        {"Adobe RGB", adobe_rgb_profile(), false},
        {"gray gamma 2.2", gray_profile(2.2), false},
        {"CMYK", cmyk_profile(), false},
        {"empty", {}, false},
        {"noise", Bytes(400, std::byte{0x3C}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_srgb_profile(c.icc), c.srgb);
    }
}

// --- Profiles built to cost without bound -------------------------------------------------

Bytes pipeline_profile(Bytes pipeline) {
    return icc_profile({{"wtpt", white_point_tag()}, {"D2B0", std::move(pipeline)}});
}

// The three inputs match the profile's RGB, while the outputs may be a false claim. The size
// claimed is points cubed * outputs * 2 bytes: 17 points and 3 outputs make 29,478 bytes, but 255
// points and 15 outputs make 497,441,250, and without the table the file holds none of them.
Bytes lut16_profile(unsigned outputs, unsigned points, bool with_table) {
    return icc_profile(
        {{"wtpt", white_point_tag()}, {"A2B0", lut16_tag(3, outputs, points, with_table)}});
}

// Squaring curves then sRGB's colorants: a float pipeline that moves every colour.
Bytes squaring_curves(unsigned segments) {
    const Bytes curve = segmented_curve(segments, 2.0f);
    return curve_set({curve, curve, curve}, false);
}

// The order matters: the curves first square each channel, as 0.5 becomes 0.25, and the matrix
// then takes that linear light to XYZ. White stays white, since 1 squared is 1.
Bytes squaring_profile(unsigned segments) {
    return pipeline_profile(
        float_pipeline({squaring_curves(segments), matrix_element(srgb_to_xyz)}, 2, false));
}

// Elements that all name one curve set, whose channels all name one curve.
Bytes shared_pipeline_profile(unsigned elements, unsigned segments) {
    return pipeline_profile(
        float_pipeline({curve_set({segmented_curve(segments, 1.0f)}, true)}, elements, true));
}

TEST(ProfileCheck, RefusesWhatWouldCostOutOfProportionAndAcceptsRealProfiles) {
    // Twelve sets of three curves with 16 segments add up to 576 segments. Nothing is shared, so
    // it is the sum over the pipeline that has to be noticed.
    std::vector<Bytes> many_curve_sets;
    for (int i = 0; i < 12; ++i)
        many_curve_sets.push_back(squaring_curves(16));
    const Bytes long_curve = segmented_curve(65535, 1.0f);
    // One tag more than the 100 that Little CMS has room for.
    std::vector<IccTag> too_many_tags(101, {"wtpt", white_point_tag()});
    struct Case {
        const char* name;
        Bytes icc;
        // Empty when the profile must be accepted; otherwise the exact reason expected, so a
        // refusal on other grounds fails too.
        std::optional<ProfileRefusal> refusal;
    };
    // Some cases break more than one rule and so fix the order of the checks: 100,000 elements
    // naming one also share data, yet the count must be reported. The 17-point grid appears with
    // and without its table, which shows that the missing bytes cause the refusal and not the
    // grid's size. A float table of 15 inputs with 2 points a side has 2^15 = 32,768 grid points,
    // three values at each.
    const Case cases[] = {
        {"Display P3", display_p3_profile(), std::nullopt},
        {"Adobe RGB", adobe_rgb_profile(), std::nullopt},
        {"sRGB", srgb_profile(), std::nullopt},
        {"gray", gray_profile(2.2), std::nullopt},
        {"CMYK through a table", cmyk_profile(), std::nullopt},
        {"a small float pipeline", squaring_profile(4), std::nullopt},
        {"a 17-point 16-bit table", lut16_profile(3, 17, true), std::nullopt},
        {"elements naming one curve set",
         pipeline_profile(float_pipeline({squaring_curves(4)}, 4, true)),
         ProfileRefusal::SharedData},
        {"channels naming one curve",
         pipeline_profile(float_pipeline(
             {curve_set({segmented_curve(4, 2.0f)}, true), matrix_element(srgb_to_xyz)}, 2, false)),
         ProfileRefusal::SharedData},
        {"100,000 elements naming one", shared_pipeline_profile(100'000, 65535),
         ProfileRefusal::TooManyElements},
        {"curves of 65,535 segments",
         pipeline_profile(
             float_pipeline({curve_set({long_curve, long_curve, long_curve}, false)}, 1, false)),
         ProfileRefusal::TooManySegments},
        {"a float pipeline past its cost",
         pipeline_profile(float_pipeline(many_curve_sets, 12, false)), ProfileRefusal::TooCostly},
        {"a float table of 15 inputs",
         pipeline_profile(float_pipeline({table_element(15, 3)}, 1, false)),
         ProfileRefusal::TooCostly},
        {"255-point grid of 15 outputs, no table", lut16_profile(15, 255, false),
         ProfileRefusal::TableTooLarge},
        {"17-point grid, no table", lut16_profile(3, 17, false), ProfileRefusal::TableTooLarge},
        {"101 tags", icc_profile(too_many_tags), ProfileRefusal::Malformed},
        {"noise", Bytes(600, std::byte{0xA5}), ProfileRefusal::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_profile(c.icc);
        if (c.refusal) {
            // The message reads the cost only when the assertion fails, which is when there is a
            // value to read. The other branch reads the error under the same condition.
            ASSERT_FALSE(checked.has_value()) << checked->per_colour;
            EXPECT_EQ(checked.error(), *c.refusal);
        } else {
            ASSERT_TRUE(checked.has_value()) << static_cast<int>(checked.error());
            // An accepted profile also reports its cost per colour, which callers may compare with
            // a tighter limit of their own.
            EXPECT_LE(checked->per_colour, max_colour_cost);
        }
    }
}

TEST(ConvertToSrgb, RefusedProfilesLeaveThePixelsAsTheyAre) {
    // Small enough that Little CMS alone would take them and move every colour.
    const Bytes control = squaring_profile(4);
    // The first case stores only the curve set, which all four positions name. The second stores
    // both elements, but its three channels name one curve. The third claims a table it does not
    // hold.
    const Bytes cases[] = {
        pipeline_profile(
            float_pipeline({squaring_curves(4), matrix_element(srgb_to_xyz)}, 4, true)),
        pipeline_profile(float_pipeline(
            {curve_set({segmented_curve(4, 2.0f)}, true), matrix_element(srgb_to_xyz)}, 2, false)),
        lut16_profile(15, 255, false),
    };
    // One layout for each sample type, so that no depth gets round the refusal.
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgb16, PixelLayout::Rgba32F}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DecodedImage converted = cube_picture(layout);
        const DecodedImage before = copy_of(converted);
        converted.colour.icc = control;
        convert_to_srgb(converted);
        // Shows that a float pipeline of this kind does convert in this layout. Without it, the
        // unchanged pixels below could just mean that such profiles are never applied.
        EXPECT_GT(difference(converted, before), 0.01f);
        for (const Bytes& icc : cases) {
            // Each profile gets a fresh copy, so a picture changed by one case cannot hide or
            // cause a failure in the next.
            DecodedImage image = copy_of(before);
            image.colour.icc = icc;
            convert_to_srgb(image);
            EXPECT_TRUE(same_pixels(image, before));
            EXPECT_TRUE(image.colour.empty());
        }
    }
}

TEST(ConvertToSrgb, FloatPicturesAffordOnlySmallPipelines) {
    // Curves of 30 segments: cheap once Little CMS has made a table of them for 8 or 16 bits,
    // dear for every pixel of a float picture.
    const Bytes icc = squaring_profile(30);
    // Guards the premise: the profile passes the general check but costs more than a float pixel
    // may. If either limit moved, the comparison below would no longer test the difference between
    // them.
    ASSERT_GT(check_profile(icc)->per_colour, max_float_pixel_cost);
    for (PixelLayout layout : {PixelLayout::Rgb16, PixelLayout::Rgb32F}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DecodedImage image = cube_picture(layout);
        const DecodedImage before = copy_of(image);
        image.colour.icc = icc;
        convert_to_srgb(image);
        // Unchanged is expected for the float picture and changed for the 16-bit one, so the
        // profile must not be refused for both.
        EXPECT_EQ(same_pixels(image, before), layout == PixelLayout::Rgb32F);
    }
}

TEST(ConvertToSrgb, ManyThreadsConvertWithTheSameProfileAtOnce) {
    const Bytes p3 = display_p3_profile();
    const DecodedImage expected = reference_to_srgb(cube_picture(PixelLayout::Rgb16), p3);
    // The vector is filled before any thread starts. Each thread holds a reference to an element,
    // and a later push_back could move the elements away from under it.
    std::vector<DecodedImage> images;
    for (int i = 0; i < 4; ++i) {
        images.push_back(cube_picture(PixelLayout::Rgb16));
        images.back().colour.icc = p3;
    }
    std::vector<std::thread> threads;
    // The loop variable is itself a reference, so the lambda captures the picture in the vector
    // and not a variable that ends with the iteration.
    for (DecodedImage& image : images)
        threads.emplace_back([&image] { convert_to_srgb(image); });
    // All threads are joined before any picture is read, so the comparison sees finished pixels.
    for (std::thread& thread : threads)
        thread.join();
    // Equality is exact because this layout and profile match Little CMS without tolerance on a
    // single thread too.
    for (const DecodedImage& image : images)
        EXPECT_TRUE(same_pixels(image, expected));
}

// --- Files --------------------------------------------------------------------------------

enum class FileFormat { Jpeg, Png, Webp, Tiff };

// The extension follows the format, so files of different formats can share a folder. The empty
// string after the switch is reached only by a value outside the enum.
const char* name_of(FileFormat format) {
    switch (format) {
        case FileFormat::Jpeg:
            return "photo.jpg";
        case FileFormat::Png:
            return "photo.png";
        case FileFormat::Webp:
            return "photo.webp";
        case FileFormat::Tiff:
            return "photo.tif";
    }
    return "";
}

// `picture` saved in the format with `icc` embedded (none when empty).
std::filesystem::path save_tagged(const std::filesystem::path& folder, FileFormat format,
                                  const DecodedImage& picture, const Bytes& icc) {
    // Callers name nested folders that need not exist yet.
    std::filesystem::create_directories(folder);
    const auto path = folder / name_of(format);
    switch (format) {
        case FileFormat::Jpeg: {
            decoder_fixtures::JpegFixture fixture;
            fixture.icc = icc;
            // JPEG is lossy, so the decoded pixels differ from the picture given here. Tests
            // therefore take their reference from a decoded file, not from the original picture.
            test::write_file(path, decoder_fixtures::encode_jpeg(picture, fixture));
            break;
        }
        case FileFormat::Png: {
            auto fixture = decoder_fixtures::png_fixture(picture);
            fixture.icc = icc;
            test::write_file(path, decoder_fixtures::encode_png(fixture));
            break;
        }
        case FileFormat::Webp: {
            // A simple WebP file has no place for a profile, so the encoded picture is wrapped in
            // the extended container, with or without a profile.
            const auto simple = decoder_fixtures::encode_webp_lossless(picture);
            test::write_file(path,
                             decoder_fixtures::webp_container(picture.width, picture.height,
                                                              {{simple, 0, 0}}, {}, false, icc));
            break;
        }
        case FileFormat::Tiff: {
            decoder_fixtures::TiffFixture fixture;
            fixture.icc = icc;
            decoder_fixtures::write_tiff(path, picture, fixture);
            break;
        }
    }
    return path;
}

// Runs the whole conversion and decodes what it wrote, so the result includes what the output
// format did to the pixels. Output goes to a folder beside the input, which keeps it from
// overwriting the source.
DecodedImage converted(const std::filesystem::path& input, OutputFormat format) {
    ConvertOptions options;
    options.format = format;
    options.out_dir = input.parent_path() / "out";
    const auto output = convert_file({0, input}, options);
    // Thrown because a helper that returns a value cannot use a fatal assertion; the test
    // framework reports the exception as a failure.
    if (!output) throw std::runtime_error("the conversion failed");
    return *decode_with_library(*output);
}

// Returns the file itself rather than its pixels, so that comparisons also notice a change in
// metadata or encoding.
std::vector<std::byte> converted_bytes(const std::filesystem::path& input, OutputFormat format) {
    ConvertOptions options;
    options.format = format;
    options.out_dir = input.parent_path() / "out";
    const auto output = convert_file({0, input}, options);
    if (!output) throw std::runtime_error("the conversion failed");
    return test::read_file(*output);
}

// The loops over formats read this list, so a format added to the enum must be added here as well
// or they pass it by.
constexpr FileFormat every_format[] = {FileFormat::Jpeg, FileFormat::Png, FileFormat::Webp,
                                       FileFormat::Tiff};

TEST(ColourFiles, EmbeddedProfilesOfEveryFormatReachSrgb) {
    test::TempDir dir;
    const DecodedImage picture = cube_picture(PixelLayout::Rgb8);
    struct Profile {
        const char* name;
        Bytes icc;
    };
    const Profile profiles[] = {{"P3", display_p3_profile()}, {"Adobe", adobe_rgb_profile()}};
    for (const Profile& profile : profiles) {
        for (FileFormat format : every_format) {
            SCOPED_TRACE(std::string(profile.name) + " " + name_of(format));
            // Each profile and format has a folder of its own, so their output folders stay apart
            // too.
            const auto input =
                save_tagged(dir / profile.name / name_of(format), format, picture, profile.icc);
            // The decoder hands the profile over as embedded, the pixels as stored.
            auto decoded = decode_with_library(input);
            ASSERT_TRUE(decoded.has_value()) << decoded.error();
            EXPECT_EQ(decoded->colour.icc, profile.icc);
            // The description is cleared so that the reference starts from plain stored pixels,
            // with the profile passed separately.
            decoded->colour = {};
            const DecodedImage expected = reference_to_srgb(*decoded, profile.icc);

            // PNG is lossless, so the decoded output shows the converted pixels themselves.
            auto written = converted(input, OutputFormat::Png);
            ASSERT_EQ(written.layout, PixelLayout::Rgba8);
            // Back to RGB to compare: the output's alpha is all 255.
            DecodedImage rgb = *make_image(written.width, written.height, PixelLayout::Rgb8);
            // Copies three of every four bytes, dropping alpha. One index runs over the whole
            // picture, which again relies on rows without padding.
            for (std::size_t i = 0; i < std::size_t{written.width} * written.height; ++i)
                std::memcpy(rgb.row<std::uint8_t>(0) + i * 3, written.row<std::uint8_t>(0) + i * 4,
                            3);
            EXPECT_LE(max_difference(rgb, expected), 1);
        }
    }
}

TEST(ColourFiles, TheSystemDecoderHandsTheProfileOverToo) {
    test::TempDir dir;
    const DecodedImage picture = cube_picture(PixelLayout::Rgb8);
    const Bytes p3 = display_p3_profile();
    for (FileFormat format : {FileFormat::Png, FileFormat::Jpeg}) {
        SCOPED_TRACE(name_of(format));
        // Windows' component hands JPEG profiles over too; Wine's, which runs these tests,
        // only those of PNGs.
        if (format == FileFormat::Jpeg && test::windows_paths()) continue;
        const auto input = save_tagged(dir.path(), format, picture, p3);
        const auto decoded = decode_with_wic(input);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
        // Only the handover is checked here: the bytes must be the embedded profile exactly, as
        // the conversion after it works from them.
        EXPECT_EQ(decoded->colour.icc, p3);
    }
}

TEST(ColourFiles, SrgbTaggedAndUntaggedFilesConvertByteForByteAsBefore) {
    test::TempDir dir;
    const DecodedImage picture = cube_picture(PixelLayout::Rgb8);
    for (FileFormat format : every_format) {
        SCOPED_TRACE(name_of(format));
        const auto untagged = save_tagged(dir / "untagged", format, picture, {});
        // Untagged: nothing happens between decoding and writing.
        const auto raw = decode_with_library(untagged);
        ASSERT_TRUE(raw.has_value());
        EXPECT_TRUE(raw->colour.empty());
        // The output is JPEG and compared as bytes, so an sRGB profile has to skip the conversion
        // outright. A pass through Little CMS that moved a few samples by one step could already
        // change the file. Equal bytes also mean that the source's profile leaves no trace in the
        // output.
        const auto before = converted_bytes(untagged, OutputFormat::Jpg);
        const auto tagged = save_tagged(dir / "tagged", format, picture, srgb_profile(2.1));
        EXPECT_EQ(converted_bytes(tagged, OutputFormat::Jpg), before);
    }
}

TEST(ColourFiles, SixteenBitPngConvertsBeforeItIsBroughtToEightBits) {
    test::TempDir dir;
    // A dark ramp: 8-bit steps there are coarse, so converting after the cut would show.
    DecodedImage picture = *make_image(256, 1, PixelLayout::Rgb16);
    for (std::uint32_t x = 0; x < 256; ++x)
        for (unsigned c = 0; c < 3; ++c)
            picture.row<std::uint16_t>(0)[x * 3 + c] = static_cast<std::uint16_t>(x * 16 + c);
    auto fixture = decoder_fixtures::png_fixture(picture);
    fixture.icc = adobe_rgb_profile();
    test::write_file(dir / "deep.png", decoder_fixtures::encode_png(fixture));
    const DecodedImage wide = reference_to_srgb(picture, fixture.icc);

    const DecodedImage written = converted(dir / "deep.png", OutputFormat::Png);
    for (std::uint32_t x = 0; x < 256; ++x)
        for (unsigned c = 0; c < 3; ++c) {
            // Rounds 16 bits to the nearest 8-bit level: 128 gives 256 / 257 = 0, 129 gives 257 /
            // 257 = 1, and 65535 gives 255.
            const int expected = (wide.row<std::uint16_t>(0)[x * 3 + c] + 128) / 257;
            // Equality without tolerance is the point: cutting to 8 bits first would land on other
            // levels. The output has four samples a pixel, hence the different stride.
            EXPECT_EQ(written.row<std::uint8_t>(0)[x * 4 + c], expected) << x;
        }
}

TEST(ColourFiles, ProfilesBuiltToCostWithoutBoundConvertAsUntagged) {
    test::TempDir dir;
    struct Hostile {
        const char* name;
        Bytes icc;
        bool refused;  // by the check itself, not only for float pixels
    };
    const Hostile profiles[] = {
        {"64 elements naming one curve of 65535 segments", shared_pipeline_profile(64, 65535),
         true},
        {"255-point grid of 15 outputs", lut16_profile(15, 255, false), true},
        {"curves of 30 segments", squaring_profile(30), false},
    };
    struct Input {
        FileFormat format;
        PixelLayout layout;
    };
    const Input inputs[] = {{FileFormat::Jpeg, PixelLayout::Rgb8},
                            {FileFormat::Png, PixelLayout::Rgb8},
                            {FileFormat::Webp, PixelLayout::Rgb8},
                            {FileFormat::Tiff, PixelLayout::Rgb8},
                            {FileFormat::Tiff, PixelLayout::Rgb32F}};
    for (const Input& in : inputs) {
        const DecodedImage picture = cube_picture(in.layout);
        // Two inputs are TIFFs with the same file name, so the layout's number keeps their folders
        // apart.
        const std::string folder = std::to_string(static_cast<int>(in.layout));
        // The same picture without a profile, converted in the same way, is what each profile
        // below must lead to.
        const auto untagged = converted_bytes(
            save_tagged(dir / folder / "untagged" / name_of(in.format), in.format, picture, {}),
            OutputFormat::Png);
        for (const Hostile& hostile : profiles) {
            // Curves of 30 segments are cheap but for a float picture, pixel by pixel.
            if (!hostile.refused && in.layout != PixelLayout::Rgb32F) continue;
            SCOPED_TRACE(std::string(hostile.name) + " " + name_of(in.format) + " " + folder);
            EXPECT_EQ(check_profile(hostile.icc).has_value(), !hostile.refused);
            const auto input = save_tagged(dir / folder / hostile.name / name_of(in.format),
                                           in.format, picture, hostile.icc);
            const auto decoded = decode_with_library(input);
            ASSERT_TRUE(decoded.has_value()) << decoded.error();
            EXPECT_EQ(decoded->layout, in.layout);
            // The decoder passes the profile on as it is. Refusing it is left to the conversion,
            // so decoding must neither fail nor drop it.
            EXPECT_EQ(decoded->colour.icc, hostile.icc);
            EXPECT_EQ(converted_bytes(input, OutputFormat::Png), untagged);
        }
    }
}

// --- CMYK JPEG ----------------------------------------------------------------------------

// The CMYK samples of a JPEG as libjpeg hands them over.
std::vector<std::uint8_t> stored_cmyk(const Bytes& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be set before the decompressor is created. libjpeg's standard one
    // ends the process on a fatal error, which suits only files the tests made themselves.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    // The source reads straight from the caller's bytes without a copy, so they must stay alive
    // until decompression ends.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header, which fills in the defaults, and before decompression starts. A file
    // stored as YCCK is thereby turned into CMYK, but an inversion of the samples is left in
    // place.
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    // The output size is known only once decompression has started, so the buffer cannot be made
    // any earlier.
    std::vector<std::uint8_t> samples(std::size_t{cinfo.output_width} * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline moves on with each row read, so it both places the next row and ends the
        // loop. All rows must be read before the call that finishes decompression.
        JSAMPROW row = samples.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return samples;
}

TEST(ColourFiles, CmykGoesThroughItsProfile) {
    test::TempDir dir;
    // The RGBA layout serves only as a carrier of four bytes a pixel; no alpha is meant.
    DecodedImage ink = *make_image(64, 64, PixelLayout::Rgba8);  // four samples: C, M, Y, K
    // 37 is odd, so each run of 256 bytes holds every value once. A row is 64 * 4 = 256 bytes, and
    // i / 256 * 11 shifts each row by 11 against the one above, so that the rows do not repeat.
    for (std::size_t i = 0; i < ink.pixels.size(); ++i)
        ink.pixels.data()[i] = static_cast<std::byte>((i * 37 + i / 256 * 11) % 256);
    const Bytes profile = cmyk_profile();
    const std::span<const std::uint8_t> stored_ink(ink.row<std::uint8_t>(0), ink.pixels.size());

    decoder_fixtures::JpegFixture jpeg_fixture;
    jpeg_fixture.icc = profile;
    const Bytes jpeg = decoder_fixtures::encode_jpeg(ink, jpeg_fixture);
    test::write_file(dir / "press.jpg", jpeg);
    test::write_file(dir / "plain.jpg", decoder_fixtures::encode_jpeg(ink));
    decoder_fixtures::TiffFixture tiff_fixture;
    tiff_fixture.photometric = 5;  // separated, CMYK
    // Written before the profile is set, as the same fixture then serves for the tagged file.
    decoder_fixtures::write_tiff(dir / "plain.tif", ink, tiff_fixture);
    tiff_fixture.icc = profile;
    decoder_fixtures::write_tiff(dir / "press.tif", ink, tiff_fixture);

    struct Case {
        const char* tagged;
        const char* untagged;
        // The samples as the decoder reads them; the JPEG fixture writes Adobe's marker, so
        // its samples are stored inverted.
        std::vector<std::uint8_t> samples;
        bool inverted;
    };
    // JPEG changes the samples, so its reference starts from what libjpeg reads back from the
    // tagged file. The TIFF's reference starts from the ink itself, which holds only as long as
    // the fixture stores it without loss.
    const Case cases[] = {
        {"press.jpg", "plain.jpg", stored_cmyk(jpeg), true},
        {"press.tif", "plain.tif", {stored_ink.begin(), stored_ink.end()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagged);
        const auto expected = reference_cmyk_to_srgb(c.samples, profile, c.inverted);
        const auto decoded = decode_with_library(dir / c.tagged);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // CMYK is converted during decoding, unlike the other pictures here: the result is already
        // RGB and carries no profile that could be applied again.
        ASSERT_EQ(decoded->layout, PixelLayout::Rgb8);
        EXPECT_TRUE(decoded->colour.empty());
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(int{expected[i]} -
                                             std::to_integer<int>(decoded->pixels.data()[i])));
        EXPECT_LE(worst, 1);
        // Without the profile the plain conversion stays, far from the press's colours.
        const auto plain = decode_with_library(dir / c.untagged);
        ASSERT_TRUE(plain.has_value());
        // Shows that the profile was used: had the decoder ignored it, the two pictures would be
        // alike.
        EXPECT_GT(max_difference(*plain, *decoded), 20);
    }
}

// --- Damaged profiles ---------------------------------------------------------------------

// An APP2 segment of the ICC profile's sequence.
Bytes icc_segment(unsigned number, unsigned count, std::span<const std::byte> data) {
    Bytes segment;
    // The length is given because the lead includes its closing zero byte: 11 letters and the zero
    // make 12. A length measured from the text would stop before it.
    for (char c : std::string_view("ICC_PROFILE\0", 12))
        segment.push_back(static_cast<std::byte>(c));
    // Part numbers count from 1, and the number and the count take one byte each, so a sequence
    // has at most 255 parts.
    segment.push_back(static_cast<std::byte>(number));
    segment.push_back(static_cast<std::byte>(count));
    segment.insert(segment.end(), data.begin(), data.end());
    return segment;
}

TEST(ColourFiles, BrokenProfileSequencesInJpegLeaveThePictureAsStored) {
    test::TempDir dir;
    const DecodedImage picture = cube_picture(PixelLayout::Rgb8);
    test::write_file(dir / "untagged.jpg", decoder_fixtures::encode_jpeg(picture));
    const auto untagged = converted_bytes(dir / "untagged.jpg", OutputFormat::Png);

    const Bytes p3 = display_p3_profile();
    const std::span<const std::byte> whole(p3);
    // Both parts are views into p3, which must outlive them and be longer than 300 bytes.
    const auto first = whole.first(300), rest = whole.subspan(300);
    // The most one segment can carry: 65,535 less 2 bytes of length and the 14-byte lead.
    const Bytes big_piece(65519, std::byte{0});
    const Bytes lead_only = icc_segment(1, 1, {});
    std::vector<Bytes> over_the_limit;
    // 128 full pieces are 8,386,432 bytes, just under the limit of 8,388,608, so 130 of them pass
    // it at 8,517,470. The sequence is otherwise complete and in order, which leaves its size as
    // the only reason to drop it.
    for (unsigned n = 1; n <= 130; ++n)  // 130 full segments: past the 8 MiB limit
        over_the_limit.push_back(icc_segment(n, 130, big_piece));
    struct Case {
        const char* name;
        std::vector<Bytes> segments;
        // Says whether the decoder could join a profile, not whether that profile is usable.
        bool profile_handed_over;
    };
    // Parts are joined by number, so their order in the file does not matter, but a gap, a repeat
    // or disagreeing counts drop the whole sequence. "Lead cut short" loses the count byte and so
    // ends at 13 bytes. "A profile cut short" is a valid sequence of one part: the decoder hands
    // over its 300 bytes, and it is the conversion that must refuse them.
    const Case cases[] = {
        {"in two parts", {icc_segment(1, 2, first), icc_segment(2, 2, rest)}, true},
        {"parts out of order", {icc_segment(2, 2, rest), icc_segment(1, 2, first)}, true},
        {"a part missing", {icc_segment(1, 3, first), icc_segment(3, 3, rest)}, false},
        {"a part twice", {icc_segment(1, 2, first), icc_segment(1, 2, first)}, false},
        {"counts disagree", {icc_segment(1, 2, first), icc_segment(2, 3, rest)}, false},
        {"part number zero", {icc_segment(0, 1, whole)}, false},
        {"part past the count", {icc_segment(2, 1, whole)}, false},
        {"count zero", {icc_segment(1, 0, whole)}, false},
        {"lead cut short", {Bytes(lead_only.begin(), lead_only.end() - 1)}, false},
        {"over the size limit", over_the_limit, false},
        {"a profile cut short", {icc_segment(1, 1, first)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_fixtures::JpegFixture fixture;
        fixture.app2 = c.segments;
        const auto path = dir / c.name / "photo.jpg";
        std::filesystem::create_directories(path.parent_path());
        test::write_file(path, decoder_fixtures::encode_jpeg(picture, fixture));
        const auto decoded = decode_with_library(path);
        // A broken profile must not cost the user the picture, so decoding succeeds in every case.
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(!decoded->colour.icc.empty(), c.profile_handed_over);
        // Only the whole profile converts; anything less leaves the picture as stored.
        if (decoded->colour.icc == p3)
            EXPECT_NE(converted_bytes(path, OutputFormat::Png), untagged);
        else
            EXPECT_EQ(converted_bytes(path, OutputFormat::Png), untagged);
    }
}

}  // namespace
}  // namespace vantrell
