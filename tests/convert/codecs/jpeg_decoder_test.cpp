/*
 * Tests the JPEG decoder end to end: a fixture encoder makes a file in memory, decode_bytes reads
 * it, and the picture or failure kind is compared with what that input must give. Pixels are
 * judged within a small tolerance against known colours, or exactly against another decode:
 * djpeg's, or the decoder's own of the same picture without EXIF. Damaged and oversized inputs are
 * made by cutting or patching encoded bytes, so those tests rely on the JPEG marker layout. For
 * the djpeg comparison, run_tool collects the tool's PNM output and parse_pnm turns it into a
 * DecodedImage.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/orientation.hpp"
#include "decoder_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

// A program's standard output, or none when it is not installed or fails.
std::optional<Bytes> run_tool(const std::string& tool, const std::string& arguments) {
    // Probing first tells a missing program apart before a pipe is opened, since popen itself
    // succeeds whenever the shell starts. Both strings reach the shell as they are, so the caller
    // must quote paths inside the arguments.
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    FILE* pipe = popen((tool + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    Bytes out;
    char buffer[65536];
    // The output is binary, so it is gathered by byte count and may hold zeros; a count of 0 ends
    // the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.insert(out.end(), reinterpret_cast<std::byte*>(buffer),
                   reinterpret_cast<std::byte*>(buffer) + got);
    // The exit status is known only here, after the output has been read to its end. A non-zero
    // status throws away what was collected, so half a picture is never returned.
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// Binary PGM/PPM with maxval 255.
std::optional<DecodedImage> parse_pnm(const Bytes& bytes) {
    // sscanf needs a terminated string, which the raw bytes are not. The first 64 bytes are enough
    // for the short header and keep the pixels from being copied.
    std::string text(reinterpret_cast<const char*>(bytes.data()),
                     std::min<std::size_t>(bytes.size(), 64));
    char kind = 0;
    unsigned width = 0, height = 0, maxval = 0;
    int consumed = 0;
    // %n stores how many characters were read but does not count as a conversion, so a full header
    // gives 4 and not 5.
    if (std::sscanf(text.c_str(), "P%c %u %u %u%n", &kind, &width, &height, &maxval, &consumed) !=
        4)
        return std::nullopt;
    auto image = make_image(width, height, kind == '5' ? PixelLayout::Gray8 : PixelLayout::Rgb8);
    // One whitespace byte separates maxval from the pixels. For the header "P6\n37 23\n255\n"
    // consumed is 12, the newline is byte 12 and the pixels start at byte 13.
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    // This check must come before the copy, which reads as many bytes as the picture holds
    // whatever the file's length. Extra bytes at the end are ignored.
    if (!image || bytes.size() < start + image->pixels.size()) return std::nullopt;
    std::memcpy(image->pixels.data(), bytes.data() + start, image->pixels.size());
    return std::move(*image);
}

TEST(JpegDecoder, DecodesGrayAndColourBaselineAndProgressive) {
    for (const PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb8})
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(layout) << progressive);
            // Three by two blocks of 8 pixels give the 24 by 16 picture checked below.
            const DecodedImage image = blocks_picture(3, 2, layout);
            JpegFixture f;
            f.progressive = progressive;
            const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, f));
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded->image.layout, layout);
            EXPECT_EQ(decoded->image.width, 24u);
            EXPECT_EQ(decoded->image.height, 16u);
            // JPEG is lossy, so the samples may move by a few levels even when decoding is right.
            EXPECT_LE(max_difference(decoded->image, image), 3);
        }
}

TEST(JpegDecoder, MatchesDjpegExactly) {
    test::TempDir dir;
    for (const PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb8})
        for (const bool progressive : {false, true}) {
            JpegFixture f;
            f.quality = 85;
            f.progressive = progressive;
            // Neither side is a multiple of 8: 37 is 4 * 8 + 5 and 23 is 2 * 8 + 7. The blocks at
            // the right and bottom edges are therefore partly outside the picture and must be
            // cropped.
            const Bytes file = encode_jpeg(pattern_image(37, 23, layout), f);
            const auto path = dir / "pattern.jpg";
            std::filesystem::remove(path);
            test::write_file(path, file);
            const auto output = run_tool("djpeg", "-pnm '" + path.string() + "'");
            // GTEST_SKIP returns from the whole test, so the remaining layouts and modes are not
            // tried either.
            if (!output) GTEST_SKIP() << "djpeg is not available";
            const auto reference = parse_pnm(*output);
            ASSERT_TRUE(reference);
            const auto ours = decode_bytes(ImageFormat::Jpeg, file);
            ASSERT_TRUE(ours) << ours.error();
            // The reference comes from the same compressed bytes, so the encoder's loss is in both
            // pictures and equality can be exact.
            EXPECT_TRUE(same_pixels(ours->image, *reference));
        }
}

TEST(JpegDecoder, ConvertsAdobeCmykToRgb) {
    // Adobe stores CMYK inverted: 255 means no ink. Block 0 is red, block 1 mid gray.
    auto cmyk = make_image(16, 8, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // In C, M, Y, K order with 255 as no ink, red has full magenta and yellow and nothing
            // else. Gray has black ink alone: its stored 128 leaves 255 * 128 / 255 = 128 in each
            // channel.
            const std::uint8_t red[] = {255, 0, 0, 255}, gray[] = {255, 255, 255, 128};
            std::memcpy(cmyk->row<std::uint8_t>(y) + 4 * x, x < 8 ? red : gray, 4);
        }
    const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(*cmyk));
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->image.layout, PixelLayout::Rgb8);
    // Row 4 and columns 4 and 12 lie inside the two blocks, away from the edge where they meet.
    // With three bytes a pixel, the samples read start at bytes 12 and 36.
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
        // The sides differ, so a turn that was left out or made twice shows in the width and
        // height as well as in the pixels.
        const DecodedImage source = pattern_image(37, 21, layout);
        SCOPED_TRACE(static_cast<int>(layout));
        // Decoding the same picture without EXIF gives a reference with the same compression loss,
        // which lets the turned pictures be compared exactly.
        const auto stored = decode_bytes(ImageFormat::Jpeg, encode_jpeg(source));
        ASSERT_TRUE(stored) << stored.error();
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(int{orientation});
            JpegFixture f;
            f.exif = exif_with_orientation(orientation, orientation % 2 == 0, true);
            const auto decoded = decode_bytes(ImageFormat::Jpeg, encode_jpeg(source, f));
            ASSERT_TRUE(decoded) << decoded.error();
            // apply_orientation changes its picture in place, so each orientation works on a fresh
            // copy and the reference stays as it was.
            auto expected =
                make_image(stored->image.width, stored->image.height, stored->image.layout);
            std::memcpy(expected->pixels.data(), stored->image.pixels.data(),
                        stored->image.pixels.size());
            // Orientations 5 to 8 swap the sides. For these the decoder has already turned the
            // pixels and must report 1, or a later orientation step would turn them again. For 1
            // to 4 the pixels stay as stored and the tag is passed on.
            if (swaps_sides(orientation)) {
                EXPECT_EQ(decoded->exif_orientation, 1);
                ASSERT_TRUE(apply_orientation(*expected, orientation));
            } else {
                EXPECT_EQ(decoded->exif_orientation, orientation);
            }
            EXPECT_TRUE(same_pixels(decoded->image, *expected));
        }
    }
    // An orientation outside 1 to 8 and an EXIF block cut short both count as upright and do not
    // fail the file. The cut block was made for orientation 6, which, if applied, would give a
    // width of 21 instead of 37.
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
    // FF C0 opens a baseline frame header. Inside entropy-coded data an FF byte is followed by a
    // stuffed 00, so the search cannot hit compressed samples there.
    for (std::size_t i = 0; i + 1 < no_frame.size(); ++i)
        if (no_frame[i] == std::byte{0xFF} && no_frame[i + 1] == std::byte{0xC0})
            no_frame[i + 1] = std::byte{0xC7};  // an unsupported frame type
    expect_failures(ImageFormat::Jpeg,
                    {
                        {"empty", {}, DecodeFailureKind::Truncated},
                        {"marker only", cut(baseline, 3), DecodeFailureKind::Truncated},
                        {"cut in the header", cut(baseline, 100), DecodeFailureKind::Truncated},
                        {"cut in the scan", cut(baseline, baseline.size() * 3 / 5),
                         DecodeFailureKind::Truncated},
                        {"progressive cut", cut(progressive, progressive.size() * 3 / 5),
                         DecodeFailureKind::Truncated},
                        {"bad frame type", no_frame, DecodeFailureKind::Unsupported},
                        {"not a JPEG", Bytes(100, std::byte{'x'}), DecodeFailureKind::NotAnImage},
                    });
    const auto cut_scan = decode_bytes(ImageFormat::Jpeg, cut(baseline, baseline.size() * 3 / 5));
    ASSERT_FALSE(cut_scan);
    EXPECT_EQ(cut_scan.error().kind, DecodeFailureKind::Truncated);
    // A missing end-of-image marker loses nothing of the picture.
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, cut(baseline, baseline.size() - 2)));
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, cut(progressive, progressive.size() - 2)));
}

// Files that end where libjpeg sees no damage: between two progressive scans (it takes the end
// for the end of the picture), or inside arithmetic-coded data (which reads as zeros).
TEST(JpegDecoder, DataEndingWithoutAComplaintStillCountsAsCut) {
    const DecodedImage image = pattern_image(64, 64, PixelLayout::Rgb8);
    // In these braces the second value selects progressive, the fourth arithmetic coding and the
    // fifth many small scans.
    const Bytes progressive = encode_jpeg(image, {90, true, {}, false, false});
    std::vector<std::size_t> scan_starts;
    // FF DA starts a scan. Cutting exactly there leaves the earlier scans whole, so no data error
    // hints at the missing ones.
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == std::byte{0xFF} && progressive[i + 1] == std::byte{0xDA})
            scan_starts.push_back(i);
    // With at least four scans, index 2 exists and is not the last one, so the two progressive
    // cuts below differ.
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
        EXPECT_EQ(decoded.error().kind, DecodeFailureKind::Truncated);
    }
    // The uncut files must decode, which shows that the failures above come from the cut and not
    // from arithmetic coding itself.
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, arithmetic));
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, arithmetic_progressive));
}

// The picture is only 32 by 32 pixels, so it is the number of scans, not the size, that must give
// TooCostly.
TEST(JpegDecoder, AFileOfMoreScansThanAnyEncoderWritesFails) {
    const Bytes many =
        encode_jpeg(pattern_image(32, 32, PixelLayout::Rgb8), {90, false, {}, false, true});
    const auto decoded = decode_bytes(ImageFormat::Jpeg, many);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, DecodeFailureKind::TooCostly);
}

TEST(JpegDecoder, BudgetCountsThePictureAndProgressiveCoefficients) {
    Bytes huge = encode_jpeg(blocks_picture(2, 2, PixelLayout::Rgb8));
    // The bound keeps i + 8, the low byte of the width and the last one written, inside the file.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == std::byte{0xFF} && huge[i + 1] == std::byte{0xC0}) {
            // SOF0: length, precision, then height and width.
            for (const std::size_t at : {i + 5, i + 7}) {
                huge[at] = std::byte{0xEA};
                huge[at + 1] = std::byte{0x60};  // 60000
            }
            break;
        }
    // The header now claims 60000 * 60000 * 3 bytes, about 10.8 GB, while the data is still that
    // of a tiny picture. The answer must be OverBudget and not Truncated, so the size is judged
    // before the missing data is noticed.
    const auto refused = decode_bytes(ImageFormat::Jpeg, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);

    // 256x256 RGB: 196,608 bytes of picture; progressive adds 393,216 bytes of coefficients.
    const DecodedImage image = pattern_image(256, 256, PixelLayout::Rgb8);
    // The budget lies between one picture, 196,608 bytes, and both larger needs: two copies,
    // 393,216 bytes, and a picture with its progressive coefficients, 589,824 bytes.
    const std::size_t budget = 300000;
    EXPECT_TRUE(decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, {90, false, {}}), budget));
    const auto progressive =
        decode_bytes(ImageFormat::Jpeg, encode_jpeg(image, {90, true, {}}), budget);
    ASSERT_FALSE(progressive);
    EXPECT_EQ(progressive.error().kind, DecodeFailureKind::OverBudget);
    // Turned as it is decoded, the picture is held once: it fits where two copies would not.
    const auto turned = decode_bytes(
        ImageFormat::Jpeg, encode_jpeg(image, {90, false, exif_with_orientation(6)}), budget);
    EXPECT_TRUE(turned) << turned.error();
}

}  // namespace
}  // namespace vantrell
