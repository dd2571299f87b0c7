#include "convert/orientation.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codecs/decoder_fixtures.hpp"

namespace vantrell {
namespace {

using decoder_fixtures::exif_with_orientation;
using decoder_fixtures::same_pixels;

// 3x2 picture, pixel k (A..F, row by row) holds the value k+1 in every byte of the pixel, so
// the layout's pixel size is exercised but the picture reads as letters.
DecodedImage letters(PixelLayout layout) {
    auto image = make_image(3, 2, layout);
    const std::size_t pixel = bytes_per_pixel(layout);
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t b = 0; b < pixel; ++b)
            image->pixels.data()[k * pixel + b] = static_cast<std::byte>(k + 1);
    return std::move(*image);
}

std::string read_letters(const DecodedImage& image) {
    std::string text;
    const std::size_t pixel = bytes_per_pixel(image.layout);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (y != 0) text += '/';
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::byte* p = image.row<std::byte>(y) + x * pixel;
            for (std::size_t b = 1; b < pixel; ++b)
                if (p[b] != p[0]) return "torn pixel";
            text += static_cast<char>('A' + std::to_integer<int>(p[0]) - 1);
        }
    }
    return text;
}

TEST(Orientation, EachValueStandsTheLettersUprightInEveryLayout) {
    // ABC/DEF as stored, and how each EXIF value must show it.
    const char* upright[] = {"",         "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                             "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};
    for (const PixelLayout layout : all_layouts)
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout)
                                            << ", orientation " << int{orientation});
            DecodedImage image = letters(layout);
            ASSERT_TRUE(apply_orientation(image, orientation));
            EXPECT_EQ(read_letters(image), upright[orientation]);
            EXPECT_EQ(image.layout, layout);
        }
}

TEST(Orientation, OutOfRangeValuesChangeNothing) {
    for (const std::uint8_t orientation : {0, 9, 255}) {
        DecodedImage image = letters(PixelLayout::Rgb8);
        ASSERT_TRUE(apply_orientation(image, orientation));
        EXPECT_EQ(read_letters(image), "ABC/DEF");
    }
}

// Pictures larger than the turn's tiles, odd sizes: each transform undone by its inverse.
TEST(Orientation, TransformsUndoEachOtherAcrossTileEdges) {
    struct Case {
        std::uint8_t first, second;
    };
    const Case cases[] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 8}, {8, 6}, {7, 7}, {6, 6}};
    std::mt19937 random(7);
    auto original = make_image(131, 67, PixelLayout::Rgb8);
    for (std::size_t i = 0; i < original->pixels.size(); ++i)
        original->pixels.data()[i] = static_cast<std::byte>(random());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.first} << " then " << int{c.second});
        auto image = make_image(131, 67, PixelLayout::Rgb8);
        std::memcpy(image->pixels.data(), original->pixels.data(), original->pixels.size());
        ASSERT_TRUE(apply_orientation(*image, c.first));
        ASSERT_TRUE(apply_orientation(*image, c.second));
        if (c.first == 6 && c.second == 6) {
            // Two clockwise quarter turns are a half turn.
            ASSERT_TRUE(apply_orientation(*image, 3));
        }
        EXPECT_TRUE(same_pixels(*image, *original));
    }
}

// Flips move pixels within the picture; a turn needs a second one, which the budget must hold
// beside the first.
TEST(Orientation, ATurnNeedsRoomForASecondPictureAndFlipsNone) {
    const std::size_t picture = 3 * 2 * 3;
    DecodedImage image = letters(PixelLayout::Rgb8);
    const auto refused = apply_orientation(image, 6, 2 * picture - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
    EXPECT_EQ(read_letters(image), "ABC/DEF");
    ASSERT_TRUE(apply_orientation(image, 3, picture));
    EXPECT_EQ(read_letters(image), "FED/CBA");
    ASSERT_TRUE(apply_orientation(image, 6, 2 * picture));
    EXPECT_EQ(read_letters(image), "CF/BE/AD");
}

TEST(Orientation, ExifTagIsReadFromEitherByteOrderAndFromAnApp1Payload) {
    for (const bool big_endian : {false, true})
        for (const bool lead : {false, true})
            for (std::uint16_t value = 1; value <= 8; ++value)
                EXPECT_EQ(exif_orientation(exif_with_orientation(value, big_endian, lead)), value)
                    << big_endian << lead;
}

TEST(Orientation, BrokenOrOutOfRangeExifMeansUpright) {
    const auto valid = exif_with_orientation(6);
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"value 0", exif_with_orientation(0)},
        {"value 9", exif_with_orientation(9, true)},
        {"not TIFF", decoder_fixtures::Bytes(valid.size(), std::byte{'x'})},
        {"cut inside the entry", {valid.begin(), valid.begin() + 30}},
        {"cut inside the header", {valid.begin(), valid.begin() + 6}},
    };
    auto far_ifd = valid;
    far_ifd[4] = std::byte{0xF0};  // IFD0 offset beyond the blob
    cases.push_back({"IFD outside", far_ifd});
    auto wrong_type = valid;
    wrong_type[24] = std::byte{2};  // orientation stored as ASCII
    cases.push_back({"wrong type", wrong_type});
    for (const Case& c : cases)
        EXPECT_EQ(exif_orientation(c.bytes), 1) << c.name;
    // An entry count past the end of the blob: the entries that are there still count.
    auto huge_count = valid;
    huge_count[8] = std::byte{0xFF};
    huge_count[9] = std::byte{0xFF};
    EXPECT_EQ(exif_orientation(huge_count), 6);
}

}  // namespace
}  // namespace vantrell
