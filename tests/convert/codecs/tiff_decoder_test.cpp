/*
 * Checks the TIFF decoder by round trip: a test writes a picture or raw samples to a temporary
 * file with write_tiff, decodes it through decode_tiff_file, and compares layout and pixels with
 * an expected image worked out by hand or by formula. Files that libtiff will not write, or that
 * must be broken in a chosen way, are put together byte by byte and go straight to decode_bytes.
 * Lossless cases must match exactly, while lossy or computed colours get a small tolerance. The
 * last tests cover failure kinds, the memory budget and error texts under concurrent decoding.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "decoder_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

// Loads the whole file first, so the decoder works from memory and never sees the path. Only the
// budget tests pass their own limit.
LibraryDecodeResult decode_tiff_file(const std::filesystem::path& path,
                                     std::size_t budget = decoder_memory_budget) {
    return decode_bytes(ImageFormat::Tiff, test::read_file(path), budget);
}

// The layout implies the sample depth and channel count, and the fixture adds how they are stored.
// Whatever the storage, the decoded image must equal the one written, with no change of depth or
// channels.
TEST(TiffDecoder, KeepsDepthAndChannelsAcrossStorageVariants) {
    struct Case {
        const char* name;
        PixelLayout layout;
        TiffFixture tiff;
    };
    const auto fixture = [](std::uint16_t photometric, std::uint16_t compression, bool separate,
                            std::uint32_t tile, bool alpha) {
        TiffFixture f;
        f.photometric = photometric;
        f.compression = compression;
        f.separate_planes = separate;
        f.tile = tile;
        // The flag has to agree with the case's layout: it is set just for the layouts that carry
        // an alpha channel, so that the extra sample is tagged as straight alpha.
        if (alpha) f.alpha = EXTRASAMPLE_UNASSALPHA;
        return f;
    };
    constexpr std::uint16_t gray = PHOTOMETRIC_MINISBLACK, rgb = PHOTOMETRIC_RGB;
    // All three are lossless, which is what allows an exact comparison below.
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
        // With 16-pixel tiles, 21 columns need two tiles across, the second holding only 5 picture
        // columns, and 10 rows leave the tile's last 6 rows as padding. A decoder that copied
        // padding would fail here.
        const DecodedImage image = pattern_image(21, 10, c.layout);  // tiles and strips cut short
        const auto path = dir / (std::string(c.name) + ".tif");
        write_tiff(path, image, c.tiff);
        const auto decoded = decode_tiff_file(path);
        // An ASSERT leaves the whole test, so the cases after a failing one do not run. It must
        // come before decoded is dereferenced.
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(same_pixels(decoded->image, image));
    }
}

TEST(TiffDecoder, WidensLowBitGrayPalettesAndFloatGray) {
    test::TempDir dir;
    struct Case {
        const char* name;
        // Unpacked samples, one per byte, in the range that tiff.bits allows: 0 to 1 for 1 bit, 0
        // to 15 for 4 bits.
        DecodedImage samples;
        TiffFixture tiff;
        DecodedImage expected;
    };
    std::vector<Case> cases;
    {
        TiffFixture f;
        f.photometric = PHOTOMETRIC_MINISBLACK;
        // Nine pixels at 1 bit spill into a second byte, so the row does not end on a byte
        // boundary. A set bit widens to 255.
        f.bits = 1;
        cases.push_back({"1-bit gray",
                         picture(9, 1, PixelLayout::Gray8, {1, 0, 1, 1, 0, 0, 0, 1, 1}), f,
                         picture(9, 1, PixelLayout::Gray8, {255, 0, 255, 255, 0, 0, 0, 255, 255})});
    }
    {
        TiffFixture f;
        f.photometric = PHOTOMETRIC_MINISBLACK;
        // A 4-bit value widens by 255 / 15 = 17, so 7 becomes 119 and 15 becomes 255.
        f.bits = 4;
        f.tile = 16;
        cases.push_back({"4-bit gray tiles", picture(3, 1, PixelLayout::Gray8, {0, 7, 15}), f,
                         picture(3, 1, PixelLayout::Gray8, {0, 119, 255})});
    }
    {
        TiffFixture f;
        // Zero means white here, so values come out inverted: 100 becomes 255 - 100 = 155.
        f.photometric = PHOTOMETRIC_MINISWHITE;
        cases.push_back({"min-is-white", picture(3, 1, PixelLayout::Gray8, {0, 100, 255}), f,
                         picture(3, 1, PixelLayout::Gray8, {255, 155, 0})});
    }
    {
        TiffFixture f;
        f.photometric = PHOTOMETRIC_PALETTE;
        f.bits = 2;
        // Four reds, then four greens, then four blues, at 16 bits. Index 3 takes the last of each
        // group, 4112, 8224 and 12336, which divided by 257 give 16, 32 and 48.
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
    // The values 1.5 and -0.5 lie outside 0 to 1 on purpose: they must come through unclamped.
    const auto path = dir / "float-gray.tif";
    TiffFixture f;
    f.photometric = PHOTOMETRIC_MINISBLACK;
    write_tiff(path, TiffSamples{2, 2, 1, 4, reinterpret_cast<const std::byte*>(gray)}, f);
    const auto decoded = decode_tiff_file(path);
    ASSERT_TRUE(decoded) << decoded.error();
    // Stops the test on any other layout, because the loop below reads 4 * 3 floats from the pixel
    // buffer and a smaller layout would be overrun.
    ASSERT_EQ(decoded->image.layout, PixelLayout::Rgb32F);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(reinterpret_cast<const float*>(decoded->image.pixels.data())[i * 3 + c],
                      gray[i]);
}

// Colours stored multiplied by alpha are divided by it again: at alpha 200, 100 * 255 / 200 =
// 127.5 gives 128 and 50 gives 63.75, so 64. Alpha 0 has nothing to divide by and must yield
// zeros, and alpha 255 leaves 9, 8, 7 as they are.
TEST(TiffDecoder, AssociatedAlphaComesOutStraight) {
    test::TempDir dir;
    TiffFixture f;
    f.alpha = EXTRASAMPLE_ASSOCALPHA;
    const auto path = dir / "premultiplied.tif";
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
    // JPEG strips must be a multiple of the codec's block height, which is 8 rows, or 16 when
    // chroma is halved vertically; 16 fits both.
    jpeg.rows_per_strip = 16;
    const DecodedImage blocks = blocks_picture(4, 2, PixelLayout::Rgb8);
    const auto jpeg_path = dir / "jpeg.tif";
    write_tiff(jpeg_path, blocks, jpeg);
    const auto from_jpeg = decode_tiff_file(jpeg_path);
    ASSERT_TRUE(from_jpeg) << from_jpeg.error();
    EXPECT_EQ(from_jpeg->image.layout, PixelLayout::Rgb8);
    // JPEG is lossy, so a sample may differ by up to 3.
    EXPECT_LE(max_difference(from_jpeg->image, blocks), 3);
}

// Old-style JPEG (compression 6), which libtiff reads but no longer writes: a directory pointing
// at a whole JPEG stream, which the codec hands over as YCbCr.
TEST(TiffDecoder, ReadsOldStyleJpeg) {
    const DecodedImage blocks = blocks_picture(3, 2, PixelLayout::Rgb8);
    const Bytes jpeg = encode_jpeg(blocks);
    // Little-endian mark and the TIFF version number; the directory offset follows as the first
    // put below.
    Bytes file = {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}};
    // Appends the low bytes of value, lowest first, so put(8, 4) writes 08 00 00 00. A SHORT
    // written as 4 bytes therefore sits in the first two bytes of its field, as TIFF wants, with
    // zeros after it.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::byte>(value >> (8 * i)));
    };
    const auto size = static_cast<std::uint32_t>(jpeg.size());
    // The stream starts right after the 8-byte header, the 2-byte entry count, the 12 entries of
    // 12 bytes and the 4-byte next-directory offset: 8 + 2 + 144 + 4 = 158. The offset is wrong if
    // anything is added between these parts or entry_count does not match the table.
    constexpr std::uint32_t entry_count = 12, data = 8 + 2 + entry_count * 12 + 4;
    // Each row is tag, type (3 is SHORT, 4 is LONG) and value, in ascending tag order as TIFF
    // requires. Both 273 and 513 point at the same stream, so the one strip and the JPEG data are
    // the same bytes.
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
        put(e[2], 4);
    }
    // A next-directory offset of zero ends the chain, and the stream appended after it lands at
    // offset 158.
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
    // Copies the samples in the machine's own byte order, the form in which write_tiff receives
    // them from memory.
    Bytes out(samples.size() * sizeof(Sample));
    std::memcpy(out.data(), std::data(samples), out.size());
    return out;
}

// L*a*b* (D50) of four sRGB colours, from the standard formulas, in each of TIFF's encodings.
constexpr double lab_colours[4][3] = {
    {54.22, 38.2, 46.25}, {51.51, -40.46, 17.86}, {38.3, 24.44, -66.18}, {100, 0, 0}};
// Flat R, G, B triples in the order of the rows in lab_colours; the two tables must change
// together.
constexpr std::initializer_list<int> lab_colours_srgb = {200, 100, 50,  30,  140, 90,
                                                         60,  80,  200, 255, 255, 255};

// Encodes lab_colours as interleaved L*, a*, b* samples. The photometric value picks how a* and b*
// are stored, while L* is scaled from 0..100 to the full range in all cases. Any bits value other
// than 8 is treated as 16.
Bytes lab_samples(std::uint16_t photometric, unsigned bits) {
    const double top = bits == 8 ? 255 : 65535;
    std::vector<std::uint16_t> values;
    for (const auto& lab : lab_colours) {
        std::array<double, 3> v{lab[0] * top / 100, lab[1], lab[2]};
        // At 8 bits, an a* of -40.46 in CIELAB gives -40.46 + 256 = 215.54, stored as 216, which
        // reads as -40 when signed. A neutral 0 is stored as 128 in ICCLAB. In ITULAB it is 128
        // for a* but 96 for b*, since their offsets and ranges differ.
        for (int c = 1; c < 3; ++c) {
            if (photometric == PHOTOMETRIC_CIELAB)
                v[c] = lab[c] * (top + 1) / 256 + (lab[c] < 0 ? top + 1 : 0);  // two's complement
            else if (photometric == PHOTOMETRIC_ICCLAB)
                v[c] = (lab[c] + 128) * top / 255;
            else
                v[c] = c == 1 ? (lab[c] + 21760.0 / 255) * top / 170
                              : (lab[c] + 19200.0 / 255) * top / 200;
        }
        // The values are non-negative by now, as negative CIELAB ones were wrapped above, so
        // rounding and narrowing to 16 bits keep them intact.
        for (double s : v)
            values.push_back(static_cast<std::uint16_t>(std::lround(s)));
    }
    Bytes out;
    for (std::uint16_t value : values) {
        if (bits == 8) {
            out.push_back(static_cast<std::byte>(value));
        } else {
            // Grows the buffer first, then copies into its last two bytes, in native byte order
            // like sample_bytes.
            out.resize(out.size() + 2);
            std::memcpy(out.data() + out.size() - 2, &value, 2);
        }
    }
    return out;
}

// Full-resolution YCbCr whose chroma is flat in 4x4 blocks (so every subsampling keeps it), and
// the RGB it stands for.
struct Ycbcr {
    // Three interleaved bytes per pixel, Y, Cb, Cr, at the same size as rgb.
    Bytes samples;
    DecodedImage rgb;
};

// Fits small pictures only: the samples are cut to a byte while rgb is computed from the uncut
// numbers, so the two part company once a value passes 255. Cb does so from x = 20 on (128 + 150 -
// 20 = 258); at the 10x7 used here luma peaks at 169.
Ycbcr ycbcr_picture(std::uint32_t width, std::uint32_t height) {
    Ycbcr out{Bytes(std::size_t{width} * height * 3),
              *make_image(width, height, PixelLayout::Rgb8)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            // Luma changes with every pixel along a row and down a column, so samples put in the
            // wrong place within a block show up.
            const int luma = 40 + 7 * static_cast<int>(x) + 11 * static_cast<int>(y);
            const int cb = 128 + 30 * static_cast<int>(x / 4) - 20,
                      cr = 90 + 25 * static_cast<int>(y / 4);
            out.samples[3 * i] = static_cast<std::byte>(luma);
            out.samples[3 * i + 1] = static_cast<std::byte>(cb);
            out.samples[3 * i + 2] = static_cast<std::byte>(cr);
            // Full-range YCbCr to RGB. Pixel (0, 0) has luma 40, Cb 108 and Cr 90, giving about
            // -13.3, 74.02 and 4.56, which round and clamp to 0, 74 and 5.
            const double rgb[3] = {luma + 1.402 * (cr - 128),
                                   luma - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                                   luma + 1.772 * (cb - 128)};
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
        // Samples per pixel, alpha included, and the bytes one sample takes in data. For 2, 4 and
        // 12-bit cases that is the unpacked size, and tiff.bits gives the depth in the file.
        unsigned samples = 1, bytes_per_sample = 1;
        Bytes data;
        TiffFixture tiff;
        DecodedImage expected;
        // In 8-bit steps even for 16-bit results; 0 asks for identical pixels.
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
    // Works on a copy, so it can wrap a fixture call directly.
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
    // The second pixel has K = 32768, giving 65535 - 32768 = 32767 per colour, and keeps that
    // colour although its alpha is 0: straight alpha must not be multiplied in.
    cases.push_back(
        {"cmyk16 tiled planes with alpha", 2, 1, 5, 2,
         sample_bytes<std::uint16_t>({0, 65535, 65535, 0, 65535, 0, 0, 0, 32768, 0}),
         alpha(fixture(PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, true, 16)),
         picture(2, 1, PixelLayout::Rgba16, {65535, 0, 0, 65535, 32767, 32767, 32767, 0})});
    cases.push_back({"cmyk8 planes with alpha", 2, 1, 5, 1,
                     sample_bytes<std::uint8_t>({255, 0, 0, 0, 200, 0, 0, 0, 255, 9}),
                     alpha(fixture(PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, true)),
                     picture(2, 1, PixelLayout::Rgba8, {0, 255, 255, 200, 0, 0, 0, 9})});
    // L*a*b* in all three encodings, to sRGB; 8-bit a* and b* are whole units.
    const auto lab_rgb16 = [] {
        const DecodedImage rgb8 = picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb);
        DecodedImage rgb16 = *make_image(4, 1, PixelLayout::Rgb16);
        // Multiplying by 257 maps 0..255 exactly onto 0..65535, so 200 becomes 51400. The 12
        // values are 4 pixels of 3 channels.
        for (std::size_t i = 0; i < 12; ++i)
            rgb16.row<std::uint16_t>(0)[i] =
                static_cast<std::uint16_t>(rgb8.row<std::uint8_t>(0)[i] * 257);
        return rgb16;
    };
    cases.push_back({"cielab8", 4, 1, 3, 1, lab_samples(PHOTOMETRIC_CIELAB, 8),
                     fixture(PHOTOMETRIC_CIELAB),
                     picture(4, 1, PixelLayout::Rgb8, lab_colours_srgb), 3});
    // With 16 bits, a* and b* keep fractions of a unit, so the tolerance drops from 3 steps to 1.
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
        // Interleaves a fourth sample after each L*a*b* triple, with alphas 0, 60, 120 and 180
        // that must come out unchanged beside the converted colour.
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
    // Luminance 1 is full white. 0.2159 is about 0.502 after the sRGB curve, which is 128 * 257 =
    // 32896.
    cases.push_back({"logl", 3, 1, 1, 4, sample_bytes<float>({1, 0.2159f, 0.05f}),
                     fixture(PHOTOMETRIC_LOGL, COMPRESSION_SGILOG),
                     picture(3, 1, PixelLayout::Gray16, {65535, 32896, 16238}), 1});
    // Depths and sample formats other than 8 and 16-bit unsigned and 32-bit float.
    cases.push_back({"rgb 2-bit planes", 2, 1, 3, 1, sample_bytes<std::uint8_t>({0, 1, 2, 3, 2, 1}),
                     fixture(PHOTOMETRIC_RGB, COMPRESSION_NONE, true),
                     picture(2, 1, PixelLayout::Rgb8, {0, 85, 170, 255, 170, 85})});
    // Changes the case just pushed, so this line must stay directly behind its push_back. Two-bit
    // values widen by 255 / 3 = 85.
    cases.back().tiff.bits = 2;
    cases.push_back({"gray+alpha 4-bit", 3, 1, 2, 1,
                     sample_bytes<std::uint8_t>({0, 15, 5, 10, 15, 0}),
                     alpha(fixture(PHOTOMETRIC_MINISBLACK)),
                     picture(3, 1, PixelLayout::GrayAlpha8, {0, 255, 85, 170, 255, 0})});
    cases.back().tiff.bits = 4;
    // Depths between 8 and 16 bits widen to 16: 2048 * 65535 / 4095 is just over 32775.5 and comes
    // out as 32776.
    cases.push_back({"gray 12-bit tiles", 3, 1, 1, 2, sample_bytes<std::uint16_t>({0, 2048, 4095}),
                     fixture(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, false, 16),
                     picture(3, 1, PixelLayout::Gray16, {0, 32776, 65535})});
    cases.back().tiff.bits = 12;
    cases.push_back(
        {"gray 16-bit signed", 3, 1, 1, 2, sample_bytes<std::int16_t>({-32768, 0, 32767}),
         fixture(PHOTOMETRIC_MINISBLACK), picture(3, 1, PixelLayout::Gray16, {0, 32768, 65535})});
    // Signed samples are shifted up by 32768, so the lowest value becomes 0 and zero becomes
    // mid-gray.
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
        half.tiff.sample_format = SAMPLEFORMAT_IEEEFP;
        // Floats are neither scaled nor clamped, so -2 and infinity must survive. Six floats fill
        // the 2x1 RGB image exactly.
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
        // Doubles narrow to float and repeat over R, G and B. Both 0.25 and 2.0 are exact as
        // floats, so the comparison can be exact too.
        const float replicated[] = {0.25f, 0.25f, 0.25f, 2.0f, 2.0f, 2.0f};
        std::memcpy(twice.expected.pixels.data(), replicated, sizeof replicated);
        cases.push_back(std::move(twice));
    }
    // Subsampled YCbCr, pictures cut short of whole blocks.
    for (const auto [h, v, tile] :
         {std::array<std::uint16_t, 3>{2, 1, 0}, {2, 2, 16}, {4, 2, 0}, {4, 4, 16}, {1, 2, 0}}) {
        // Built anew in each round because its buffers are moved into the case below. With 4x4
        // blocks, 10x7 needs 3 by 2 blocks, the last ones covering just 2 columns or 3 rows.
        Ycbcr ycbcr = ycbcr_picture(10, 7);
        TiffFixture f =
            fixture(PHOTOMETRIC_YCBCR, tile != 0 ? COMPRESSION_LZW : COMPRESSION_NONE, false, tile);
        f.subsampling = {h, v};
        // A multiple of every vertical factor used (1, 2 and 4), so that no strip but the last
        // splits a block; 7 rows make strips of 4 and 3.
        f.rows_per_strip = 4;
        cases.push_back(
            {"ycbcr " + std::to_string(h) + "x" + std::to_string(v) + (tile != 0 ? " tiles" : ""),
             10, 7, 3, 1, std::move(ycbcr.samples), f, std::move(ycbcr.rgb), 1});
    }

    test::TempDir dir;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (c.name + ".tif");
        // TiffSamples carries a bare pointer into c.data, which has to stay alive and unchanged
        // during the write.
        write_tiff(path,
                   TiffSamples{c.width, c.height, c.samples, c.bytes_per_sample, c.data.data()},
                   c.tiff);
        const auto decoded = decode_tiff_file(path);
        ASSERT_TRUE(decoded) << decoded.error();
        if (c.tolerance == 0) {
            EXPECT_TRUE(same_pixels(decoded->image, c.expected));
            continue;
        }
        ASSERT_EQ(decoded->image.layout, c.expected.layout);
        // One 8-bit step is 257 in 16-bit samples, so a tolerance of 2 allows 514. Float cases
        // never get here, since their tolerance is 0.
        const int steps = sample_type(c.expected.layout) == SampleType::U16 ? 257 : 1;
        EXPECT_LE(max_difference(decoded->image, c.expected), c.tolerance * steps);
    }
}

// The decoder reports the orientation but does not apply it. Values 6 and 8 stand for quarter
// turns, so a decoder that applied them would return 2x3 instead of 3x2.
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
    // The directory ends at byte 8 + 2 + 9 * 12 + 4 = 122, while the strip is declared at offset
    // 200, past the end of the data. Reading pixels from it cannot work, so a test sees what the
    // dimensions alone lead to.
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

ValidAndDamagedTiff valid_and_damaged_tiff() {
    test::TempDir dir;
    const auto path = dir / "valid.tif";
    TiffFixture f;
    f.compression = COMPRESSION_LZW;
    // Splits the 64 rows into two strips.
    f.rows_per_strip = 32;
    write_tiff(path, pattern_image(64, 64, PixelLayout::Rgb8), f);
    ValidAndDamagedTiff files{test::read_file(path), {}};
    files.damaged = files.valid;
    // Starts behind the 8-byte header so that the offset to the directory survives, and stops at
    // half the file so that the directory at the end does too. This relies on the pixel data
    // filling more than that first half.
    for (std::size_t i = 8; i < files.valid.size() / 2; ++i)
        files.damaged[i] = std::byte{0xFF};
    return files;
}

TEST(TiffDecoder, BadFilesFail) {
    const auto [valid, damaged] = valid_and_damaged_tiff();
    // Cutting to 8 bytes leaves a header whose directory offset points past the end, and cutting
    // in half loses the directory as well. The damaged file still has its directory and fails only
    // when a strip is decoded.
    expect_failures(ImageFormat::Tiff,
                    {
                        {"empty", {}, DecodeFailureKind::Corrupt},
                        {"header only", cut(valid, 8), DecodeFailureKind::Corrupt},
                        {"cut", cut(valid, valid.size() / 2), DecodeFailureKind::Corrupt},
                        {"damaged strip", damaged, DecodeFailureKind::Corrupt},
                        {"not a TIFF", Bytes(100, std::byte{'x'}), DecodeFailureKind::Corrupt},
                    });
    // At one byte per pixel this declares 10^10 bytes. The result must be OverBudget and not
    // Corrupt, so the size has to be checked before the absent strip is read.
    const auto refused = decode_bytes(ImageFormat::Tiff, tiff_header(100000, 100000));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
}

// The budget holds the picture and what libtiff keeps beside it: for subsampled YCbCr one
// whole strip decoded, for a compressed file its largest strip as
// stored, and for LogLuv the codec's own strip of 32-bit pixels.
TEST(TiffDecoder, BudgetCountsTheStripsLibtiffHolds) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::size_t picture_bytes;
        std::size_t beside_picture;  // at least
    };
    // The names serve as file names, and the writes below pick rows by index, so the order
    // matters. For the first row the limit is 3072 + 1536 bytes: with 2x2 subsampling a pixel
    // takes 1.5 bytes in the strip.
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
    // As many rows as the picture has, here and in the two fixtures below, so one strip holds the
    // whole picture; the beside_picture figures depend on that.
    ycbcr.rows_per_strip = 32;
    // Borrows the RGBA bytes as three-sample data, using 3072 of the 4096. The colours are
    // meaningless, but only sizes are tested.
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
        // One byte below the least that is needed must be refused. For the deflate file that is
        // exactly the picture's 4096 bytes, which shows that the stored strip is counted too.
        const auto tight = decode_tiff_file(dir / c.name, c.picture_bytes + c.beside_picture - 1);
        ASSERT_FALSE(tight);
        EXPECT_EQ(tight.error().kind, DecodeFailureKind::OverBudget);
        // The upper bound keeps the accounting from being far too strict: the YCbCr file, for
        // example, must decode within 2 * 3072 + 8192 = 14336 bytes.
        EXPECT_TRUE(decode_tiff_file(dir / c.name, 2 * c.picture_bytes + 8192));
    }
}

TEST(TiffDecoder, ConcurrentDecodesKeepTheirOwnErrors) {
    const auto [valid, damaged] = valid_and_damaged_tiff();
    // Failures from different stages: a strip that does not decode, a width of zero, and a
    // directory that has lost its last 20 bytes.
    const std::vector<Bytes> files = {damaged, tiff_header(0, 5), cut(valid, valid.size() - 20)};
    // Reference texts, gathered on one thread before the others start and only read afterwards.
    std::vector<std::string> texts;
    for (const Bytes& file : files) {
        const auto decoded = decode_bytes(ImageFormat::Tiff, file);
        ASSERT_FALSE(decoded);
        texts.push_back(decoded.error().text);
    }
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // Six threads over three files put two threads on each file, with different files failing at
    // the same time. An error text that leaked between decodes would not match its reference. The
    // index is captured by value because the loop goes on changing it.
    for (std::size_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const auto decoded = decode_bytes(ImageFormat::Tiff, files[t % files.size()]);
                // Tests for success first, since error() may be read only from a failed result.
                // Mismatches are counted here and checked once at the end.
                if (decoded || decoded.error().text != texts[t % files.size()]) ++mismatches;
            }
        });
    // Joining before the check makes the count final, and keeps files and texts alive for as long
    // as threads use them.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vantrell
