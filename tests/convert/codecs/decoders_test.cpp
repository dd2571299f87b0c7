/*
 * Exercises the image decoders end to end: fixture encoders build PNG, JPEG, GIF, WebP, TIFF and
 * BMP files from known samples, decode_bytes hands the bytes to decode_image, and the picture, its
 * layout and its reported orientation are compared with what was put in. Lossless formats are
 * compared sample by sample, lossy ones within a few steps or against a reference decode of the
 * same file. Cut, damaged and oversized inputs must come back as errors, with the over_budget flag
 * telling a memory refusal from a broken file. TIFF fixtures are written to a temporary directory
 * first and read back, because their encoder takes a path. The helpers at the top serve the
 * sections of several formats.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <png.h>
#include <stb_image.h>
#include <tiffio.h>

#include "convert/orientation.hpp"
#include "decoder_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

// Runs one decode from memory. The span refers to the caller's bytes, which stay alive for the
// call even when a test passes a temporary. Tests of memory limits pass their own budget in place
// of the default.
LibraryDecodeResult decode_bytes(ImageFormat format, const Bytes& bytes,
                                 std::size_t budget = decoder_memory_budget) {
    ByteSource source{std::span<const std::byte>(bytes)};
    return decode_image(format, source, budget);
}

// Copies a prefix, so the original can be cut again at another place. The size must not exceed the
// length of the input, since the end iterator is computed without a check.
Bytes cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// An 8-bit picture from explicit samples, row by row.
DecodedImage picture(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                     std::initializer_list<int> samples) {
    auto image = make_image(width, height, layout);
    std::size_t i = 0;
    for (int s : samples) {
        // The index counts samples, not bytes. A 16-bit layout therefore writes through a uint16_t
        // pointer, so sample 3 lands at byte 6, while the other branch stores one byte per value.
        if (sample_type(layout) == SampleType::U16)
            reinterpret_cast<std::uint16_t*>(image->pixels.data())[i++] =
                static_cast<std::uint16_t>(s);
        else
            image->pixels.data()[i++] = static_cast<std::byte>(s);
    }
    // The list has to fill the picture exactly: a 2x1 GrayAlpha16 picture takes 4 values of 2
    // bytes for its 8 bytes of pixels. A short list would otherwise leave samples unset and make a
    // later comparison fail for the wrong reason.
    EXPECT_EQ(i * bytes_per_sample(layout), image->pixels.size());
    return std::move(*image);
}

// Builds a fixture from rows already packed at the given bit depth. Palette, transparency, EXIF
// and interlacing keep their defaults, so a case sets just what it is about afterwards.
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

// Lets the cases list plain integer literals. The iterator constructor converts every value to a
// byte, which brace initialisation of the vector would reject for non-constant ints as narrowing.
std::vector<std::uint8_t> raw_rows(std::initializer_list<int> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Every bad input must fail with a text, never crash or hand back a picture.
void expect_failures(ImageFormat format, const std::vector<std::pair<std::string, Bytes>>& cases) {
    // Uses non-fatal checks so that one surviving bad input does not hide the cases after it. The
    // error is read inside the if because a successful result holds none.
    for (const auto& [name, bytes] : cases) {
        const auto decoded = decode_bytes(format, bytes);
        EXPECT_FALSE(decoded) << name;
        if (!decoded) {
            EXPECT_FALSE(decoded.error().text.empty()) << name;
        }
    }
}

// A program's standard output, or none when it is not installed or fails.
std::optional<Bytes> run_tool(const std::string& tool, const std::string& arguments) {
    // The shell's own lookup tells a missing program apart before it is started. Both strings go
    // into the command as they stand, so a caller has to quote paths itself.
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    FILE* pipe = popen((tool + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    Bytes out;
    char buffer[65536];
    // The output is binary, so it is gathered by the length fread reports and not as text. A
    // return of 0 ends the loop at end of file or on a read error.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.insert(out.end(), reinterpret_cast<std::byte*>(buffer),
                   reinterpret_cast<std::byte*>(buffer) + got);
    // pclose waits for the program and returns its exit status. Output collected from a run that
    // failed is dropped, because it may be a partial picture.
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// Binary PGM/PPM with maxval 255.
std::optional<DecodedImage> parse_pnm(const Bytes& bytes) {
    // sscanf needs a terminated string and the byte vector has no terminator. Copying at most 64
    // bytes gives it one without duplicating the pixels, and a header of this kind fits well
    // within that.
    std::string text(reinterpret_cast<const char*>(bytes.data()),
                     std::min<std::size_t>(bytes.size(), 64));
    char kind = 0;
    unsigned width = 0, height = 0, maxval = 0;
    int consumed = 0;
    // %n stores a position but does not count as a conversion, so 4 means that kind, width, height
    // and maxval were all read. The position then stands just behind the digits of maxval.
    if (std::sscanf(text.c_str(), "P%c %u %u %u%n", &kind, &width, &height, &maxval, &consumed) !=
        4)
        return std::nullopt;
    auto image = make_image(width, height, kind == '5' ? PixelLayout::Gray8 : PixelLayout::Rgb8);
    // One whitespace byte separates maxval from the pixels. For "P6", "37 23" and "255" on three
    // lines the count stops at 12, and the pixels begin at byte 13. Skipping more whitespace would
    // eat pixels that happen to have such values.
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    // The image is tested first because its size is needed for the second check. Without that
    // check the copy would read past the end of a short output.
    if (!image || bytes.size() < start + image->pixels.size()) return std::nullopt;
    std::memcpy(image->pixels.data(), bytes.data() + start, image->pixels.size());
    return image;
}

// --- PNG ---------------------------------------------------------------------------------

constexpr PixelLayout png_layouts[] = {
    PixelLayout::Gray8,  PixelLayout::GrayAlpha8,  PixelLayout::Rgb8,  PixelLayout::Rgba8,
    PixelLayout::Gray16, PixelLayout::GrayAlpha16, PixelLayout::Rgb16, PixelLayout::Rgba16,
};

// Round-trips the eight layouts in both row orders. PNG is lossless, so the comparison is exact,
// and the pictures carry no EXIF, so the decoder must report the neutral orientation 1.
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

// Each case pairs a PNG form that has no layout of its own with the picture it must widen to.
// Palettes become RGB, low-bit gray is stretched to 0 to 255, and tRNS data of either kind adds an
// alpha channel while the colour samples keep their values.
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
        // Indices are packed from the high bits down. 0x10 is 00 01 followed by padding, giving
        // indices 0 and 1, and 0xB0 is 10 11 followed by padding, giving 2 and 3. Every palette
        // entry is thus used once.
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_PALETTE, 2, raw_rows({0x10, 0xB0}));
        f.palette = palette;
        cases.push_back(
            {"2-bit palette", f,
             picture(2, 2, PixelLayout::Rgb8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7})});
    }
    {
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_PALETTE, 8, raw_rows({0, 1, 2, 3}));
        f.palette = palette;
        // The alpha list is shorter than the palette, which PNG allows. Entries 0 and 1 get 0 and
        // 128, and entries 2 and 3, for which nothing is listed, must come out opaque at 255.
        f.palette_alpha = {0, 128};
        cases.push_back({"palette with tRNS", f,
                         picture(2, 2, PixelLayout::Rgba8,
                                 {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 9, 8, 7, 255})});
    }
    // The same packed bytes read as gray levels 0 to 3. Scaling by 255 / 3 = 85 gives 0, 85, 170
    // and 255, so full white stays full white.
    cases.push_back({"2-bit gray",
                     png_fixture(2, 2, PNG_COLOR_TYPE_GRAY, 2, raw_rows({0x10, 0xB0})),
                     picture(2, 2, PixelLayout::Gray8, {0, 85, 170, 255})});
    {
        PngFixture f = png_fixture(2, 2, PNG_COLOR_TYPE_GRAY, 8, raw_rows({0, 85, 170, 255}));
        // For gray the key is a single sample value. The second pixel equals it and gets alpha 0,
        // but its gray level of 85 is kept and not blanked.
        f.transparent = std::array<std::uint16_t, 3>{85, 0, 0};
        cases.push_back(
            {"gray with tRNS", f,
             picture(2, 2, PixelLayout::GrayAlpha8, {0, 255, 85, 0, 170, 255, 255, 255})});
    }
    {
        PngFixture f = png_fixture(2, 1, PNG_COLOR_TYPE_RGB, 8, raw_rows({1, 2, 3, 1, 2, 4}));
        // A colour key has to match in all three channels. The second pixel, 1 2 4, differs from
        // the key by one step of blue and must stay opaque.
        f.transparent = std::array<std::uint16_t, 3>{1, 2, 3};
        cases.push_back(
            {"RGB with tRNS", f, picture(2, 1, PixelLayout::Rgba8, {1, 2, 3, 0, 1, 2, 4, 255})});
    }
    {
        const std::uint16_t samples[] = {1000, 1001};
        PngFixture f = png_fixture(2, 1, PNG_COLOR_TYPE_GRAY, 16, {});
        // The fixture takes rows as bytes with 16-bit samples in native order, so two samples are
        // copied in as 4 bytes.
        f.rows.resize(4);
        std::memcpy(f.rows.data(), samples, 4);
        // 1000 and 1001 are 0x03E8 and 0x03E9, which share their high byte. A key compared after
        // reduction to 8 bits would make both pixels transparent. The opaque one gets 65535, full
        // scale at this depth.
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

// Decodes the same bytes with stb_image, so an error shared by this project's encoder fixtures and
// decoder cannot cancel itself out. The three files cover a low-bit interlaced palette with alpha,
// interlaced 16-bit RGBA and plain gray with alpha.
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
                // Two 4-bit indices share a byte, the left pixel in the high half. With 11 columns
                // the sixth byte of a row holds one pixel, and its low half is filled with 0.
                const int high = row[x] & 15, low = x + 1 < 11 ? row[x + 1] & 15 : 0;
                f.rows.push_back(static_cast<std::uint8_t>(high << 4 | low));
            }
        // All 16 values a 4-bit index can take need an entry, since the pattern may produce any of
        // them. The largest index gives 240, 120 and 75, so no component overflows a byte.
        for (int i = 0; i < 16; ++i)
            f.palette.push_back({static_cast<std::uint8_t>(i * 16),
                                 static_cast<std::uint8_t>(255 - i * 9),
                                 static_cast<std::uint8_t>(i * 5)});
        // Alpha is given for the first five entries and rises and falls, so it cannot be mistaken
        // for the index. The other eleven entries must be opaque in both decoders.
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
        // stb_image has one entry point per output depth, so the layout our decoder chose picks
        // the matching one. The final 0 asks it to keep the channel count of the file, which the
        // next check compares.
        void* theirs = sample_type(image.layout) == SampleType::U16
                           ? static_cast<void*>(stbi_load_16_from_memory(data, size, &width,
                                                                         &height, &channels, 0))
                           : static_cast<void*>(
                                 stbi_load_from_memory(data, size, &width, &height, &channels, 0));
        // Fatal, because the comparison below reads through this pointer and stb_image returns
        // null on failure.
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(static_cast<unsigned>(channels), channel_count(image.layout));
        // stb_image packs its rows without padding, so one comparison over the whole buffer works
        // as long as our rows are packed too.
        EXPECT_EQ(std::memcmp(theirs, image.pixels.data(), image.pixels.size()), 0);
        stbi_image_free(theirs);
    }
}

// PNG lets the eXIf chunk stand on either side of the image data. For the later position the
// decoder has to go on reading chunks after the last row, or it would report 1 instead of 6.
TEST(PngDecoder, ReadsExifOrientationBeforeOrAfterTheImageData) {
    for (const bool after : {false, true}) {
        const DecodedImage image = pattern_image(3, 2, PixelLayout::Rgb8);
        PngFixture f = png_fixture(3, 2, PNG_COLOR_TYPE_RGB, 8, {});
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
        // The pixels can serve as PNG rows unchanged: 8-bit RGB has 3 x 3 = 9 bytes a row with no
        // padding, 18 bytes for both rows.
        f.rows.assign(bytes, bytes + image.pixels.size());
        f.exif = exif_with_orientation(6, true);
        f.exif_after_image = after;
        const auto decoded = decode_bytes(ImageFormat::Png, encode_png(f));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->exif_orientation, 6) << (after ? "after" : "before");
        EXPECT_TRUE(same_pixels(decoded->image, image));  // the decoder itself never turns
    }
}

// Places the cuts in different stages of reading: before any chunk, inside the header chunk and
// inside the image data. The final check removes 12 bytes, which are the length, type and checksum
// of an IEND chunk, since that chunk has no data of its own.
TEST(PngDecoder, BadFilesFailWithAText) {
    const Bytes valid = encode_png(pattern_image(40, 30, PixelLayout::Rgba8));
    Bytes bad_crc = valid;
    // Exclusive-or changes the byte whatever its value was, so the file is sure to differ from the
    // valid one at this place.
    bad_crc[bad_crc.size() / 2] ^= std::byte{0x55};
    expect_failures(ImageFormat::Png, {
                                          {"empty", {}},
                                          {"signature only", cut(valid, 8)},
                                          {"cut in the header", cut(valid, 20)},
                                          {"cut in the image data", cut(valid, valid.size() / 2)},
                                          {"damaged image data", bad_crc},
                                          {"not a PNG", Bytes(100, std::byte{'x'})},
                                      });
    // Only the IEND chunk missing: the picture is complete and is kept.
    EXPECT_TRUE(decode_bytes(ImageFormat::Png, cut(valid, valid.size() - 12)));
}

TEST(PngDecoder, BudgetIsCheckedBeforeThePictureIsAllocated) {
    // A small real file is given a header that claims 100000 x 100000 pixels. As RGBA that would
    // be 40 GB, so the refusal has to come from the claimed size, before memory is requested or
    // rows are read.
    const Bytes small = encode_png(pattern_image(40, 30, PixelLayout::Rgba8));
    const auto huge = decode_bytes(ImageFormat::Png, with_png_size(small, 100000, 100000));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "Memory limit exceeded");
    EXPECT_TRUE(huge.error().over_budget);
    // The picture and libpng's two rows of its own (each 48 bytes longer than the row).
    constexpr std::size_t needed = 40 * 30 * 4 + 2 * (40 * 4 + 48);
    // The sum is 4800 for the picture plus 2 x 208 for the rows, 5216 bytes in all. One byte less
    // must fail and exactly that much must pass, which fixes both what is counted and that the
    // limit itself is still allowed.
    EXPECT_FALSE(decode_bytes(ImageFormat::Png, small, needed - 1));
    EXPECT_TRUE(decode_bytes(ImageFormat::Png, small, needed));
}

// --- JPEG --------------------------------------------------------------------------------

TEST(JpegDecoder, DecodesGrayAndColourBaselineAndProgressive) {
    for (const PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb8})
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(layout) << progressive);
            // The picture is 3 x 8 = 24 pixels wide and 2 x 8 = 16 high. Flat 8x8 blocks line up
            // with the JPEG blocks, so each reduces to its average and little is lost at the
            // fixture's default quality of 100.
            const DecodedImage image = blocks_picture(3, 2, layout);
            JpegFixture f;
            f.progressive = progressive;
            const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, f));
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded->image.layout, layout);
            EXPECT_EQ(decoded->image.width, 24u);
            EXPECT_EQ(decoded->image.height, 16u);
            // Colour conversion and quantisation round, so exact equality cannot be expected here.
            // Three steps are far below the distance between neighbouring gray blocks, which is
            // 30.
            EXPECT_LE(max_difference(decoded->image, image), 3);
        }
}

// Compares with libjpeg's own command-line program, exactly, on a pattern with strong detail.
// Equality requires the same inverse transform, chroma upsampling and colour conversion. The size
// of 37x23 leaves partly filled blocks at the right and lower edges, where the padding must be
// dropped.
TEST(JpegDecoder, MatchesDjpegExactly) {
    test::TempDir dir;
    for (const PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb8})
        for (const bool progressive : {false, true}) {
            JpegFixture f;
            f.quality = 85;
            f.progressive = progressive;
            const Bytes file = encode_jpeg(pattern_image(37, 23, layout), f);
            const auto path = dir / "pattern.jpg";
            // All four rounds use one file name, so the file of the round before is removed before
            // the next is written.
            std::filesystem::remove(path);
            test::write_file(path, file);
            // The path stands in single quotes because run_tool passes its arguments to the shell
            // untouched.
            const auto output = run_tool("djpeg", "-pnm '" + path.string() + "'");
            // run_tool gives nothing both when the program is missing and when it fails, and
            // either ends the whole test as skipped, not failed.
            if (!output) GTEST_SKIP() << "djpeg is not available";
            const auto reference = parse_pnm(*output);
            ASSERT_TRUE(reference);
            const auto ours = decode_bytes(ImageFormat::Jpeg, file);
            ASSERT_TRUE(ours) << ours.error();
            EXPECT_TRUE(same_pixels(ours->image, *reference));
        }
}

// The RGBA layout serves here merely as a carrier of four 8-bit samples, which the fixture encoder
// writes as C, M, Y and K. The decoded picture must have three channels, with the fourth folded
// into them.
TEST(JpegDecoder, ConvertsAdobeCmykToRgb) {
    // Adobe stores CMYK inverted: 255 means no ink. Block 0 is red, block 1 mid gray.
    auto cmyk = make_image(16, 8, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // With inverted ink each colour is its sample times K / 255. The red block gives 255 x
            // 255 / 255 = 255, then 0 and 0. The gray block gives 255 x 128 / 255 = 128 in all
            // three channels.
            const std::uint8_t red[] = {255, 0, 0, 255}, gray[] = {255, 255, 255, 128};
            std::memcpy(cmyk->row<std::uint8_t>(y) + 4 * x, x < 8 ? red : gray, 4);
        }
    const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(*cmyk));
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->image.layout, PixelLayout::Rgb8);
    // Samples the middle of each 8x8 block, row 4 and columns 4 and 12, where the result is least
    // affected by the neighbouring block.
    const auto* row = decoded->image.row<std::uint8_t>(4);
    const int expected[2][3] = {{255, 0, 0}, {128, 128, 128}};
    for (int block = 0; block < 2; ++block)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(row[(block * 8 + 4) * 3 + c], expected[block][c], 3);
}

// Flips are reported for the orientation step; turns that swap the sides are made as the rows
// come (the picture is never held twice) and the picture arrives upright.
TEST(JpegDecoder, TurnsAsItDecodesAndReportsFlips) {
    // Four samples are written as CMYK.
    for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
        // The sides differ, so a missed or doubled turn shows in the shape as well as in the
        // samples. Neither is a multiple of 8, so the decoder has to turn rows that end inside a
        // block.
        const DecodedImage source = pattern_image(37, 21, layout);
        SCOPED_TRACE(static_cast<int>(layout));
        // Decoding the file without EXIF gives the reference. The compression loss is then the
        // same on both sides, and the turned pictures can be compared exactly.
        const auto stored = decode_bytes(ImageFormat::Jpeg, encode_jpeg(source));
        ASSERT_TRUE(stored) << stored.error();
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(int{orientation});
            JpegFixture f;
            // Even orientations use a big-endian blob and odd ones a little-endian blob, so both
            // byte orders are read on each of the two paths below.
            f.exif = exif_with_orientation(orientation, orientation % 2 == 0, true);
            const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(source, f));
            ASSERT_TRUE(decoded) << decoded.error();
            // A fresh copy is made for each orientation because apply_orientation changes its
            // picture in place, and the stored one is needed again in the next round.
            auto expected =
                make_image(stored->image.width, stored->image.height, stored->image.layout);
            std::memcpy(expected->pixels.data(), stored->image.pixels.data(),
                        stored->image.pixels.size());
            // Orientations 5 to 8 exchange width and height. For these the decoder has already
            // turned the picture and must report 1, or the orientation step would turn it a second
            // time. For 1 to 4 the samples stay as stored and the tag is passed on.
            if (swaps_sides(orientation)) {
                EXPECT_EQ(decoded->exif_orientation, 1);
                ASSERT_TRUE(apply_orientation(*expected, orientation));
            } else {
                EXPECT_EQ(decoded->exif_orientation, orientation);
            }
            EXPECT_TRUE(same_pixels(decoded->image, *expected));
        }
    }
    // Two tags that give no usable orientation: 12 lies outside 1 to 8, and 20 bytes cannot hold a
    // TIFF header of 8, an entry count of 2 and a whole entry of 12. Both must count as 1, and the
    // width of 37 shows that no turn was made.
    for (const Bytes& exif :
         {exif_with_orientation(12, false, true), cut(exif_with_orientation(6, false, true), 20)}) {
        JpegFixture f;
        f.exif = exif;
        const auto decoded = decode_bytes(ImageFormat::Jpeg,
                                          encode_jpeg(pattern_image(37, 21, PixelLayout::Rgb8), f));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->exif_orientation, 1);
        EXPECT_EQ(decoded->image.width, 37u);
    }
}

TEST(JpegDecoder, TruncatedOrCorruptFilesFail) {
    const DecodedImage image = pattern_image(64, 64, PixelLayout::Rgb8);
    const Bytes baseline = encode_jpeg(image, {90, false, {}});
    const Bytes progressive = encode_jpeg(image, {90, true, {}});
    Bytes no_frame = baseline;
    // Changes the baseline frame marker FF C0 into FF C7. Inside entropy-coded data an FF is
    // followed by 00 or a restart marker, so the search does not hit the scan.
    for (std::size_t i = 0; i + 1 < no_frame.size(); ++i)
        if (no_frame[i] == std::byte{0xFF} && no_frame[i + 1] == std::byte{0xC0})
            no_frame[i + 1] = std::byte{0xC7};  // an unsupported frame type
    expect_failures(ImageFormat::Jpeg,
                    {
                        {"empty", {}},
                        {"marker only", cut(baseline, 3)},
                        {"cut in the header", cut(baseline, 100)},
                        {"cut in the scan", cut(baseline, baseline.size() * 3 / 5)},
                        {"progressive cut", cut(progressive, progressive.size() * 3 / 5)},
                        {"bad frame type", no_frame},
                        {"not a JPEG", Bytes(100, std::byte{'x'})},
                    });
    // libjpeg treats an early end as a warning and carries on with an end marker of its own. This
    // text coming back as the error shows that the decoder turns that warning into a failure
    // instead of returning a half-filled picture.
    const auto cut_scan = decode_bytes(ImageFormat::Jpeg, cut(baseline, baseline.size() * 3 / 5));
    ASSERT_FALSE(cut_scan);
    EXPECT_EQ(cut_scan.error(), "Premature end of JPEG file");
    // A missing end-of-image marker loses nothing of the picture.
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, cut(baseline, baseline.size() - 2)));
    // The two bytes removed are the end marker FF D9, so every scan is complete. The progressive
    // file checks that its stricter test for missing scans still accepts this.
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, cut(progressive, progressive.size() - 2)));
}

// Files that end where libjpeg sees no damage: between two progressive scans (it takes the end
// for the end of the picture), or inside arithmetic-coded data (which reads as zeros).
TEST(JpegDecoder, DataEndingWithoutAComplaintStillCountsAsCut) {
    const DecodedImage image = pattern_image(64, 64, PixelLayout::Rgb8);
    const Bytes progressive = encode_jpeg(image, {90, true, {}, false, false});
    std::vector<std::size_t> scan_starts;
    // FF DA opens a scan. Cutting exactly there leaves the scans before it whole and removes both
    // the later ones and the end marker.
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == std::byte{0xFF} && progressive[i + 1] == std::byte{0xDA})
            scan_starts.push_back(i);
    // With at least four scans, the third and the last are different ones, so the two progressive
    // cuts below do not test the same file twice.
    ASSERT_GT(scan_starts.size(), 3u);
    const Bytes arithmetic = encode_jpeg(image, {90, false, {}, true, false});
    const Bytes arithmetic_progressive = encode_jpeg(image, {90, true, {}, true, false});
    for (const auto& [name, bytes] :
         {std::pair{"progressive, before its third scan", cut(progressive, scan_starts[2])},
          std::pair{"progressive, before its last scan", cut(progressive, scan_starts.back())},
          std::pair{"arithmetic, at 40 %", cut(arithmetic, arithmetic.size() * 2 / 5)},
          std::pair{"arithmetic progressive, at 60 %",
                    cut(arithmetic_progressive, arithmetic_progressive.size() * 3 / 5)}}) {
        SCOPED_TRACE(name);
        const auto decoded = decode_bytes(ImageFormat::Jpeg, bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), "Premature end of JPEG file");
    }
    // The whole files decode, so the failures above come from the cuts and not from arithmetic
    // coding being unavailable.
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, arithmetic));
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, arithmetic_progressive));
}

// 63 AC coefficients times 3 components plus one DC scan make the 190 scans, well over the limit
// of 100. The file is otherwise intact, so the scan count alone must stop it. Without a limit a
// tiny file could demand a full pass over a large picture for each scan.
TEST(JpegDecoder, AFileOfMoreScansThanAnyEncoderWritesFails) {
    const Bytes many =
        encode_jpeg(pattern_image(32, 32, PixelLayout::Rgb8), {90, false, {}, false, true});
    const auto decoded = decode_bytes(ImageFormat::Jpeg, many);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "Too many scans in this JPEG file (more than 100)");
}

TEST(JpegDecoder, BudgetCountsThePictureAndProgressiveCoefficients) {
    Bytes huge = encode_jpeg(blocks_picture(2, 2, PixelLayout::Rgb8));
    // The bound leaves room for the last byte written, at i + 8. Height stands at i + 5 and width
    // at i + 7, behind two marker bytes, two length bytes and one precision byte.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == std::byte{0xFF} && huge[i + 1] == std::byte{0xC0}) {
            // SOF0: length, precision, then height and width.
            for (const std::size_t at : {i + 5, i + 7}) {
                // JPEG stores numbers high byte first, and 0xEA60 is 60000. The claimed picture
                // needs 60000 x 60000 x 3 bytes, about 10.8 GB, so the header alone must lead to
                // the refusal.
                huge[at] = std::byte{0xEA};
                huge[at + 1] = std::byte{0x60};  // 60000
            }
            break;
        }
    const auto refused = decode_bytes(ImageFormat::Jpeg, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory limit exceeded");
    EXPECT_TRUE(refused.error().over_budget);

    // 256x256 RGB: 196,608 bytes of picture; progressive adds 393,216 bytes of coefficients.
    const DecodedImage image = pattern_image(256, 256, PixelLayout::Rgb8);
    // Lies between the two needs: 196,608 for the picture alone fits, while 196,608 + 393,216 =
    // 589,824 with the coefficients does not. The coefficients take 2 bytes for each of the
    // 196,608 samples.
    const std::size_t budget = 300000;
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, {90, false, {}}), budget));
    const auto progressive =
        decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, {90, true, {}}), budget);
    ASSERT_FALSE(progressive);
    EXPECT_EQ(progressive.error(), "Memory limit exceeded");
    EXPECT_TRUE(progressive.error().over_budget);
    // Turned as it is decoded, the picture is held once: it fits where two copies would not.
    const auto turned = decode_bytes(
        ImageFormat::Jpeg, encode_jpeg(image, {90, false, exif_with_orientation(6)}), budget);
    // A second copy for the turn would bring the need to 393,216 bytes and break the budget of
    // 300,000.
    EXPECT_TRUE(turned) << turned.error();
}

// --- GIF ---------------------------------------------------------------------------------

TEST(GifDecoder, FirstFrameOnTheLogicalScreenWithTransparency) {
    const std::vector<std::array<std::uint8_t, 3>> palette = {
        {200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {99, 99, 99}};
    for (const bool interlaced : {false, true}) {
        // The frame is 3x9 at column 1, row 2 of a 6x12 screen, with index 3 transparent. Nine
        // rows put at least one row into each of GIF's four interlace passes: 0 and 8, then 4,
        // then 2 and 6, then the odd ones.
        GifFrame first{1, 2, 3, 9, {}, 3, interlaced};
        for (int i = 0; i < 27; ++i)
            first.indices.push_back(static_cast<std::uint8_t>(i % 4));
        // Covers the whole screen with opaque blue. If the decoder went on to the second frame, no
        // pixel of the first would be left to match.
        const GifFrame second{0, 0, 6, 12, std::vector<std::uint8_t>(72, 2), -1, false};
        const auto decoded =
            decode_bytes(ImageFormat::Gif, encode_gif(6, 12, palette, {first, second}));
        ASSERT_TRUE(decoded) << decoded.error();
        // Pixels the loop does not write, outside the frame or under the transparent index, are
        // compared as make_image left them, so the decoder has to leave its unpainted pixels the
        // same way.
        auto expected = make_image(6, 12, PixelLayout::Rgba8);  // transparent outside the frame
        for (std::uint32_t y = 0; y < 9; ++y)
            for (std::uint32_t x = 0; x < 3; ++x) {
                const int index = first.indices[y * 3 + x];
                // Moves from frame to screen coordinates: the frame's pixel (0, 0) belongs at
                // column 1, row 2. The factor 4 is the RGBA pixel size in bytes.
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
    // Gives runs of three equal indices, 0 0 0 1 1 1 and so on. As 40 is not a multiple of 6, the
    // rows are shifted against each other, and the compressed data has some length to be cut in.
    for (std::size_t i = 0; i < frame.indices.size(); ++i)
        frame.indices[i] = static_cast<std::uint8_t>((i * 7 / 3) % 2);
    const Bytes valid = encode_gif(40, 40, palette, {frame});
    // The 13 bytes are a 6-byte signature and a 7-byte screen descriptor, and the 6 that follow
    // are two colours of 3 bytes. With the trailer added the file is well formed but holds no
    // picture, which must still be an error.
    Bytes no_image = cut(valid, 13 + 6);  // header, screen, colour table
    no_image.push_back(std::byte{0x3B});  // trailer straight away
    expect_failures(ImageFormat::Gif, {
                                          {"empty", {}},
                                          {"header only", cut(valid, 6)},
                                          {"cut in the image", cut(valid, valid.size() / 2)},
                                          {"no image", no_image},
                                          {"not a GIF", Bytes(100, std::byte{'x'})},
                                      });
    Bytes huge = valid;
    // Bytes 6 to 9 hold the screen's width and height as 16-bit numbers, so both become 65535. The
    // RGBA screen would need about 17 GB although the frame is still 40x40, so the budget must be
    // applied to the screen.
    for (const std::size_t at : {6, 8})
        huge[at] = huge[at + 1] = std::byte{0xFF};
    const auto refused = decode_bytes(ImageFormat::Gif, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory limit exceeded");
    EXPECT_TRUE(refused.error().over_budget);
}

// --- WebP --------------------------------------------------------------------------------

DecodedImage opaque_alpha_pattern(std::uint32_t width, std::uint32_t height) {
    // Lossless WebP may rewrite the colour under fully transparent pixels; keep alpha above 0.
    DecodedImage image = pattern_image(width, height, PixelLayout::Rgba8);
    // Starts at the first alpha byte and steps by one pixel. Setting the low bit turns 0 into 1
    // and leaves every other value at most one step away, so the pattern stays varied.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels.data()[i] |= std::byte{1};
    return image;
}

// A file without alpha must give RGB and one with alpha RGBA, for both of WebP's codings. The
// lossless pictures are compared exactly, and the lossy ones by layout and a small difference.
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
    // The 256 pixels are 16 rows of 16, so alpha is 255 in the upper eight rows and 100 in the
    // lower eight. Alpha below 255 is needed so that the file really carries an alpha plane.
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
        // The difference covers alpha as well as colour in the second picture, so a lost or
        // misplaced alpha plane would exceed 4 steps by far.
        EXPECT_LE(max_difference(decoded->image, *image), 4);
    }
}

// The first frame is 4x2 at (2, 2) on an 8x6 canvas, and the second covers the whole canvas and
// would overwrite it if drawn. Both frames are RGB, yet the result is RGBA, because the canvas
// around the first frame has to be transparent.
TEST(WebpDecoder, FirstFrameOfAnAnimationOnItsCanvas) {
    const DecodedImage first = pattern_image(4, 2, PixelLayout::Rgb8);
    const DecodedImage second = pattern_image(8, 6, PixelLayout::Rgb8);
    const Bytes file = webp_container(
        8, 6, {{encode_webp_lossless(first), 2, 2}, {encode_webp_lossless(second), 0, 0}}, {},
        false);
    const auto decoded = decode_bytes(ImageFormat::Webp, file);
    ASSERT_TRUE(decoded) << decoded.error();
    auto expected = make_image(8, 6, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Copies the frame's 3-byte pixels into 4-byte ones, shifted by the frame's offset of
            // 2 in both directions, and marks them opaque.
            auto* pixel = expected->row<std::uint8_t>(y + 2) + 4 * (x + 2);
            std::memcpy(pixel, first.row<std::uint8_t>(y) + 3 * x, 3);
            pixel[3] = 255;
        }
    EXPECT_TRUE(same_pixels(decoded->image, *expected));
}

// A single frame in the extended container, with the orientation in a chunk beside it. The value 6
// is reported and the samples stay as stored, so turning is left to the caller, unlike in the JPEG
// decoder.
TEST(WebpDecoder, ExifChunkGivesTheOrientation) {
    const DecodedImage image = pattern_image(4, 2, PixelLayout::Rgb8);
    const Bytes file = webp_container(4, 2, {{encode_webp_lossless(image), 0, 0}},
                                      exif_with_orientation(6), false);
    const auto decoded = decode_bytes(ImageFormat::Webp, file);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->exif_orientation, 6);
    EXPECT_TRUE(same_pixels(decoded->image, image));
}

TEST(WebpDecoder, BadFilesFail) {
    const Bytes valid = encode_webp_lossy(blocks_picture(8, 8, PixelLayout::Rgb8), 80);
    Bytes broken = valid;
    // The RIFF header takes 12 bytes, the chunk header 8 and the VP8 frame header 10. Starting at
    // 40 keeps all of them, so the file is accepted as WebP and its size is read before the coded
    // data proves bad.
    for (std::size_t i = 40; i < broken.size(); ++i)
        broken[i] = std::byte{0xFF};
    expect_failures(ImageFormat::Webp, {
                                           {"empty", {}},
                                           {"RIFF header only", cut(valid, 12)},
                                           {"cut in the image", cut(valid, valid.size() / 2)},
                                           {"damaged bitstream", broken},
                                           {"not a WebP", Bytes(100, std::byte{'x'})},
                                       });
    // The VP8 frame header's 14-bit sides, both set to 16383: 805 MB of RGB.
    Bytes huge = valid;
    // The width follows 20 bytes of container headers, a 3-byte frame tag and a 3-byte start code,
    // so it stands at 26 and the height at 28. FF 3F, low byte first, is 0x3FFF = 16383.
    for (const std::size_t at : {26, 28}) {
        huge[at] = std::byte{0xFF};
        huge[at + 1] = std::byte{0x3F};
    }
    const auto refused = decode_bytes(ImageFormat::Webp, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory limit exceeded");
    EXPECT_TRUE(refused.error().over_budget);
    // A budget one byte smaller than the file itself must be refused.
    EXPECT_FALSE(decode_bytes(ImageFormat::Webp, valid, valid.size() - 1));
}

// --- TIFF --------------------------------------------------------------------------------

LibraryDecodeResult decode_tiff_file(const std::filesystem::path& path,
                                     std::size_t budget = decoder_memory_budget) {
    // Loads the whole file into memory, so TIFF goes through the same in-memory source as the
    // other formats and can be given the same budgets.
    return decode_bytes(ImageFormat::Tiff, test::read_file(path), budget);
}

// Combines strips or tiles, interleaved samples or planes, and several lossless compressions with
// the different layouts. How the samples are stored must leave no trace in the picture, so one
// pattern per layout is compared exactly.
TEST(TiffDecoder, KeepsDepthAndChannelsAcrossStorageVariants) {
    struct Case {
        const char* name;
        PixelLayout layout;
        TiffFixture tiff;
    };
    // Marking the extra sample as unassociated matters: associated alpha would make the decoder
    // divide the colours by it, and the exact comparison would fail.
    const auto fixture = [](std::uint16_t photometric, std::uint16_t compression, bool separate,
                            std::uint32_t tile, bool alpha) {
        TiffFixture f;
        f.photometric = photometric;
        f.compression = compression;
        f.separate_planes = separate;
        f.tile = tile;
        if (alpha) f.alpha = EXTRASAMPLE_UNASSALPHA;
        return f;
    };
    constexpr std::uint16_t gray = PHOTOMETRIC_MINISBLACK, rgb = PHOTOMETRIC_RGB;
    constexpr std::uint16_t none = COMPRESSION_NONE, lzw = COMPRESSION_LZW,
                            deflate = COMPRESSION_ADOBE_DEFLATE;
    const Case cases[] = {
        {"gray8 strips", PixelLayout::Gray8, fixture(gray, none, false, 0, false)},
        {"gray+alpha8 planes lzw", PixelLayout::GrayAlpha8, fixture(gray, lzw, true, 0, true)},
        {"rgb8 tiles", PixelLayout::Rgb8, fixture(rgb, none, false, 16, false)},
        {"rgba8 tiled planes deflate", PixelLayout::Rgba8, fixture(rgb, deflate, true, 16, true)},
        {"gray16 strips lzw", PixelLayout::Gray16, fixture(gray, lzw, false, 0, false)},
        {"gray+alpha16 tiles", PixelLayout::GrayAlpha16, fixture(gray, none, false, 16, true)},
        {"rgb16 planes", PixelLayout::Rgb16, fixture(rgb, none, true, 0, false)},
        {"rgba16 strips", PixelLayout::Rgba16, fixture(rgb, deflate, false, 0, true)},
        {"rgb float strips", PixelLayout::Rgb32F, fixture(rgb, none, false, 0, false)},
        {"rgba float tiles", PixelLayout::Rgba32F, fixture(rgb, lzw, false, 16, true)},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With tiles of side 16 the second column holds 5 real pixels and 10 of the 16 rows are
        // used. With the default 3 rows per strip, the fourth strip has a single row. The padding
        // must not reach the picture.
        const DecodedImage image = pattern_image(21, 10, c.layout);  // tiles and strips cut short
        const auto path = dir / (std::string(c.name) + ".tif");
        write_tiff(path, image, c.tiff);
        const auto decoded = decode_tiff_file(path);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(same_pixels(decoded->image, image));
    }
}

TEST(TiffDecoder, WidensLowBitGrayPalettesAndFloatGray) {
    test::TempDir dir;
    struct Case {
        const char* name;
        DecodedImage samples;
        TiffFixture tiff;
        DecodedImage expected;
    };
    std::vector<Case> cases;
    {
        // Nine one-bit pixels need two bytes, the second with one used bit, so reading has to stop
        // inside a byte. Level 1 is the maximum at this depth and becomes 255.
        TiffFixture f;
        f.photometric = PHOTOMETRIC_MINISBLACK;
        f.bits = 1;
        cases.push_back({"1-bit gray",
                         picture(9, 1, PixelLayout::Gray8, {1, 0, 1, 1, 0, 0, 0, 1, 1}), f,
                         picture(9, 1, PixelLayout::Gray8, {255, 0, 255, 255, 0, 0, 0, 255, 255})});
    }
    {
        TiffFixture f;
        f.photometric = PHOTOMETRIC_MINISBLACK;
        f.bits = 4;
        // A 3x1 picture occupies a corner of a 16x16 tile, so most of the decoded tile is ignored.
        // Levels are scaled by 255 / 15 = 17, which takes 7 to 119.
        f.tile = 16;
        cases.push_back({"4-bit gray tiles", picture(3, 1, PixelLayout::Gray8, {0, 7, 15}), f,
                         picture(3, 1, PixelLayout::Gray8, {0, 119, 255})});
    }
    {
        TiffFixture f;
        // Zero means white here, so each level v becomes 255 - v, and 100 comes out as 155.
        f.photometric = PHOTOMETRIC_MINISWHITE;
        cases.push_back({"min-is-white", picture(3, 1, PixelLayout::Gray8, {0, 100, 255}), f,
                         picture(3, 1, PixelLayout::Gray8, {255, 155, 0})});
    }
    {
        TiffFixture f;
        f.photometric = PHOTOMETRIC_PALETTE;
        f.bits = 2;
        // The map lists all reds, then all greens, then all blues, four of each. Entry 3 is
        // therefore 4112, 8224 and 12336, which are 257 times 16, 32 and 48. Reading the map as
        // triples would give different colours.
        f.colormap = {65535, 0, 0, 4112, 0, 65535, 0, 8224, 0, 0, 65535, 12336};
        cases.push_back(
            {"2-bit palette", picture(4, 1, PixelLayout::Gray8, {0, 1, 2, 3}), f,
             picture(4, 1, PixelLayout::Rgb8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 48})});
    }
    for (Case& c : cases) {
        const auto path = dir / (std::string(c.name) + ".tif");
        write_tiff(path, c.samples, c.tiff);
        const auto decoded = decode_tiff_file(path);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_TRUE(same_pixels(decoded->image, c.expected)) << c.name;
    }

    // Float gray has no layout of its own: it is replicated into RGB.
    const float gray[] = {0.0f, 0.25f, 1.5f, -0.5f};
    const auto path = dir / "float-gray.tif";
    TiffFixture f;
    f.photometric = PHOTOMETRIC_MINISBLACK;
    // Four bytes per sample means float by default. The values 1.5 and -0.5 lie outside 0 to 1 and
    // must come through unclamped, which the exact comparison below checks in all three channels.
    write_tiff(path, TiffSamples{2, 2, 1, 4, reinterpret_cast<const std::byte*>(gray)}, f);
    const auto decoded = decode_tiff_file(path);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->image.layout, PixelLayout::Rgb32F);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(reinterpret_cast<const float*>(decoded->image.pixels.data())[i * 3 + c],
                      gray[i]);
}

TEST(TiffDecoder, AssociatedAlphaComesOutStraight) {
    test::TempDir dir;
    TiffFixture f;
    f.alpha = EXTRASAMPLE_ASSOCALPHA;
    const auto path = dir / "premultiplied.tif";
    // Stored colours are already multiplied by alpha, so the decoder has to divide: 100 x 255 /
    // 200 = 127.5 becomes 128, and 50 gives 63.75, so 64. The second pixel has alpha 0, where
    // there is nothing to divide by, and must stay black. The third is opaque and unchanged.
    write_tiff(path, picture(3, 1, PixelLayout::Rgba8, {100, 50, 0, 200, 0, 0, 0, 0, 9, 8, 7, 255}),
               f);
    const auto decoded = decode_tiff_file(path);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(same_pixels(decoded->image, picture(3, 1, PixelLayout::Rgba8,
                                                    {128, 64, 0, 200, 0, 0, 0, 0, 9, 8, 7, 255})));
}

TEST(TiffDecoder, JpegYcbcrComesOutAsRgb) {
    test::TempDir dir;
    // JPEG-compressed YCbCr is turned into RGB by the codec.
    TiffFixture jpeg;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    jpeg.compression = COMPRESSION_JPEG;
    // JPEG strips have to be whole blocks high. The picture is 32x16 pixels, so this makes it a
    // single strip.
    jpeg.rows_per_strip = 16;
    const DecodedImage blocks = blocks_picture(4, 2, PixelLayout::Rgb8);
    const auto jpeg_path = dir / "jpeg.tif";
    write_tiff(jpeg_path, blocks, jpeg);
    const auto from_jpeg = decode_tiff_file(jpeg_path);
    ASSERT_TRUE(from_jpeg) << from_jpeg.error();
    EXPECT_EQ(from_jpeg->image.layout, PixelLayout::Rgb8);
    // The blocks are flat, so the loss stays within a few steps, while samples handed over without
    // conversion from YCbCr would be far off.
    EXPECT_LE(max_difference(from_jpeg->image, blocks), 3);
}

// Old-style JPEG (compression 6), which libtiff reads but no longer writes: a directory pointing
// at a whole JPEG stream, which the codec hands over as YCbCr.
TEST(TiffDecoder, ReadsOldStyleJpeg) {
    const DecodedImage blocks = blocks_picture(3, 2, PixelLayout::Rgb8);
    const Bytes jpeg = encode_jpeg(blocks);
    Bytes file = {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}};
    // Appends a number low byte first, as the leading "II" announces. The value 8 written in 4
    // bytes becomes 08 00 00 00.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::byte>(value >> (8 * i)));
    };
    const auto size = static_cast<std::uint32_t>(jpeg.size());
    // The stream starts behind the 8-byte header, the 2-byte entry count, 12 entries of 12 bytes
    // and the 4-byte link to the next directory: 8 + 2 + 144 + 4 = 158. The writes below must add
    // up to this, or the offsets in the directory miss the stream.
    constexpr std::uint32_t entry_count = 12, data = 8 + 2 + entry_count * 12 + 4;
    // Rows of tag, type and value, in rising tag order as TIFF requires. Type 3 is a 16-bit and
    // type 4 a 32-bit number. The strip offset (273) and the JPEG stream offset (513) name the
    // same place, and likewise the two lengths (279 and 514), so one stream serves both
    // descriptions.
    const std::uint32_t entries[entry_count][3] = {
        {256, 4, blocks.width},
        {257, 4, blocks.height},
        {258, 3, 8},
        {259, 3, 6},
        {262, 3, 6},
        {273, 4, data},
        {277, 3, 3},
        {278, 4, blocks.height},
        {279, 4, size},
        {513, 4, data},
        {514, 4, size},
        {530, 3, 1 | 1 << 16},
    };
    put(8, 4);
    put(entry_count, 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[0] == 530 ? 2 : 1, 4);  // YCbCrSubsampling: two SHORTs, 1 and 1
        // The value field is 4 bytes for either type. In little-endian order a 16-bit value fills
        // the first two and zeros follow, so one call suits both, and two 16-bit values of 1 pack
        // into it as 1 | 1 << 16.
        put(e[2], 4);
    }
    // A zero link ends the chain of directories, so the file has one picture.
    put(0, 4);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    const auto decoded = decode_bytes(ImageFormat::Tiff, file);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->image.layout, PixelLayout::Rgb8);
    EXPECT_LE(max_difference(decoded->image, blocks), 3);
}

// Samples of one type as the bytes write_tiff takes.
template <typename Sample>
Bytes sample_bytes(std::initializer_list<Sample> samples) {
    // Keeps the samples in the machine's own byte order. Copying bytes works for integers and
    // floats alike without reading them as another type.
    Bytes out(samples.size() * sizeof(Sample));
    std::memcpy(out.data(), std::data(samples), out.size());
    return out;
}

// L*a*b* (D50) of four sRGB colours, from the standard formulas, in each of TIFF's encodings.
constexpr double lab_colours[4][3] = {
    {54.22, 38.2, 46.25}, {51.51, -40.46, 17.86}, {38.3, 24.44, -66.18}, {100, 0, 0}};
// Row i of the table above belongs to the i-th group of three values here. The last pair is white,
// which must map to 255 in every channel.
constexpr std::initializer_list<int> lab_colours_srgb = {200, 100, 50,  30,  140, 90,
                                                         60,  80,  200, 255, 255, 255};

// Returns the four colours as interleaved L*, a* and b*, one byte per sample at 8 bits and two
// otherwise. The same colours in each encoding mean that all of them can be checked against one
// expected picture.
Bytes lab_samples(std::uint16_t photometric, unsigned bits) {
    const double top = bits == 8 ? 255 : 65535;
    std::vector<std::uint16_t> values;
    for (const auto& lab : lab_colours) {
        // L* runs from 0 to 100 over the full unsigned range in all the encodings: 54.22 at 8 bits
        // gives 138.3. The other two are placeholders that the loop below replaces.
        std::array<double, 3> v{lab[0] * top / 100, lab[1], lab[2]};
        for (int c = 1; c < 3; ++c) {
            // At 8 bits, a* = -40.46 in CIELAB becomes -40.46 + 256 = 215.5, stored as 216, which
            // reads as -40 when signed. ICCLAB adds 128 instead, so 38.2 becomes 166.2. ITULAB
            // uses a range of 170 for a* and 200 for b*, each with its own offset, so an a* of
            // 38.2 becomes (38.2 + 85.33) x 255 / 170 = 185.3. At 16 bits, a CIELAB unit is 256
            // steps.
            if (photometric == PHOTOMETRIC_CIELAB)
                v[c] = lab[c] * (top + 1) / 256 + (lab[c] < 0 ? top + 1 : 0);  // two's complement
            else if (photometric == PHOTOMETRIC_ICCLAB)
                v[c] = (lab[c] + 128) * top / 255;
            else
                v[c] = c == 1 ? (lab[c] + 21760.0 / 255) * top / 170
                              : (lab[c] + 19200.0 / 255) * top / 200;
        }
        // Rounds to the nearest step; plain conversion would cut off the fraction and shift the
        // colours towards 0.
        for (double s : v)
            values.push_back(static_cast<std::uint16_t>(std::lround(s)));
    }
    Bytes out;
    for (std::uint16_t value : values) {
        if (bits == 8) {
            out.push_back(static_cast<std::byte>(value));
        } else {
            out.resize(out.size() + 2);
            std::memcpy(out.data() + out.size() - 2, &value, 2);
        }
    }
    return out;
}

// Full-resolution YCbCr whose chroma is flat in 4x4 blocks (so every subsampling keeps it), and
// the RGB it stands for.
struct Ycbcr {
    Bytes samples;
    DecodedImage rgb;
};

// Makes samples and expected colours in one pass. Luma changes at every pixel, so misplaced luma
// shows, while each 4x4 block has one pair of chroma values. For the 10x7 picture in use luma
// reaches 169, cb 168 and cr 115, all within a byte.
Ycbcr ycbcr_picture(std::uint32_t width, std::uint32_t height) {
    Ycbcr out{Bytes(std::size_t{width} * height * 3),
              *make_image(width, height, PixelLayout::Rgb8)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            const int luma = 40 + 7 * static_cast<int>(x) + 11 * static_cast<int>(y);
            const int cb = 128 + 30 * static_cast<int>(x / 4) - 20,
                      cr = 90 + 25 * static_cast<int>(y / 4);
            out.samples[3 * i] = static_cast<std::byte>(luma);
            out.samples[3 * i + 1] = static_cast<std::byte>(cb);
            out.samples[3 * i + 2] = static_cast<std::byte>(cr);
            // The full-range conversion used by JPEG. Pixel (0, 0) has luma 40, cb 108 and cr 90:
            // red is 40 - 53.3 = -13.3, green is 40 + 6.9 + 27.1 = 74.0 and blue is 40 - 35.4 =
            // 4.6.
            const double rgb[3] = {luma + 1.402 * (cr - 128),
                                   luma - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                                   luma + 1.772 * (cb - 128)};
            // The formula leaves the byte range for some pixels. The first pixel's red of -13.3
            // has to become 0, where a plain cast would wrap it to a bright value.
            for (int c = 0; c < 3; ++c)
                out.rgb.pixels.data()[3 * i + c] =
                    static_cast<std::byte>(std::clamp<long>(std::lround(rgb[c]), 0, 255));
        }
    return out;
}

// Every colour model and sample depth libtiff decodes but does not hand over as 8- or 16-bit
// gray or RGB: the picture each comes out as, within `tolerance` 8-bit steps where the colour
// is worked out.
TEST(TiffDecoder, OtherLayoutsComeOutAsRgbOrGray) {
    struct Case {
        std::string name;
        std::uint32_t width = 1, height = 1;
        unsigned samples = 1, bytes_per_sample = 1;
        Bytes data;
        TiffFixture tiff;
        DecodedImage expected;
        // Counted in 8-bit steps even for 16-bit pictures; 0 asks for an exact match.
        int tolerance = 0;
    };
    const auto fixture = [](std::uint16_t photometric, std::uint16_t compression = COMPRESSION_NONE,
                            bool separate = false, std::uint32_t tile = 0) {
        TiffFixture f;
        f.photometric = photometric;
        f.compression = compression;
        f.separate_planes = separate;
        f.tile = tile;
        return f;
    };
    // Takes the fixture by value, so it can wrap a call of the lambda above and leaves other cases
    // alone.
    const auto alpha = [](TiffFixture f) {
        f.alpha = EXTRASAMPLE_UNASSALPHA;
        return f;
    };
    std::vector<Case> cases;
    // CMYK by libtiff's formula, with its alpha, at any depth and layout.
    cases.push_back({"cmyk8", 2, 1, 4, 1,
                     sample_bytes<std::uint8_t>({0, 255, 255, 0, 0, 0, 0, 128}),
                     fixture(PHOTOMETRIC_SEPARATED),
                     picture(2, 1, PixelLayout::Rgb8, {255, 0, 0, 127, 127, 127})});
    // Each channel is (full - K) x (full - ink) / full. The second pixel has no colour ink and K =
    // 32768, so it gives 65535 - 32768 = 32767 in all three. Its alpha of 0 is carried over
    // without blanking the colour. Five samples in separate planes also check that alpha is taken
    // from the fifth.
    cases.push_back(
        {"cmyk16 tiled planes with alpha", 2, 1, 5, 2,
         sample_bytes<std::uint16_t>({0, 65535, 65535, 0, 65535, 0, 0, 0, 32768, 0}),
         alpha(fixture(PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, true, 16)),
         picture(2, 1, PixelLayout::Rgba16, {65535, 0, 0, 65535, 32767, 32767, 32767, 0})});
    // Full cyan leaves no red and gives 0, 255, 255, while full black gives 0 in all channels. The
    // alphas 200 and 9 come through unchanged and do not scale the colours.
    cases.push_back({"cmyk8 planes with alpha", 2, 1, 5, 1,
                     sample_bytes<std::uint8_t>({255, 0, 0, 0, 200, 0, 0, 0, 255, 9}),
                     alpha(fixture(PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, true)),
                     picture(2, 1, PixelLayout::Rgba8, {0, 255, 255, 200, 0, 0, 0, 9})});
    // L*a*b* in all three encodings, to sRGB; 8-bit a* and b* are whole units.
    const auto lab_rgb16 = [] {
        // Widens the 8-bit colours by 257, which takes 255 to 65535 and 200 to 51400, so the
        // 16-bit cases are held to the same colours.
        const DecodedImage rgb8 = picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb);
        DecodedImage rgb16 = *make_image(4, 1, PixelLayout::Rgb16);
        for (std::size_t i = 0; i < 12; ++i)
            rgb16.row<std::uint16_t>(0)[i] =
                static_cast<std::uint16_t>(rgb8.row<std::uint8_t>(0)[i] * 257);
        return rgb16;
    };
    // Whole units of a* and b* are coarse, so the rounding alone can move a channel by a few
    // steps; hence 3 here, but 1 for the 16-bit encodings.
    cases.push_back({"cielab8", 4, 1, 3, 1, lab_samples(PHOTOMETRIC_CIELAB, 8),
                     fixture(PHOTOMETRIC_CIELAB),
                     picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb), 3});
    cases.push_back({"cielab16 planes", 4, 1, 3, 2, lab_samples(PHOTOMETRIC_CIELAB, 16),
                     fixture(PHOTOMETRIC_CIELAB, COMPRESSION_ADOBE_DEFLATE, true), lab_rgb16(), 1});
    cases.push_back({"icclab8 tiles", 4, 1, 3, 1, lab_samples(PHOTOMETRIC_ICCLAB, 8),
                     fixture(PHOTOMETRIC_ICCLAB, COMPRESSION_NONE, false, 16),
                     picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb), 3});
    cases.push_back({"icclab16", 4, 1, 3, 2, lab_samples(PHOTOMETRIC_ICCLAB, 16),
                     fixture(PHOTOMETRIC_ICCLAB), lab_rgb16(), 1});
    cases.push_back({"itulab8", 4, 1, 3, 1, lab_samples(PHOTOMETRIC_ITULAB, 8),
                     fixture(PHOTOMETRIC_ITULAB),
                     picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb), 3});
    {
        Bytes with_alpha;
        const Bytes lab = lab_samples(PHOTOMETRIC_CIELAB, 8);
        // Puts an alpha byte behind each group of three, rising from 0 to 180 in steps of 60. The
        // expected colours are those of the opaque case, even for the pixel with alpha 0.
        for (std::size_t i = 0; i < 4; ++i) {
            with_alpha.insert(with_alpha.end(), lab.begin() + 3 * i, lab.begin() + 3 * i + 3);
            with_alpha.push_back(static_cast<std::byte>(60 * i));
        }
        cases.push_back(
            {"cielab8 with alpha", 4, 1, 4, 1, with_alpha, alpha(fixture(PHOTOMETRIC_CIELAB)),
             picture(4, 1, PixelLayout::Rgba8,
                     {200, 100, 50, 0, 30, 140, 90, 60, 60, 80, 200, 120, 255, 255, 255, 180}),
             3});
    }
    // LogLuv and LogL: libtiff's XYZ to RGB, then sRGB's curve; the 24-bit form keeps less.
    for (const std::uint16_t compression : {COMPRESSION_SGILOG, COMPRESSION_SGILOG24})
        cases.push_back(
            {compression == COMPRESSION_SGILOG ? "logluv32" : "logluv24", 4, 1, 3, 4,
             sample_bytes<float>({1, 1, 1, 0.2159f, 0.2159f, 0.2159f, 0.3f, 0.25f, 0.1f, 0, 0, 0}),
             fixture(PHOTOMETRIC_LOGLUV, compression),
             picture(4, 1, PixelLayout::Rgb16,
                     {65535, 65535, 65535, 32896, 32896, 32896, 45809, 31179, 20354, 0, 0, 0}),
             compression == COMPRESSION_SGILOG ? 2 : 4});
    // One luminance sample gives a gray picture. 1 is full scale, and 0.2159 goes through the sRGB
    // curve to about 0.502, which is 32896 at 16 bits.
    cases.push_back({"logl", 3, 1, 1, 4, sample_bytes<float>({1, 0.2159f, 0.05f}),
                     fixture(PHOTOMETRIC_LOGL, COMPRESSION_SGILOG),
                     picture(3, 1, PixelLayout::Gray16, {65535, 32896, 16238}), 1});
    // Depths and sample formats other than 8 and 16-bit unsigned and 32-bit float.
    cases.push_back({"rgb 2-bit planes", 2, 1, 3, 1, sample_bytes<std::uint8_t>({0, 1, 2, 3, 2, 1}),
                     fixture(PHOTOMETRIC_RGB, COMPRESSION_NONE, true),
                     picture(2, 1, PixelLayout::Rgb8, {0, 85, 170, 255, 170, 85})});
    // The lambda has no parameter for the depth, so it is set on the case just added, and this has
    // to come before the next push_back. Levels 0 to 3 are multiplied by 85.
    cases.back().tiff.bits = 2;
    cases.push_back({"gray+alpha 4-bit", 3, 1, 2, 1,
                     sample_bytes<std::uint8_t>({0, 15, 5, 10, 15, 0}),
                     alpha(fixture(PHOTOMETRIC_MINISBLACK)),
                     picture(3, 1, PixelLayout::GrayAlpha8, {0, 255, 85, 170, 255, 0})});
    // Alpha is widened like gray, by 17: the level 5 becomes 85 and the alpha 10 becomes 170.
    cases.back().tiff.bits = 4;
    cases.push_back({"gray 12-bit tiles", 3, 1, 1, 2, sample_bytes<std::uint16_t>({0, 2048, 4095}),
                     fixture(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, false, 16),
                     picture(3, 1, PixelLayout::Gray16, {0, 32776, 65535})});
    // More than 8 bits widen to 16 so that nothing is lost: 2048 x 65535 / 4095 = 32775.5, which
    // rounds to 32776. A shift by 4 bits would give 32768 and miss full white at the top.
    cases.back().tiff.bits = 12;
    cases.push_back(
        {"gray 16-bit signed", 3, 1, 1, 2, sample_bytes<std::int16_t>({-32768, 0, 32767}),
         fixture(PHOTOMETRIC_MINISBLACK), picture(3, 1, PixelLayout::Gray16, {0, 32768, 65535})});
    // Signed samples are shifted up by 32768, so the lowest value becomes black and 0 becomes mid
    // gray. Read as unsigned, -32768 and 0 would swap places.
    cases.back().tiff.sample_format = SAMPLEFORMAT_INT;
    {
        // Half floats 0.5, -2, 1/1024 (subnormal: 2^-14 * 16/1024), infinity.
        Case half{"rgb half float",
                  2,
                  1,
                  3,
                  2,
                  sample_bytes<std::uint16_t>({0x3800, 0xC000, 0x0010, 0x7C00, 0x3800, 0x0000}),
                  fixture(PHOTOMETRIC_RGB),
                  *make_image(2, 1, PixelLayout::Rgb32F)};
        // Two-byte samples count as unsigned integers unless this says otherwise.
        half.tiff.sample_format = SAMPLEFORMAT_IEEEFP;
        // The third value is 16 / 1024 x 2^-14 = 2^-20, which is lost if small half floats are
        // flushed to 0. The negative value and infinity must survive as well, so the conversion
        // cannot clamp.
        const float values[] = {0.5f, -2.0f, 0x1p-20f, std::numeric_limits<float>::infinity(),
                                0.5f, 0.0f};
        std::memcpy(half.expected.pixels.data(), values, sizeof values);
        cases.push_back(std::move(half));
        Case twice{"gray double",
                   2,
                   1,
                   1,
                   8,
                   sample_bytes<double>({0.25, 2.0}),
                   fixture(PHOTOMETRIC_MINISBLACK),
                   *make_image(2, 1, PixelLayout::Rgb32F)};
        twice.tiff.sample_format = SAMPLEFORMAT_IEEEFP;
        // Doubles are narrowed to float and repeated in three channels like other float gray. Both
        // values are exact in a float, which allows an exact comparison.
        const float replicated[] = {0.25f, 0.25f, 0.25f, 2.0f, 2.0f, 2.0f};
        std::memcpy(twice.expected.pixels.data(), replicated, sizeof replicated);
        cases.push_back(std::move(twice));
    }
    // Subsampled YCbCr, pictures cut short of whole blocks.
    for (const auto [h, v, tile] :
         {std::array<std::uint16_t, 3>{2, 1, 0}, {2, 2, 16}, {4, 2, 0}, {4, 4, 16}, {1, 2, 0}}) {
        // A width of 10 is no multiple of 4 and a height of 7 no multiple of 2 or 4, so blocks at
        // the edges hold pixels that do not belong to the picture.
        Ycbcr ycbcr = ycbcr_picture(10, 7);
        TiffFixture f =
            fixture(PHOTOMETRIC_YCBCR, tile != 0 ? COMPRESSION_LZW : COMPRESSION_NONE, false, tile);
        f.subsampling = {h, v};
        // Strips have to hold whole rows of blocks, and 4 is a multiple of the block heights 1 and
        // 2 used with strips. The second strip then has 3 rows, an incomplete block where the
        // height is 2.
        f.rows_per_strip = 4;
        cases.push_back(
            {"ycbcr " + std::to_string(h) + "x" + std::to_string(v) + (tile != 0 ? " tiles" : ""),
             10, 7, 3, 1, std::move(ycbcr.samples), f, std::move(ycbcr.rgb), 1});
    }

    test::TempDir dir;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (c.name + ".tif");
        // The samples are borrowed by pointer from the case, which outlives the call.
        write_tiff(path,
                   TiffSamples{c.width, c.height, c.samples, c.bytes_per_sample, c.data.data()},
                   c.tiff);
        const auto decoded = decode_tiff_file(path);
        ASSERT_TRUE(decoded) << decoded.error();
        if (c.tolerance == 0) {
            EXPECT_TRUE(same_pixels(decoded->image, c.expected));
            continue;
        }
        // max_difference needs two pictures of one shape, so a wrong layout has to end the test
        // before it is called.
        ASSERT_EQ(decoded->image.layout, c.expected.layout);
        // One 8-bit step is 257 steps at 16 bits, so a tolerance of 2 allows 514 there.
        const int steps = sample_type(c.expected.layout) == SampleType::U16 ? 257 : 1;
        EXPECT_LE(max_difference(decoded->image, c.expected), c.tolerance * steps);
    }
}

// Unlike the JPEG decoder, this one leaves the samples as stored for 6 and 8 too, and reports the
// tag for a later step to apply.
TEST(TiffDecoder, ReportsTheOrientationTag) {
    test::TempDir dir;
    const DecodedImage image = pattern_image(3, 2, PixelLayout::Rgb8);
    for (const std::uint16_t orientation : {1, 6, 8}) {
        TiffFixture f;
        f.orientation = orientation;
        std::string name = std::to_string(orientation);
        name += ".tif";
        const auto path = dir / name;
        write_tiff(path, image, f);
        const auto decoded = decode_tiff_file(path);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->exif_orientation, orientation);
        EXPECT_TRUE(same_pixels(decoded->image, image));
    }
}

// A little-endian TIFF header and IFD0 of SHORT/LONG entries, with no pixel data behind it.
Bytes tiff_header(std::uint32_t width, std::uint32_t height) {
    Bytes out;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::byte>(value >> (8 * i)));
    };
    out = {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}};
    put(8, 4);
    // Describes one uncompressed strip of 8-bit gray, 100 bytes long at offset 200. The file ends
    // at 8 + 2 + 9 x 12 + 4 = 122 bytes, so the strip lies beyond it, and a decoder that reached
    // for the pixels would fail for another reason than the one tested.
    const std::uint32_t entries[][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},   {262, 3, 1},
        {273, 4, 200},   {277, 3, 1},      {278, 4, height}, {279, 4, 100},
    };
    put(std::size(entries), 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(1, 4);
        put(e[2], 4);
    }
    put(0, 4);
    return out;
}

// An LZW TIFF and a copy whose pixel data is overwritten (libtiff writes the data first and
// the directory last, so the copy still parses up to its strips).
struct ValidAndDamagedTiff {
    Bytes valid;
    Bytes damaged;
};

// Two strips of 32 rows are written, and the file is read back before the temporary directory goes
// out of scope. Callers get plain bytes and need no files.
ValidAndDamagedTiff valid_and_damaged_tiff() {
    test::TempDir dir;
    const auto path = dir / "valid.tif";
    TiffFixture f;
    f.compression = COMPRESSION_LZW;
    f.rows_per_strip = 32;
    write_tiff(path, pattern_image(64, 64, PixelLayout::Rgb8), f);
    ValidAndDamagedTiff files{test::read_file(path), {}};
    files.damaged = files.valid;
    // The first 8 bytes hold the byte order and the offset of the directory and must stay as they
    // are. Stopping at the middle keeps the directory at the end whole.
    for (std::size_t i = 8; i < files.valid.size() / 2; ++i)
        files.damaged[i] = std::byte{0xFF};
    return files;
}

TEST(TiffDecoder, BadFilesFail) {
    const auto [valid, damaged] = valid_and_damaged_tiff();
    // Because the directory comes last, the file cut in half fails when the directory is looked
    // up, while the damaged one gets past it and fails when its strip is decompressed.
    expect_failures(ImageFormat::Tiff, {
                                           {"empty", {}},
                                           {"header only", cut(valid, 8)},
                                           {"cut", cut(valid, valid.size() / 2)},
                                           {"damaged strip", damaged},
                                           {"not a TIFF", Bytes(100, std::byte{'x'})},
                                       });
    // 100000 x 100000 bytes of gray are 10 GB. The error must be the memory limit and not the
    // absent strip, so the budget is checked before any strip is read.
    const auto refused = decode_bytes(ImageFormat::Tiff, tiff_header(100000, 100000));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory limit exceeded");
    EXPECT_TRUE(refused.error().over_budget);
}

// The budget holds the picture and what libtiff keeps beside it: for subsampled YCbCr one
// whole strip decoded, for a compressed file its largest strip as
// stored, and for LogLuv the codec's own strip of 32-bit pixels.
TEST(TiffDecoder, BudgetCountsTheStripsLibtiffHolds) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::size_t picture_bytes;
        // A lower bound, since the buffers libtiff holds beyond this are not fixed by the file
        // alone.
        std::size_t beside_picture;  // at least
    };
    // 2x2 subsampling stores 1.5 bytes per pixel, so the decoded strip is half the size of the RGB
    // picture. LogLuv comes out as 16-bit RGB, 6 bytes a pixel, beside 4 bytes a pixel in the
    // codec. For deflate the stored size depends on the data, so one byte is asked for. The writes
    // below rely on this order.
    const Case cases[] = {
        {"ycbcr.tif", 32 * 32 * 3, 32 * 32 * 3 / 2},
        {"rgba-deflate.tif", 32 * 32 * 4, 1},
        {"logluv.tif", 32 * 32 * 6, 32 * 32 * 4},
    };
    const DecodedImage rgba = pattern_image(32, 32, PixelLayout::Rgba8);
    std::vector<float> xyz(32 * 32 * 3, 0.5f);
    TiffFixture ycbcr;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.subsampling = {2, 2};
    ycbcr.rows_per_strip = 32;
    // The RGBA pattern's 4096 bytes serve as 3072 bytes of YCbCr samples. What they look like does
    // not matter, because the test is about sizes.
    write_tiff(dir / cases[0].name, TiffSamples{32, 32, 3, 1, rgba.pixels.data()}, ycbcr);
    TiffFixture deflate;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    deflate.alpha = EXTRASAMPLE_UNASSALPHA;
    deflate.rows_per_strip = 32;
    write_tiff(dir / cases[1].name, rgba, deflate);
    TiffFixture logluv;
    logluv.photometric = PHOTOMETRIC_LOGLUV;
    logluv.compression = COMPRESSION_SGILOG;
    logluv.rows_per_strip = 32;
    write_tiff(dir / cases[2].name,
               TiffSamples{32, 32, 3, 4, reinterpret_cast<const std::byte*>(xyz.data())}, logluv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte below the smallest possible need: 3072 + 1536 - 1 = 4607 for the YCbCr file.
        // For deflate this is exactly the size of the picture, so the refusal shows that the strip
        // is counted too.
        const auto tight = decode_tiff_file(dir / c.name, c.picture_bytes + c.beside_picture - 1);
        ASSERT_FALSE(tight);
        EXPECT_EQ(tight.error(), "Memory limit exceeded");
        EXPECT_TRUE(tight.error().over_budget);
        // A generous budget must pass, 14336 bytes for the YCbCr file, which shows that the extra
        // memory is not counted far too high.
        EXPECT_TRUE(decode_tiff_file(dir / c.name, 2 * c.picture_bytes + 8192));
    }
}

// Runs failing decodes side by side and compares their texts with those of single decodes. Errors
// gathered in storage shared between decodes would show up as a text belonging to another file.
TEST(TiffDecoder, ConcurrentDecodesKeepTheirOwnErrors) {
    const auto [valid, damaged] = valid_and_damaged_tiff();
    // Three failures from different stages: a strip that does not decompress, a width of 0, and a
    // directory with its last 20 bytes missing.
    const std::vector<Bytes> files = {damaged, tiff_header(0, 5), cut(valid, valid.size() - 20)};
    std::vector<std::string> texts;
    for (const Bytes& file : files) {
        const auto decoded = decode_bytes(ImageFormat::Tiff, file);
        ASSERT_FALSE(decoded);
        texts.push_back(decoded.error().text);
    }
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // Six threads over three files put two threads on each, so equal and different failures
    // overlap. The thread number is captured by value because the loop changes it, and the rest by
    // reference, as it outlives the join below.
    for (std::size_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const auto decoded = decode_bytes(ImageFormat::Tiff, files[t % files.size()]);
                // A decode that succeeds counts as a mismatch without its error being read.
                // Threads just count, and the test checks the sum once they are done.
                if (decoded || decoded.error() != texts[t % files.size()]) ++mismatches;
            }
        });
    // Joining before the check makes the count final, and the threads have to end before the
    // vectors they refer to are destroyed.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// --- BMP ---------------------------------------------------------------------------------

TEST(BmpDecoder, Reads24And32BitPicturesStoredEitherWayUp) {
    for (const bool top_down : {false, true}) {
        for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
            SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
            // At 24 bits a row takes 15 bytes and is padded to 16, while at 32 bits it takes 20
            // and needs no padding. Three rows also show whether the order was reversed, since the
            // pattern differs from top to bottom.
            const DecodedImage image = pattern_image(5, 3, layout);  // rows padded to 4 bytes
            const auto decoded = decode_bytes(ImageFormat::Bmp, encode_bmp(image, top_down));
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_TRUE(same_pixels(decoded->image, image));
        }
    }
}

TEST(BmpDecoder, BadFilesFail) {
    const Bytes valid = encode_bmp(pattern_image(20, 20, PixelLayout::Rgb8));
    Bytes bad_header = valid;
    // Byte 14 is the low byte of the size of the information header, which follows the 14-byte
    // file header. The reader uses that size to tell the kinds of header apart.
    bad_header[14] = std::byte{99};  // unknown header size
    expect_failures(ImageFormat::Bmp, {
                                          {"empty", {}},
                                          {"magic only", cut(valid, 2)},
                                          {"cut in the header", cut(valid, 30)},
                                          {"cut in the pixels", cut(valid, valid.size() - 10)},
                                          {"unknown header", bad_header},
                                          {"not a BMP", Bytes(100, std::byte{'x'})},
                                      });
    // Input without the BMP signature gets a text of its own, so it can be told from a BMP that is
    // broken further on.
    EXPECT_EQ(decode_bytes(ImageFormat::Bmp, Bytes(100, std::byte{'x'})).error(), "Not a BMP file");
    Bytes huge = valid;
    // Width stands at 18 and height at 22, as 32-bit numbers with the low byte first, and A0 86 01
    // is 0x0186A0 = 100000. The fourth byte is already 0, because the original sides are 20. The
    // claimed picture needs 30 GB.
    for (const std::size_t at : {18, 22}) {  // width, height = 100000
        huge[at] = std::byte{0xA0};
        huge[at + 1] = std::byte{0x86};
        huge[at + 2] = std::byte{0x01};
    }
    const auto refused = decode_bytes(ImageFormat::Bmp, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory limit exceeded");
    EXPECT_TRUE(refused.error().over_budget);
}

}  // namespace
}  // namespace vantrell
