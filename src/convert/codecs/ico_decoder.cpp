/*
 * Reads an icon file and returns its best picture as 8-bit RGBA. The header and directory are read
 * first, one entry is chosen from them, and only that entry's data is loaded. Data that starts
 * with the PNG signature goes to the library's PNG decoder; the rest is decoded here as a bitmap.
 * Sizes and offsets from the file are checked against the real amount of data before they are
 * used, and failures keep unreadable, damaged, unsupported and too large apart.
 */
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "convert/codecs/byte_order.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/system_codecs.hpp"

namespace vantrell::system_codecs {

namespace {

using codecs::read_le16;
using codecs::read_le32;

constexpr std::string_view damaged_text = "The icon file is damaged.";
constexpr std::string_view unsupported_text = "The icon uses a pixel format that is not supported.";

// What the directory says about one picture: area in pixels, size in bytes, and offset from the
// start of the file.
struct Entry {
    std::uint32_t area = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// Largest picture first; among equals the deepest, then the first listed.
bool better(const Entry& candidate, const Entry& best) {
    if (candidate.area != best.area) return candidate.area > best.area;
    // False on a full tie, which is what keeps the entry listed first.
    return candidate.bit_count > best.bit_count;
}

// The leftmost pixel sits in the highest bit. For x = 10 the byte is row[1] and the shift is 7 - 2
// = 5.
std::uint8_t bit_at(const std::byte* row, std::uint32_t x) {
    return static_cast<std::uint8_t>(std::to_integer<unsigned>(row[x / 8]) >> (7 - x % 8) & 1);
}

// A device-independent bitmap as icons store it: a BITMAPINFOHEADER whose height counts the
// colour picture and the 1-bit transparency mask below it, rows bottom-up, no file header.
SystemDecodeResult decode_dib(std::span<const std::byte> dib) {
    // The fixed-offset reads below need these 40 bytes.
    if (dib.size() < 40) return failure(DecodeFailureKind::Corrupt, damaged_text);
    const std::uint32_t header_size = read_le32(dib, 0);
    const auto raw_width = static_cast<std::int32_t>(read_le32(dib, 4));
    const auto raw_height = static_cast<std::int32_t>(read_le32(dib, 8));
    const std::uint16_t bits = read_le16(dib, 14);
    const std::uint32_t compression = read_le32(dib, 16);
    const std::uint32_t colours_used = read_le32(dib, 32);
    // INT32_MIN is refused because negating it below would overflow. Other negative heights are
    // valid and mean the rows are stored top-down.
    if (header_size < 40 || header_size > dib.size() || raw_width <= 0 || raw_height == 0 ||
        raw_height == INT32_MIN)
        return failure(DecodeFailureKind::Corrupt, damaged_text);
    // Only uncompressed pixels (compression 0) are read; 16-bit ones are refused as well.
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return failure(DecodeFailureKind::Unsupported, unsupported_text);

    const bool bottom_up = raw_height > 0;
    const std::uint64_t width = static_cast<std::uint32_t>(raw_width);
    // Half of the stored height is the picture: a 32-pixel icon stores 64. A stored height of 1
    // halves to 0 and is rejected next.
    const std::uint64_t height =
        static_cast<std::uint32_t>(bottom_up ? raw_height : -raw_height) / 2;
    if (height == 0) return failure(DecodeFailureKind::Corrupt, damaged_text);

    std::uint64_t palette_entries = 0;
    if (bits <= 8) {
        // A count of 0 means the full palette for the depth, 16 entries at 4 bits. The cap of 256
        // keeps the palette array in bounds.
        palette_entries = colours_used != 0 ? colours_used : 1u << bits;
        if (palette_entries > 256) return failure(DecodeFailureKind::Corrupt, damaged_text);
    }
    const std::uint64_t pixel_offset = header_size + palette_entries * 4;
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, giving (240 +
    // 31) / 32 * 4 = 32 bytes. The 64-bit types keep these products from overflowing for any
    // accepted width and height.
    const std::uint64_t colour_stride = (width * bits + 31) / 32 * 4;
    const std::uint64_t mask_stride = (width + 31) / 32 * 4;
    // The first test must come first, or the subtraction in the second could wrap. Together they
    // guarantee that the palette and all colour rows lie inside the data, so the loops below index
    // without checks.
    if (pixel_offset > dib.size() || colour_stride * height > dib.size() - pixel_offset)
        return failure(DecodeFailureKind::Corrupt, damaged_text);
    const std::uint64_t mask_offset = pixel_offset + colour_stride * height;
    // Some writers leave the mask out; the picture is then opaque where alpha does not say.
    const bool has_mask = mask_stride * height <= dib.size() - mask_offset;

    // Allocated only after the colour rows are known to fit, so a short file claiming huge
    // dimensions fails before this.
    auto result = make_rgba8(width, height);
    if (!result) return result;
    DecodedImage& image = *result;

    std::array<std::array<std::uint8_t, 4>, 256> palette{};
    // Entries are stored blue, green, red and a fourth byte, which is ignored; palette colours
    // start out opaque.
    for (std::uint64_t i = 0; i < palette_entries; ++i) {
        const std::size_t at = header_size + i * 4;
        palette[i] = {std::to_integer<std::uint8_t>(dib[at + 2]),
                      std::to_integer<std::uint8_t>(dib[at + 1]),
                      std::to_integer<std::uint8_t>(dib[at]), 255};
    }
    // Set to 0 for 24 and 32 bits, where no index is read and a shift by 32 would be undefined.
    const unsigned index_mask = bits <= 8 ? (1u << bits) - 1 : 0;

    bool any_alpha = false;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Row 0 of the output is the last stored row of a bottom-up bitmap: with height 32, y = 0
        // reads stored row 31.
        const std::uint64_t stored_row = bottom_up ? image.height - 1 - y : y;
        const std::byte* src = dib.data() + pixel_offset + stored_row * colour_stride;
        std::uint8_t* out = image.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
            if (bits == 32) {
                const std::byte* px = src + std::size_t{x} * 4;
                out[0] = std::to_integer<std::uint8_t>(px[2]);
                out[1] = std::to_integer<std::uint8_t>(px[1]);
                out[2] = std::to_integer<std::uint8_t>(px[0]);
                out[3] = std::to_integer<std::uint8_t>(px[3]);
                any_alpha |= out[3] != 0;
            } else if (bits == 24) {
                const std::byte* px = src + std::size_t{x} * 3;
                out[0] = std::to_integer<std::uint8_t>(px[2]);
                out[1] = std::to_integer<std::uint8_t>(px[1]);
                out[2] = std::to_integer<std::uint8_t>(px[0]);
                out[3] = 255;
            } else {
                const std::uint64_t bit = std::uint64_t{x} * bits;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12, so
                // the byte is src[1] and the shift 8 - 4 - 4 = 0 selects its low half; x = 2 gets
                // shift 4, the high half.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const unsigned index =
                    std::to_integer<unsigned>(src[bit / 8]) >> shift & index_mask;
                // Indices past the palette read as black, as Windows draws them.
                const auto colour = index < palette_entries
                                        ? palette[index]
                                        : std::array<std::uint8_t, 4>{0, 0, 0, 255};
                std::memcpy(out, colour.data(), 4);
            }
        }
    }

    // 32-bit icons carry their own alpha; old ones leave it all zero and rely on the mask.
    if (bits == 32 && any_alpha) return result;
    // Replaces only the alpha byte and leaves the colours as decoded. A set mask bit means
    // transparent. The mask rows run in the same direction as the colour rows.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint64_t stored_row = bottom_up ? image.height - 1 - y : y;
        const std::byte* mask =
            has_mask ? dib.data() + mask_offset + stored_row * mask_stride : nullptr;
        std::uint8_t* out = image.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < image.width; ++x)
            out[std::size_t{x} * 4 + 3] = mask != nullptr && bit_at(mask, x) != 0 ? 0 : 255;
    }
    return result;
}

}  // namespace

// Expects the source at its start, since the header is read without seeking. A read that fails is
// Unreadable, while one that merely comes back short is Corrupt.
SystemDecodeResult decode_ico(ByteSource& source) {
    auto file_size = source.size();
    if (!file_size) return failure(DecodeFailureKind::Unreadable, file_size.error());

    std::array<std::byte, 6> header{};
    if (auto got = source.read(header); !got)
        return failure(DecodeFailureKind::Unreadable, got.error());
    else if (*got != header.size())
        return failure(DecodeFailureKind::Corrupt, damaged_text);
    const std::uint16_t count = read_le16(header, 4);
    if (read_le16(header, 0) != 0 || read_le16(header, 2) != 1 || count == 0)
        return failure(DecodeFailureKind::Corrupt, damaged_text);

    // The count is 16 bits wide, so the directory is at most 65535 * 16 = 1048560 bytes.
    std::vector<std::byte> directory(std::size_t{count} * 16);
    if (auto got = source.read(directory); !got)
        return failure(DecodeFailureKind::Unreadable, got.error());
    else if (*got != directory.size())
        return failure(DecodeFailureKind::Corrupt, damaged_text);

    std::optional<Entry> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const std::byte> raw(directory.data() + i * 16, 16);
        // A side of 256 doesn't fit in a byte and is stored as 0, so an entry with 0 by 0 has an
        // area of 65536.
        const unsigned width = std::to_integer<unsigned>(raw[0]);
        const unsigned height = std::to_integer<unsigned>(raw[1]);
        Entry entry{(width == 0 ? 256 : width) * (height == 0 ? 256 : height), read_le16(raw, 6),
                    read_le32(raw, 8), read_le32(raw, 12)};
        // Entries whose data lies outside the file are passed over.
        if (entry.size == 0 || entry.offset > *file_size || entry.size > *file_size - entry.offset)
            continue;
        if (!best || better(entry, *best)) best = entry;
    }
    if (!best) return failure(DecodeFailureKind::Corrupt, damaged_text);
    // Icons are small; one that is not is held to the codecs' budget before it is read in.
    if (best->size > decoder_memory_budget) return failure(DecodeFailureKind::TooLarge);

    std::vector<std::byte> data(best->size);
    if (auto moved = source.seek(best->offset); !moved)
        return failure(DecodeFailureKind::Unreadable, moved.error());
    if (auto got = source.read(data); !got)
        return failure(DecodeFailureKind::Unreadable, got.error());
    else if (*got != data.size())
        return failure(DecodeFailureKind::Corrupt, damaged_text);

    static constexpr std::array<unsigned char, 8> png_signature = {0x89, 'P',  'N',  'G',
                                                                   0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= png_signature.size() &&
        std::memcmp(data.data(), png_signature.data(), png_signature.size()) == 0) {
        // The source reads from the data vector, which stays alive until the decode returns.
        ByteSource png(std::span<const std::byte>(data.data(), data.size()));
        return decode_with_library_decoder(ImageFormat::Png, png);
    }
    // The bitmap's own header sets the final dimensions; the directory's values served only to
    // choose the entry.
    return decode_dib(data);
}

}  // namespace vantrell::system_codecs
