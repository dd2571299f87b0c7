/*
 * Turns a description of a BMP into the bytes of a file and makes repeatable contents for it. The
 * encoder works out the row sizes and the pixel offset first, then appends headers, masks, palette
 * and rows in file order, so the offset must agree with what is appended later. The fixture is not
 * checked: it may describe a file that decoders refuse, but its rows must hold enough bytes for
 * its width, height and depth.
 */
#include "convert/codecs/bmp_fixtures.hpp"

namespace vantrell::bmp_fixtures {

namespace {

// Lowest byte first, higher bits dropped: 2835 is 0x0B13 and goes out in 4 bytes as 13 0B 00 00.
void put_le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

// Rounds the bits up to whole bytes: 17 pixels of 1 bit give (17 + 7) / 8 = 3.
std::size_t row_bytes(const BmpFixture& f) {
    return (std::size_t{f.width} * f.bits + 7) / 8;
}

}  // namespace

Bytes encode_bmp(const BmpFixture& f) {
    const std::size_t stored = row_bytes(f);
    // Up to the next multiple of 4: 39 stored bytes become 42 / 4 * 4 = 40.
    const std::size_t padded = (stored + 3) / 4 * 4;
    // Headers of 56 bytes and more carry the masks inside, so only the 40-byte one is followed by
    // 12 bytes of them.
    const bool masks_after = f.info_size == 40 && f.compression == 3;
    const std::size_t entry = f.info_size == 12 ? 3 : 4;
    const std::size_t offset = 14 + f.info_size + (masks_after ? 12 : 0) + f.palette.size() * entry;
    Bytes out;
    out.push_back(std::byte{'B'});
    out.push_back(std::byte{'M'});
    put_le(out, offset + padded * f.height, 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    put_le(out, f.info_size, 4);
    // This short header has 16-bit sizes and no place for a compression or a negative height, so
    // its fixtures have to stay bottom-up and uncompressed.
    if (f.info_size == 12) {
        put_le(out, f.width, 2);
        put_le(out, f.height, 2);
        put_le(out, 1, 2);
        put_le(out, f.bits, 2);
    } else {
        put_le(out, f.width, 4);
        // Unsigned wraparound gives the two's complement: a height of 3 is written as 0xFFFFFFFD,
        // which reads as -3.
        put_le(out, f.top_down ? std::uint32_t{0} - f.height : f.height, 4);
        put_le(out, 1, 2);
        put_le(out, f.bits, 2);
        put_le(out, f.compression, 4);
        put_le(out, padded * f.height, 4);
        put_le(out, 2835, 4);
        put_le(out, 2835, 4);
        put_le(out, f.palette.size(), 4);
        put_le(out, 0, 4);
        // The V4 and V5 headers' masks, colour space and the rest, all but the masks zero.
        for (std::size_t i = 40; i < f.info_size; i += 4)
            put_le(out, i < 56 ? f.masks[(i - 40) / 4] : 0, 4);
    }
    if (masks_after)
        for (int c = 0; c < 3; ++c)
            put_le(out, f.masks[c], 4);
    for (const auto& colour : f.palette) {
        out.push_back(std::byte{colour[2]});
        out.push_back(std::byte{colour[1]});
        out.push_back(std::byte{colour[0]});
        if (entry == 4) out.push_back(std::byte{0});
    }
    for (std::uint32_t i = 0; i < f.height; ++i) {
        // i counts rows in file order and y rows of the picture, since f.rows starts at the top.
        const std::uint32_t y = f.top_down ? i : f.height - 1 - i;
        for (std::size_t b = 0; b < padded; ++b)
            out.push_back(b < stored ? std::byte{f.rows[y * stored + b]} : std::byte{0});
    }
    return out;
}

std::vector<std::uint8_t> patterned_rows(std::uint32_t width, std::uint32_t height,
                                         std::uint16_t bits, unsigned indices) {
    const std::size_t stored = (std::size_t{width} * bits + 7) / 8;
    std::vector<std::uint8_t> rows(stored * height);
    std::uint32_t state = 12345;
    for (auto& byte : rows) {
        // The fixed seed and 32-bit wraparound give the same bytes on every run; the byte is taken
        // from bits 16 to 23 because the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    if (bits == 8)
        for (auto& byte : rows)
            byte = static_cast<std::uint8_t>(byte % indices);
    // Each half byte is an index of its own: with 3 indices, 0xE7 becomes 14 % 3 = 2 and 7 % 3 =
    // 1, so 0x21.
    if (bits == 4)
        for (auto& byte : rows)
            byte = static_cast<std::uint8_t>((byte >> 4) % indices << 4 | (byte & 15) % indices);
    return rows;
}

// Green is 255 - i, which keeps the colours distinct up to 256 entries even where red and blue
// wrap around.
std::vector<std::array<std::uint8_t, 3>> patterned_palette(std::size_t count) {
    std::vector<std::array<std::uint8_t, 3>> palette(count);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 53)};
    return palette;
}

}  // namespace vantrell::bmp_fixtures
