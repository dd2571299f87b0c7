/*
 * Reads the orientation tag from an EXIF blob and rearranges pixels so that the picture stands
 * upright. Orientations 2 to 4 are done in place by reversing rows or swapping them; 5 to 8 write
 * into a second picture with width and height exchanged. That turn works in bands of rows through
 * the same routine that decoders can call directly with rows as they arrive. The pixel size is
 * turned into a template argument once per call, before the loops start.
 */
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

    // Subtracting after the first test keeps the check free of overflow: `offset + count` could
    // wrap for a huge offset, while `size - offset` cannot once `offset <= size` holds.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Does no bounds check, so callers confirm the range with `has` first. The bytes 01 12 read as
    // 0x0112 in big-endian order and as 0x1201 in little-endian order.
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
    // Needs a height of at least 1, since `height - 1` would wrap at 0; `apply_orientation`
    // returns early for empty pictures. With an odd height the middle row stays where it is.
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        auto* a = image.row<std::byte>(top);
        auto* b = image.row<std::byte>(bottom);
        std::swap_ranges(a, a + bytes, b);
    }
}

// Stored pixel (c, r) lands at upright (x, y) with x from r and y from c, each counted from the
// start or from the end as the orientation says. Rows come in bands: every column of the band
// gives a run of `count` neighbouring pixels of one upright row, and the band's rows stay in
// the cache while its columns are walked.
template <std::size_t N>
void place_turned(const std::byte* rows, std::uint32_t first, std::uint32_t count,
                  DecodedImage& upright, std::uint8_t orientation) {
    const bool column_from_end = orientation == 7 || orientation == 8;
    const bool row_from_end = orientation == 6 || orientation == 7;
    // The upright picture is as high as the stored one is wide, so its height doubles as the
    // stride of the stored rows.
    const std::uint32_t stored_width = upright.height;
    const auto* source = reinterpret_cast<const Pixel<N>*>(rows);
    // The upright x of the band's first row. For orientation 6 and a stored picture 3 wide and 2
    // high, upright is 2 wide, so stored row 0 goes to x = 1 and its first pixel ends up in the
    // top right corner.
    const std::size_t x_first = row_from_end ? upright.width - 1 - first : first;
    for (std::uint32_t c = 0; c < stored_width; ++c) {
        auto* target = upright.row<Pixel<N>>(column_from_end ? stored_width - 1 - c : c);
        const Pixel<N>* column = source + c;
        if (row_from_end) {
            // Written front to back like the other case: the band's last row comes first.
            const Pixel<N>* last = column + std::size_t{count - 1} * stored_width;
            // The run ends at `x_first`, so it starts `count - 1` pixels before it. With an
            // upright width of 100, `first` 64 and `count` 36, `x_first` is 35 and the run fills x
            // = 0 to 35, with stored row 99 at x = 0.
            auto* run = target + (x_first + 1 - count);
            for (std::uint32_t i = 0; i < count; ++i)
                run[i] = last[-static_cast<std::ptrdiff_t>(std::size_t{i} * stored_width)];
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                target[x_first + i] = column[std::size_t{i} * stored_width];
        }
    }
}

template <std::size_t N>
void turn(const DecodedImage& in, DecodedImage& out, std::uint8_t orientation) {
    constexpr std::uint32_t band = 64;
    // The last band may be shorter: a height of 100 gives bands of 64 and 36 rows.
    for (std::uint32_t first = 0; first < in.height; first += band)
        place_turned<N>(in.row<std::byte>(first), first, std::min(band, in.height - first), out,
                        orientation);
}

template <std::size_t N>
std::expected<void, DecodeFailure> orient(DecodedImage& image, std::uint8_t orientation,
                                          std::size_t memory_budget) {
    switch (orientation) {
        case 2:
            mirror_rows<N>(image);
            return {};
        case 3:
            // A half turn is a flip in both directions, so it needs no second picture.
            flip_rows(image);
            mirror_rows<N>(image);
            return {};
        case 4:
            flip_rows(image);
            return {};
        default:
            break;
    }
    // Tested with the sides already exchanged and with the stored pixels counted, because both
    // pictures exist at once during the turn.
    if (!fits_budget(image.height, image.width, N, image.pixels.size(), memory_budget))
        return std::unexpected(DecodeFailure::refused_for_budget());
    auto turned = make_image(image.height, image.width, image.layout);
    if (!turned) return std::unexpected(DecodeFailure::out_of_memory());
    turn<N>(image, *turned, orientation);
    // Has to happen before the next line, which replaces `image` and the colour data it holds.
    turned->colour = std::move(image.colour);
    image = std::move(*turned);  // the stored picture is released here
    return {};
}

// Calls `action` with the pixel size as a compile-time constant: one copy of each loop per size,
// none of them asking the layout per pixel.
template <typename Action>
auto with_pixel_size(PixelLayout layout, Action&& action) {
    switch (bytes_per_pixel(layout)) {
        case 1:
            return action.template operator()<1>();
        case 2:
            return action.template operator()<2>();
        case 3:
            return action.template operator()<3>();
        case 4:
            return action.template operator()<4>();
        case 6:
            return action.template operator()<6>();
        case 8:
            return action.template operator()<8>();
        case 12:
            return action.template operator()<12>();
        default:
            return action.template operator()<16>();
    }
}

}  // namespace

std::uint8_t exif_orientation(std::span<const std::byte> exif) {
    // Offsets inside the blob count from the TIFF header, so the lead has to go before any of them
    // is used.
    if (starts_with(exif, std::string_view("Exif\0\0", 6))) exif = exif.subspan(6);
    bool big_endian = false;
    if (starts_with(exif, std::string_view("MM\0\x2A", 4)))
        big_endian = true;
    else if (!starts_with(exif, std::string_view("II\x2A\0", 4)))
        return upright_orientation;
    const ExifReader reader(exif, big_endian);
    if (!reader.has(4, 4)) return upright_orientation;
    const std::size_t ifd = reader.u32(4);
    // The TIFF header takes up the first 8 bytes, so a smaller offset would point back into it.
    // The 2 bytes checked here hold the entry count.
    if (ifd < 8 || !reader.has(ifd, 2)) return upright_orientation;
    const std::size_t entries = reader.u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count: with `ifd` at 8 they start at 10,
        // 22, 34 and so on.
        const std::size_t entry = ifd + 2 + i * 12;
        // The entry count comes from the file and may promise more than the blob holds; a cut-off
        // table ends the search and the picture counts as upright.
        if (!reader.has(entry, 12)) break;
        if (reader.u16(entry) != orientation_tag) continue;
        const std::uint32_t type = reader.u16(entry + 2);
        std::uint32_t value = 0;
        // A short sits in the first two bytes of the 4-byte value field. Read as a long,
        // big-endian 00 06 00 00 would give 0x60000 instead of 6. Other types leave `value` at 0,
        // which the range check turns into upright.
        if (type == type_short)
            value = reader.u16(entry + 8);
        else if (type == type_long)
            value = reader.u32(entry + 8);
        if (reader.u32(entry + 4) == 0) break;  // no value stored
        return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : upright_orientation;
    }
    return upright_orientation;
}

std::expected<void, DecodeFailure> apply_orientation(DecodedImage& image, std::uint8_t orientation,
                                                     std::size_t memory_budget) {
    // The empty-picture test also protects the loops below, which subtract 1 from the height.
    if (orientation < 2 || orientation > 8 || image.width == 0 || image.height == 0) return {};
    return with_pixel_size(image.layout, [&]<std::size_t N>() {
        return orient<N>(image, orientation, memory_budget);
    });
}

void place_turned_rows(const std::byte* rows, std::uint32_t first, std::uint32_t count,
                       DecodedImage& upright, std::uint8_t orientation) {
    // `place_turned` computes `count - 1`, which would wrap for an empty band.
    if (!swaps_sides(orientation) || count == 0) return;
    with_pixel_size(upright.layout, [&]<std::size_t N>() {
        place_turned<N>(rows, first, count, upright, orientation);
    });
}

}  // namespace vantrell
