#include "convert/codecs/jpeg_scans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/codecs/decoders.hpp"
#include "decoder_fixtures.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

std::expected<void, DecodeFailure> count(const Bytes& bytes) {
    ByteSource source{std::span<const std::byte>(bytes)};
    return check_jpeg_scan_count(source);
}

// The count by markers and the library's own while it decodes must refuse the same files, so
// that no decoder reads what the library refused.
TEST(JpegScanCount, RefusesWhatTheLibraryRefusesAndNothingElse) {
    const DecodedImage image = pattern_image(48, 40, PixelLayout::Rgb8);
    const Bytes progressive = encode_jpeg(image, {90, true, {}});
    // Restart markers and stuffed zeros in the data are no scans.
    const Bytes restarts = encode_jpeg(image, {90, true, {}, false, false, {}, {}, 1});
    ASSERT_GT(jpeg_scan_starts(progressive).size(), 5u);
    // Bytes that read as a scan's marker inside a segment are no scan either.
    Bytes marker_bytes;
    for (int i = 0; i < 300; ++i)
        marker_bytes.insert(marker_bytes.end(), {std::byte{0xFF}, std::byte{0xDA}});
    const struct {
        const char* name;
        Bytes bytes;
        bool refused;
    } cases[] = {
        {"baseline", encode_jpeg(image), false},
        {"progressive", progressive, false},
        {"segments holding FF DA",
         encode_jpeg(image, {90, false, {}, false, false, {}, {marker_bytes}}), false},
        {"100 scans, the last repeated", with_last_scan_repeated(progressive, 100), false},
        {"101 scans, the last repeated", with_last_scan_repeated(progressive, 101), true},
        {"100 scans with restarts", with_last_scan_repeated(restarts, 100), false},
        {"101 scans with restarts", with_last_scan_repeated(restarts, 101), true},
        {"one scan per coefficient", encode_jpeg(image, {90, false, {}, false, true}), true},
        {"2000 scans", with_last_scan_repeated(progressive, 2000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto counted = count(c.bytes);
        EXPECT_EQ(!counted, c.refused);
        ByteSource source{std::span<const std::byte>(c.bytes)};
        const auto decoded = decode_jpeg(source, decoder_memory_budget);
        const bool library_refused =
            !decoded && decoded.error().kind == DecodeFailureKind::TooCostly;
        EXPECT_EQ(library_refused, c.refused);
        if (c.refused) {
            ASSERT_FALSE(counted);
            EXPECT_EQ(counted.error().kind, DecodeFailureKind::TooCostly);
            EXPECT_EQ(counted.error().text, "Too many scans in this JPEG file (more than 100)");
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().text, counted.error().text);
        }
    }
}

// What the count cannot judge is left for the decoder to report.
TEST(JpegScanCount, PassesWhatIsNoWholeJpeg) {
    const Bytes many = with_last_scan_repeated(
        encode_jpeg(pattern_image(16, 16, PixelLayout::Rgb8), {90, true, {}}), 500);
    const auto starts = jpeg_scan_starts(many);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"a PNG", encode_png(pattern_image(4, 4, PixelLayout::Rgb8))},
        {"cut before its 100th scan",
         Bytes(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(starts[99]))},
        {"cut in a segment's length", Bytes(many.begin(), many.begin() + 5)},
        {"only the start of image", Bytes{std::byte{0xFF}, std::byte{0xD8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(count(c.bytes));
    }
    // Past the end of the first picture nothing counts (a second picture appended, as some
    // cameras do).
    Bytes two = encode_jpeg(pattern_image(16, 16, PixelLayout::Rgb8));
    two.insert(two.end(), many.begin(), many.end());
    EXPECT_TRUE(count(two));
}

}  // namespace
}  // namespace vantrell
