#pragma once

// BMP files of every kind the decoders meet, built byte by byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrell::bmp_fixtures {

using Bytes = std::vector<std::byte>;

struct BmpFixture {
    std::uint32_t info_size = 40;  // 12 (OS/2), 40, 56, 108 (V4) or 124 (V5)
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool top_down = false;  // stored with a negative height
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;  // BI_RGB; 1 and 2 RLE, 3 bit fields
    // R, G, B, A: after a 40-byte header (R, G, B only) when `compression` is 3; in a V4 or V5
    // header always (zeros when none).
    std::array<std::uint32_t, 4> masks{};
    std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B entries
    // The stored bytes of each row from the top, without padding: ceil(width * bits / 8) each.
    std::vector<std::uint8_t> rows;
};

// The file: headers, masks, palette, then the rows bottom-up (or top-down), each padded to 4
// bytes.
Bytes encode_bmp(const BmpFixture& fixture);

// Unpadded stored rows of distinct, repeatable bytes; palette indices below `indices`.
std::vector<std::uint8_t> patterned_rows(std::uint32_t width, std::uint32_t height,
                                         std::uint16_t bits, unsigned indices = 256);

// A palette of `count` distinct colours.
std::vector<std::array<std::uint8_t, 3>> patterned_palette(std::size_t count);

}  // namespace vantrell::bmp_fixtures
