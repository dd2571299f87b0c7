#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/codecs/bmp_fixtures.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/picture_memory.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

// A picture in rows holds one band of its width: a TIFF a row of tiles and one tile, a BMP the
// stored rows of one strip; never the picture, as it would whole.
TEST(RowsMemory, AreOfTheBandInFlightNotOfThePicture) {
    constexpr std::uint32_t width = 600, height = 400, strip = 32;
    const test::TempDir dir;
    decoder_fixtures::TiffFixture tiles;
    tiles.tile = 64;
    tiles.compression = 8;
    decoder_fixtures::write_tiff(dir / "tiles.tif",
                                 decoder_fixtures::pattern_image(width, height, PixelLayout::Rgb16),
                                 tiles);
    const auto tiff = test::read_file(dir / "tiles.tif");
    bmp_fixtures::BmpFixture plain;
    plain.width = width;
    plain.height = height;
    plain.rows = bmp_fixtures::patterned_rows(width, height, 24);
    const auto bmp = bmp_fixtures::encode_bmp(plain);

    const PictureMemory& memory = process_picture_memory();
    const std::uint64_t before = memory.in_use();
    struct Case {
        std::string name;
        std::unique_ptr<RowDecoder> rows;
        std::uint64_t most;  // bytes held at any time
    };
    Case cases[] = {
        {"TIFF in tiles", tiff_row_decoder(ByteSource(std::span<const std::byte>(tiff))),
         std::uint64_t{64} * width * 6 + 64 * 64 * 6},
        {"bottom-up BMP", bmp_row_decoder(ByteSource(std::span<const std::byte>(bmp))),
         std::uint64_t{strip} * width * 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.rows, nullptr);
        // The strip the rows go into is the caller's, and no part of the decoder's count.
        std::vector<std::byte> rows(std::size_t{strip} * width * bytes_per_pixel(c.rows->layout()));
        std::uint64_t held = 0;
        for (std::uint32_t y = 0; y < height; y += strip) {
            const std::uint32_t count = std::min(strip, height - y);
            ASSERT_TRUE(c.rows->read_rows(
                rows.data(), std::size_t{width} * bytes_per_pixel(c.rows->layout()), count));
            held = std::max(held, memory.in_use() - before);
        }
        EXPECT_GT(held, 0u) << "the decoder's memory is counted";
        EXPECT_LE(held, c.most);
        c.rows.reset();
    }
    EXPECT_EQ(memory.in_use(), before);
}

}  // namespace
}  // namespace vantrell
