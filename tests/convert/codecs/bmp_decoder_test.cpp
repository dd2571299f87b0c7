/*
 * Feeds BMP files built in memory to the whole-file decoder and checks the pixels or the kind of
 * failure that comes back. The round trips start from a pattern image, so what the encoder is
 * given is also the expected result. Broken files are made by cutting or patching a valid one, and
 * memory limits are tested through the byte budget handed to the decoder.
 */
#include "convert/codecs/decoders.hpp"

#include <gtest/gtest.h>

#include "decoder_fixtures.hpp"

namespace vantrell {
namespace {

using namespace decoder_fixtures;

TEST(BmpDecoder, Reads24And32BitPicturesStoredEitherWayUp) {
    for (const bool top_down : {false, true}) {
        for (const PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
            SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
            // Five RGB pixels take 15 bytes and need one byte of padding; five RGBA pixels take 20
            // and need none.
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
    // Byte 14 comes right after the 14-byte file header and is the low byte of the info header's
    // size.
    bad_header[14] = std::byte{99};  // unknown header size
    expect_failures(
        ImageFormat::Bmp,
        {
            {"empty", {}, DecodeFailureKind::NotAnImage},
            {"magic only", cut(valid, 2), DecodeFailureKind::Corrupt},
            {"cut in the header", cut(valid, 30), DecodeFailureKind::Corrupt},
            {"cut in the pixels", cut(valid, valid.size() - 10), DecodeFailureKind::Truncated},
            {"unknown header", bad_header, DecodeFailureKind::Corrupt},
            {"not a BMP", Bytes(100, std::byte{'x'}), DecodeFailureKind::NotAnImage},
        });
    Bytes huge = valid;
    // 100000 is 0x000186A0, stored low byte first. The file still holds only 20 x 20 pixels, so
    // OverBudget instead of Truncated means the size is judged before pixels are missed.
    for (const std::size_t at : {18, 22}) {  // width, height = 100000
        huge[at] = std::byte{0xA0};
        huge[at + 1] = std::byte{0x86};
        huge[at + 2] = std::byte{0x01};
    }
    const auto refused = decode_bytes(ImageFormat::Bmp, huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
}

// stb's own buffer is the picture: a budget of the picture's bytes is enough, one less is not.
TEST(BmpDecoder, HoldsThePictureOnce) {
    const DecodedImage image = pattern_image(64, 32, PixelLayout::Rgb8);
    const Bytes file = encode_bmp(image);
    const std::size_t bytes = image.pixels.size();
    const auto decoded = decode_bytes(ImageFormat::Bmp, file, bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(same_pixels(decoded->image, image));
    const auto refused = decode_bytes(ImageFormat::Bmp, file, bytes - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::OverBudget);
}

}  // namespace
}  // namespace vantrell
