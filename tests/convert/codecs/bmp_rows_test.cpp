/*
 * Checks the BMP decoder that hands out rows against the one that decodes the whole file. Fixtures
 * are built with small edits, encoded to bytes and read both ways; where rows are offered, layout
 * and pixels must be equal, so the whole decoder serves as the reference. Files that the row
 * decoder cannot follow must be refused when it is created, with a null pointer, before any row is
 * read. A last test fixes the colour of indices past the end of a palette.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/codecs/bmp_fixtures.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace vantrell {
namespace {

using bmp_fixtures::BmpFixture;
using bmp_fixtures::Bytes;
using bmp_fixtures::encode_bmp;
using bmp_fixtures::patterned_palette;
using bmp_fixtures::patterned_rows;

// Builds a fixture with a full palette for depths up to 8 bits and patterned rows, then lets
// `edit` change it. The edit runs last and nothing is worked out again after it, so an edit that
// shortens the palette has to make new rows too, or their indices may point past its end.
template <typename Edit>
BmpFixture bmp(std::uint32_t width, std::uint32_t height, std::uint16_t bits, Edit edit) {
    BmpFixture f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    if (bits <= 8) f.palette = patterned_palette(std::size_t{1} << bits);
    f.rows = patterned_rows(width, height, bits);
    edit(f);
    return f;
}

BmpFixture bmp(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
    return bmp(width, height, bits, [](BmpFixture&) {});
}

// The rows, read in strips of uneven heights, as one picture; none when the decoder refuses
// the file or a read fails.
std::optional<DecodedImage> read_in_rows(const Bytes& file) {
    // A null decoder is a refusal; the callers tell it from a picture by the empty result.
    auto rows = bmp_row_decoder(ByteSource(std::span<const std::byte>(file)));
    if (!rows) return std::nullopt;
    auto image = make_image(rows->width(), rows->height(), rows->layout());
    EXPECT_TRUE(image);
    // Uneven strips make reads start and end at changing rows, so a decoder that loses its place
    // between calls gives wrong pixels. The last strip is cut to what is left: 9 rows are read as
    // 1, 3 and 5.
    const std::uint32_t counts[] = {1, 3, 7, 2};
    for (std::uint32_t y = 0, i = 0; y < rows->height(); ++i) {
        const std::uint32_t count = std::min(counts[i % 4], rows->height() - y);
        // Rows go straight into the picture, from row y on, with the picture's own row size as the
        // step between them.
        if (!rows->read_rows(image->row<std::byte>(y), image->row_bytes(), count))
            return std::nullopt;
        y += count;
    }
    // Asked only after the last row has been read; a picture whose rows all came but whose finish
    // fails is an error here.
    EXPECT_TRUE(rows->finish());
    return std::move(*image);
}

// Every kind the rows take gives the whole decoder's pixels, byte for byte: either way up,
// every depth and mask, palettes short and full, rows of every padding.
TEST(BmpRows, GiveTheWholeDecodersPixels) {
    struct Case {
        std::string name;
        BmpFixture fixture;
    };
    // Clears the fourth byte of each pixel, its alpha, then sets the one of the bottom right
    // pixel. Rows taken from the top meet the only alpha that is not zero at the very end, so the
    // earlier rows alone cannot tell whether the picture is opaque.
    const auto alpha_in_last_pixel = [](BmpFixture& f) {
        for (std::size_t i = 3; i < f.rows.size(); i += 4)
            f.rows[i] = 0;
        f.rows.back() = 1;
    };
    // The sizes are mostly small and odd so that padding varies: 13 pixels of 24 bits take 39
    // bytes and get 1 more, 7 pixels of 16 bits take 14 and get 2.
    std::vector<Case> cases = {
        {"24-bit, bottom-up", bmp(13, 9, 24)},
        {"24-bit, top-down", bmp(13, 9, 24, [](BmpFixture& f) { f.top_down = true; })},
        {"32-bit", bmp(5, 11, 32)},
        {"32-bit, top-down", bmp(5, 11, 32, [](BmpFixture& f) { f.top_down = true; })},
        {"32-bit, alpha zero throughout, is opaque", bmp(6, 4, 32,
                                                         [](BmpFixture& f) {
                                                             for (std::size_t i = 3;
                                                                  i < f.rows.size(); i += 4)
                                                                 f.rows[i] = 0;
                                                         })},
        {"32-bit, alpha zero but in the last pixel", bmp(6, 4, 32, alpha_in_last_pixel)},
        {"16-bit, 5-5-5", bmp(7, 5, 16)},
        {"16-bit, 5-6-5 bit fields", bmp(7, 5, 16,
                                         [](BmpFixture& f) {
                                             f.compression = 3;
                                             // Red and blue have 5 bits and green 6, so green
                                             // needs a different scaling to reach 8 bits.
                                             f.masks = {0xF800, 0x07E0, 0x001F, 0};
                                         })},
        {"32-bit bit fields, odd masks, no alpha", bmp(3, 4, 32,
                                                       [](BmpFixture& f) {
                                                           f.compression = 3;
                                                           // The masks are 6, 4 and 3 bits wide and not in the
                                                           // usual order: red is bits 4 to 9, green 24 to 27,
                                                           // blue 0 to 2. Shifts and scaling have to come from
                                                           // each mask.
                                                           f.masks = {0x3F0, 0x0F000000, 0x7, 0};
                                                       })},
        {"V4, 16-bit with an alpha mask", bmp(9, 3, 16,
                                              [](BmpFixture& f) {
                                                  f.info_size = 108;
                                                  f.compression = 3;
                                                  // Four bits for each channel, with alpha in the top
                                                  // four.
                                                  f.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
                                              })},
        {"V4, 16-bit BI_RGB keeps its alpha mask", bmp(9, 3, 16,
                                                       [](BmpFixture& f) {
                                                           f.info_size = 108;
                                                           // Compression stays 0, so the colour masks are left
                                                           // zero and only bit 15 is named, as alpha.
                                                           f.masks = {0, 0, 0, 0x8000};
                                                       })},
        {"V5, 32-bit B, G, R, A bit fields, alpha zero",
         bmp(4, 6, 32,
             [](BmpFixture& f) {
                 f.info_size = 124;
                 f.compression = 3;
                 // Red is the third byte of the little-endian pixel, which makes the stored order
                 // B, G, R, A. The alpha bytes are cleared below although the mask declares them,
                 // and the rows must treat that as the whole decoder does.
                 f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
                 for (std::size_t i = 3; i < f.rows.size(); i += 4)
                     f.rows[i] = 0;
             })},
        {"V5, 24-bit, top-down", bmp(10, 7, 24,
                                     [](BmpFixture& f) {
                                         f.info_size = 124;
                                         f.top_down = true;
                                     })},
        {"1-bit palette", bmp(17, 5, 1)},
        {"4-bit palette, odd width", bmp(9, 6, 4)},
        {"8-bit palette", bmp(3, 8, 8)},
        {"8-bit, short palette", bmp(11, 4, 8,
                                     [](BmpFixture& f) {
                                         f.palette = patterned_palette(5);
                                         // The rows made by bmp() use indices up to 255, so they
                                         // are replaced by ones below 5 to match the new palette.
                                         f.rows = patterned_rows(11, 4, 8, 5);
                                     })},
        {"4-bit, short palette, top-down", bmp(6, 5, 4,
                                               [](BmpFixture& f) {
                                                   f.palette = patterned_palette(3);
                                                   // Both half bytes are kept below 3. Six pixels take
                                                   // 3 bytes, so each row also gets one byte of
                                                   // padding.
                                                   f.rows = patterned_rows(6, 5, 4, 3);
                                                   f.top_down = true;
                                               })},
        {"OS/2, 24-bit", bmp(5, 5, 24, [](BmpFixture& f) { f.info_size = 12; })},
        {"56-byte header, 24-bit", bmp(6, 3, 24, [](BmpFixture& f) { f.info_size = 56; })},
        {"56-byte header, 16-bit", bmp(6, 3, 16, [](BmpFixture& f) { f.info_size = 56; })},
        {"56-byte header, 4-bit palette", bmp(7, 3, 4, [](BmpFixture& f) { f.info_size = 56; })},
        // That decoder counts an OS/2 palette 8 entries short: indices stay below.
        {"OS/2, 8-bit palette", bmp(5, 5, 8,
                                    [](BmpFixture& f) {
                                        f.info_size = 12;
                                        // 256 entries less 8 leaves 248, so the indices run from 0
                                        // to 247.
                                        f.rows = patterned_rows(5, 5, 8, 248);
                                    })},
    };
    // Widths 1 to 4 take 3, 6, 9 and 12 bytes, which covers padding of 1, 2, 3 and 0 bytes.
    for (std::uint32_t width = 1; width <= 4; ++width)
        cases.push_back({"24-bit, " + std::to_string(width) + " wide", bmp(width, 3, 24)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encode_bmp(c.fixture);
        const auto whole = decoder_fixtures::decode_bytes(ImageFormat::Bmp, file);
        // The reference has to decode first: without it there is nothing to compare the rows with.
        ASSERT_TRUE(whole) << whole.error();
        const auto rows = read_in_rows(file);
        ASSERT_TRUE(rows) << "not read in rows";
        // Compared apart from the pixels, so that a wrong choice between layouts shows under its
        // own name.
        EXPECT_EQ(rows->layout, whole->image.layout);
        EXPECT_TRUE(decoder_fixtures::same_pixels(*rows, whole->image));
    }
}

// What the rows cannot follow, or what fails whole, is left to the whole decoder: its own
// failure, or pixels the rows would have to guess.
TEST(BmpRows, LeaveWhatTheyCannotFollowToTheWholeDecoder) {
    struct Case {
        std::string name;
        Bytes file;
    };
    const Bytes valid = encode_bmp(bmp(20, 20, 24));
    Bytes gap = encode_bmp(bmp(4, 4, 24));
    // Byte 10 is the low byte of the pixel offset. The headers end at 14 + 40 = 54, so 60 claims a
    // gap of 6 bytes that the file does not have.
    gap[10] = std::byte{60};  // the pixels said to start past the headers
    const std::vector<Case> refused = {
        {"RLE 8", encode_bmp(bmp(4, 4, 8, [](BmpFixture& f) { f.compression = 1; }))},
        {"RLE 4", encode_bmp(bmp(4, 4, 4, [](BmpFixture& f) { f.compression = 2; }))},
        // Its masks in the header are passed over, those after it read from the pixels.
        {"56-byte header, bit fields", encode_bmp(bmp(4, 4, 16,
                                                      [](BmpFixture& f) {
                                                          f.info_size = 56;
                                                          f.compression = 3;
                                                          f.masks = {0xF800, 0x07E0, 0x001F, 0};
                                                      }))},
        {"2-bit", encode_bmp(bmp(4, 4, 2))},
        {"masks wider than 8 bits", encode_bmp(bmp(4, 4, 32,
                                                   [](BmpFixture& f) {
                                                       f.compression = 3;
                                                       // Ten bits for each colour: red in bits 20 to 29,
                                                       // green in 10 to 19, blue in 0 to 9.
                                                       f.masks = {0x3FF00000, 0xFFC00, 0x3FF, 0};
                                                   }))},
        {"no palette", encode_bmp(bmp(4, 4, 8, [](BmpFixture& f) { f.palette.clear(); }))},
        {"pixels not after the headers", gap},
        {"cut in the pixels", decoder_fixtures::cut(valid, valid.size() - 10)},
        {"cut in the header", decoder_fixtures::cut(valid, 30)},
        {"empty", {}},
        {"no pixels", encode_bmp(bmp(4, 0, 24))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // The refusal has to come at creation. For the file cut in its pixels this means the
        // missing bytes are noticed before any row is handed out, while the caller can still turn
        // to the whole decoder.
        EXPECT_EQ(bmp_row_decoder(ByteSource(std::span<const std::byte>(c.file))), nullptr);
    }
}

// An index past a short palette names no colour: black, in rows and whole alike, and the same
// every time (stb would fill it from memory it never wrote).
TEST(BmpRows, AnIndexPastAShortPaletteIsBlackInRowsAndWhole) {
    for (const std::uint16_t bits : {4, 8}) {
        SCOPED_TRACE(bits);
        const Bytes file = encode_bmp(bmp(4, 4, bits, [&](BmpFixture& f) {
            f.palette = patterned_palette(3);
            // The other pixels stay within the three colours, so only the byte set next points
            // past the palette.
            f.rows = patterned_rows(4, 4, bits, 3);
            // At 4 bits this is two pixels of index 14, at 8 bits one pixel of index 238; both are
            // past the last index, 2.
            f.rows[0] = 0xEE;  // the top row's first pixels
        }));
        const auto rows = read_in_rows(file);
        ASSERT_TRUE(rows) << "not read in rows";
        const std::uint8_t* first = rows->row<std::uint8_t>(0);
        // The bytes are added as ints and cannot wrap, so the sum is 0 only when all three are 0.
        EXPECT_EQ(first[0] + first[1] + first[2], 0) << "past the palette is black";
        // Decoded several times because a colour read from unwritten memory could happen to be
        // black once.
        for (int run = 0; run < 3; ++run) {
            const auto whole = decoder_fixtures::decode_bytes(ImageFormat::Bmp, file);
            ASSERT_TRUE(whole) << whole.error();
            EXPECT_TRUE(decoder_fixtures::same_pixels(*rows, whole->image));
        }
    }
}

}  // namespace
}  // namespace vantrell
