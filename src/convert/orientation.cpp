#include "convert/orientation.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "convert/codecs/decode_support.hpp"

namespace vantrell {

namespace {

constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;

class ExifReader {
  public:
    ExifReader(std::span<const std::byte> bytes, bool big_endian)
        : bytes_(bytes), big_endian_(big_endian) {}

    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::uint32_t u16(std::size_t offset) const {
        const unsigned a = std::to_integer<unsigned>(bytes_[offset]);
        const unsigned b = std::to_integer<unsigned>(bytes_[offset + 1]);
        return big_endian_ ? (a << 8 | b) : (b << 8 | a);
    }
    std::uint32_t u32(std::size_t offset) const {
        const std::uint32_t high = u16(offset + (big_endian_ ? 0 : 2));
        const std::uint32_t low = u16(offset + (big_endian_ ? 2 : 0));
        return high << 16 | low;
    }

  private:
    std::span<const std::byte> bytes_;
    bool big_endian_;
};

bool starts_with(std::span<const std::byte> bytes, std::string_view lead) {
    if (bytes.size() < lead.size()) return false;
    return std::memcmp(bytes.data(), lead.data(), lead.size()) == 0;
}

// A pixel as an opaque block of bytes, so one template serves every layout.
template <std::size_t N>
struct Pixel {
    std::array<std::byte, N> bytes;
};

template <std::size_t N>
void mirror_rows(DecodedImage& image) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        auto* row = image.row<Pixel<N>>(y);
        std::reverse(row, row + image.width);
    }
}

void flip_rows(DecodedImage& image) {
    const std::size_t bytes = image.row_bytes();
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        auto* a = image.row<std::byte>(top);
        auto* b = image.row<std::byte>(bottom);
        std::swap_ranges(a, a + bytes, b);
    }
}

// out(x, y) = in(column(y), row(x)) for the four orientations that swap the sides. Tiles keep
// the strided reads of the source inside the cache.
template <std::size_t N>
void turn(const DecodedImage& in, DecodedImage& out, std::uint8_t orientation) {
    constexpr std::uint32_t tile = 64;
    const std::uint32_t last_column = in.width - 1;
    const std::uint32_t last_row = in.height - 1;
    const bool column_from_end = orientation == 7 || orientation == 8;
    const bool row_from_end = orientation == 6 || orientation == 7;
    const std::size_t in_row_pixels = in.width;
    const auto* source = in.row<Pixel<N>>(0);
    for (std::uint32_t y0 = 0; y0 < out.height; y0 += tile) {
        const std::uint32_t y1 = std::min(out.height, y0 + tile);
        for (std::uint32_t x0 = 0; x0 < out.width; x0 += tile) {
            const std::uint32_t x1 = std::min(out.width, x0 + tile);
            for (std::uint32_t y = y0; y < y1; ++y) {
                const std::size_t column = column_from_end ? last_column - y : y;
                auto* target = out.row<Pixel<N>>(y);
                for (std::uint32_t x = x0; x < x1; ++x) {
                    const std::size_t row = row_from_end ? last_row - x : x;
                    target[x] = source[row * in_row_pixels + column];
                }
            }
        }
    }
}

template <std::size_t N>
std::expected<void, std::string> orient(DecodedImage& image, std::uint8_t orientation) {
    switch (orientation) {
        case 2:
            mirror_rows<N>(image);
            return {};
        case 3:
            flip_rows(image);
            mirror_rows<N>(image);
            return {};
        case 4:
            flip_rows(image);
            return {};
        default:
            break;
    }
    auto turned = make_image(image.height, image.width, image.layout);
    if (!turned) return std::unexpected(std::string(out_of_memory_text));
    turn<N>(image, *turned, orientation);
    image = std::move(*turned);  // the stored picture is released here
    return {};
}

}  // namespace

std::uint8_t exif_orientation(std::span<const std::byte> exif) {
    if (starts_with(exif, std::string_view("Exif\0\0", 6))) exif = exif.subspan(6);
    bool big_endian = false;
    if (starts_with(exif, std::string_view("MM\0\x2A", 4)))
        big_endian = true;
    else if (!starts_with(exif, std::string_view("II\x2A\0", 4)))
        return upright_orientation;
    const ExifReader reader(exif, big_endian);
    if (!reader.has(4, 4)) return upright_orientation;
    const std::size_t ifd = reader.u32(4);
    if (ifd < 8 || !reader.has(ifd, 2)) return upright_orientation;
    const std::size_t entries = reader.u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (!reader.has(entry, 12)) break;
        if (reader.u16(entry) != orientation_tag) continue;
        const std::uint32_t type = reader.u16(entry + 2);
        std::uint32_t value = 0;
        if (type == type_short)
            value = reader.u16(entry + 8);
        else if (type == type_long)
            value = reader.u32(entry + 8);
        if (reader.u32(entry + 4) == 0) break;  // no value stored
        return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : upright_orientation;
    }
    return upright_orientation;
}

std::expected<void, std::string> apply_orientation(DecodedImage& image, std::uint8_t orientation) {
    if (orientation < 2 || orientation > 8 || image.width == 0 || image.height == 0) return {};
    switch (bytes_per_pixel(image.layout)) {
        case 1:
            return orient<1>(image, orientation);
        case 2:
            return orient<2>(image, orientation);
        case 3:
            return orient<3>(image, orientation);
        case 4:
            return orient<4>(image, orientation);
        case 6:
            return orient<6>(image, orientation);
        case 8:
            return orient<8>(image, orientation);
        case 12:
            return orient<12>(image, orientation);
        case 16:
            return orient<16>(image, orientation);
        default:
            break;
    }
    return {};
}

}  // namespace vantrell
