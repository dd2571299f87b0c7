// The colour boxes of HEIF and AVIF and the colour spaces of JPEG XL, read by the decoders
// that stand in for the system's where it has none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/colour_fixtures.hpp"
#include "convert/convert_file.hpp"
#include "convert/decode_input.hpp"
#include "convert/posix_image_fixtures.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace colour_fixtures;
using decoder_fixtures::max_difference;

// Saturated and mixed colours, where the spaces differ most.
const test::Quadrants vivid{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {40, 90, 230, 255}, {250, 200, 30, 255}};

// Runs the whole conversion and returns the bytes of the written PNG. A gtest ASSERT cannot be
// used in a function that returns a value, so a failure is thrown, which gtest reports as a failed
// test.
std::vector<std::byte> converted(const std::filesystem::path& input) {
    ConvertOptions options;
    options.format = OutputFormat::Png;
    options.out_dir = input.parent_path() / "out";
    const auto output = convert_file({0, input}, options);
    if (!output) throw std::runtime_error("the conversion failed");
    return test::read_file(*output);
}

DecodedImage decoded(const std::filesystem::path& path) {
    auto image = decode_with_library(path);
    if (!image) throw std::runtime_error("the output does not decode");
    return std::move(*image);
}

struct Case {
    const char* name;
    const char* file;
    std::vector<std::byte> bytes;
    // What the decoder hands over.
    ColourDescription colour;
};

// Each picture is read twice: raw, to see the description and the pixels as stored, and through
// the whole conversion. The converted PNG must match the raw pixels turned to sRGB by the
// reference. That reference uses the same Display P3 profile in every case, so code points,
// profile and codec stream all have to lead to one result.
TEST(PosixColour, HeifAvifAndJpegXlDescriptionsReachSrgb) {
    const Bytes p3 = display_p3_profile();
    const auto heif = [&](test::HeifCodec codec, const Bytes& icc,
                          std::optional<std::array<std::uint16_t, 2>> nclx,
                          bool colour_box = true) {
        test::HeifFixture fixture;
        fixture.codec = codec;
        fixture.colours = vivid;
        fixture.icc = icc;
        fixture.nclx = nclx;
        fixture.colour_box = colour_box;
        auto bytes = test::encode_heif(fixture);
        if (!bytes) throw std::runtime_error("this libheif cannot encode the fixture");
        return *bytes;
    };
    test::JxlFixture jxl;
    jxl.colours = vivid;
    jxl.icc = p3;
    // In nclx, 12 stands for the Display P3 primaries and 13 for the sRGB transfer curve. The two
    // cases that pass false write no colour box, yet expect the same code points, which must then
    // come from the coded stream.
    const Case cases[] = {
        {"HEIC, Display P3 by nclx",
         "p3.heic",
         heif(test::HeifCodec::Hevc, {}, std::array<std::uint16_t, 2>{12, 13}),
         {{}, CodePoints{12, 13}}},
        {"HEIC, Display P3 profile",
         "p3.heic",
         heif(test::HeifCodec::Hevc, p3, std::nullopt),
         {p3, {}}},
        {"AVIF, Display P3 by nclx",
         "p3.avif",
         heif(test::HeifCodec::Av1, {}, std::array<std::uint16_t, 2>{12, 13}),
         {{}, CodePoints{12, 13}}},
        {"HEIC, Display P3 only in the HEVC stream",
         "p3.heic",
         heif(test::HeifCodec::Hevc, {}, std::array<std::uint16_t, 2>{12, 13}, false),
         {{}, CodePoints{12, 13}}},
        {"AVIF, Display P3 only in the AV1 stream",
         "p3.avif",
         heif(test::HeifCodec::Av1, {}, std::array<std::uint16_t, 2>{12, 13}, false),
         {{}, CodePoints{12, 13}}},
        {"lossless JPEG XL, Display P3 profile", "p3.jxl", test::encode_jxl(jxl), {p3, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / c.file;
        test::write_file(path, c.bytes);
        auto raw = decode_with_wic(path);
        ASSERT_TRUE(raw.has_value()) << raw.error().text;
        if (c.colour.icc.empty())
            EXPECT_EQ(raw->colour, c.colour);
        else  // libjxl may hand back its own rendering of the same space
            EXPECT_FALSE(raw->colour.icc.empty());
        // The reference gets the profile as an argument, so the pixels go in without a description
        // of their own.
        raw->colour = {};
        const DecodedImage expected = reference_to_srgb(*raw, p3);
        // Proves that the colours really have to move. If the raw pixels were already within 1 of
        // the reference, the last check would pass without any colour conversion.
        ASSERT_GT(max_difference(*raw, expected), 20);
        test::write_file(dir / "written.png", converted(path));
        EXPECT_LE(max_difference(decoded(dir / "written.png"), expected), 1);
    }
}

TEST(PosixColour, HeifInSrgbConvertsAsAnUntaggedPictureOfItsPixels) {
    test::TempDir dir;
    test::HeifFixture fixture;
    fixture.colours = vivid;
    // Primaries 1 are those of BT.709, which sRGB shares; with transfer 13 this describes sRGB
    // itself.
    fixture.nclx = std::array<std::uint16_t, 2>{1, 13};
    test::write_file(dir / "srgb.heic", *test::encode_heif(fixture));
    const auto raw = decode_with_wic(dir / "srgb.heic");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->colour.code_points, (CodePoints{1, 13}));
    // A folder of its own lets both inputs keep the stem srgb, and gives each its own out folder,
    // so neither output has to be numbered.
    std::filesystem::create_directories(dir / "plain");
    test::write_file(dir / "plain" / "srgb.png", decoder_fixtures::encode_png(*raw));
    // Whole files are compared, so a colour conversion that shifted even one pixel by a rounding
    // step would fail.
    EXPECT_EQ(converted(dir / "srgb.heic"), converted(dir / "plain" / "srgb.png"));
}

TEST(PosixColour, HeifAndAvifProfilesBuiltToCostWithoutBoundConvertAsUntagged) {
    const Bytes shared_elements = icc_profile(
        {{"wtpt", white_point_tag()},
         {"D2B0", float_pipeline({curve_set({segmented_curve(65535, 1.0f)}, true)}, 64, true)}});
    const Bytes huge_grid =
        icc_profile({{"wtpt", white_point_tag()}, {"A2B0", lut16_tag(3, 15, 255, false)}});
    for (test::HeifCodec codec : {test::HeifCodec::Hevc, test::HeifCodec::Av1}) {
        for (const Bytes* icc : {&shared_elements, &huge_grid}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(codec)) + " " +
                         std::to_string(icc->size()));
            test::TempDir dir;
            test::HeifFixture fixture;
            fixture.codec = codec;
            fixture.colours = vivid;
            fixture.icc = *icc;
            const auto bytes = test::encode_heif(fixture);
            ASSERT_TRUE(bytes.has_value());
            const auto path =
                dir / (codec == test::HeifCodec::Hevc ? "hostile.heic" : "hostile.avif");
            test::write_file(path, *bytes);
            const auto raw = decode_with_wic(path);
            ASSERT_TRUE(raw.has_value()) << raw.error().text;
            // The decoder still hands the profile over byte for byte. It is the later conversion
            // that must do without it, and then write the same file as for the plain PNG of these
            // pixels.
            EXPECT_EQ(raw->colour.icc, *icc);
            std::filesystem::create_directories(dir / "plain");
            test::write_file(dir / "plain" / "hostile.png", decoder_fixtures::encode_png(*raw));
            EXPECT_EQ(converted(path), converted(dir / "plain" / "hostile.png"));
        }
    }
}

TEST(PosixColour, LossyJpegXlComesOutOfLibjxlInSrgb) {
    test::TempDir dir;
    test::JxlFixture fixture;
    fixture.colours = vivid;
    fixture.icc = display_p3_profile();
    fixture.lossy = true;
    test::write_file(dir / "p3.jxl", test::encode_jxl(fixture));
    const auto raw = decode_with_wic(dir / "p3.jxl");
    ASSERT_TRUE(raw.has_value()) << raw.error().text;
    // The pixels are already sRGB here, so no description may be left: with one, the conversion
    // would transform the colours a second time.
    EXPECT_TRUE(raw->colour.empty());

    // The quadrants' colours as sRGB, against the middle of each quadrant.
    DecodedImage stored = *make_image(4, 1, PixelLayout::Rgba8);
    const test::Rgba colours[] = {vivid.top_left, vivid.top_right, vivid.bottom_left,
                                  vivid.bottom_right};
    for (std::size_t i = 0; i < 4; ++i)
        std::memcpy(stored.row<std::uint8_t>(0) + i * 4, colours[i].data(), 4);
    const DecodedImage expected = reference_to_srgb(stored, fixture.icc);
    // At least one channel has to move by more than 20. Pixels left in Display P3 would therefore
    // miss the tolerance of 8 below.
    ASSERT_GT(max_difference(stored, expected), 20);
    const std::uint32_t xs[] = {raw->width / 4, raw->width * 3 / 4};
    const std::uint32_t ys[] = {raw->height / 4, raw->height * 3 / 4};
    // i / 2 picks the row and i % 2 the column, which matches the order of the colours above: i =
    // 2 is bottom left. The tolerance of 8 leaves room for lossy coding, and alpha is not
    // compared.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* pixel = raw->row<std::uint8_t>(ys[i / 2]) + std::size_t{xs[i % 2]} * 4;
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected.row<std::uint8_t>(0)[i * 4 + c], 8) << i << c;
    }
}

}  // namespace
}  // namespace vantrell
