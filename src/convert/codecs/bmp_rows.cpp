// Uncompressed BMPs in rows. The rows lie at known offsets, so a bottom-up file is read top-down
// by seeking, a few rows at a time; nothing is held but those rows. The header is read exactly
// as the whole-picture decoder (stb_image) reads it, and every pixel comes out as it would
// there; whatever that decoder does that rows cannot follow (RLE, unusual headers) is left to it.
// An index past a short palette is black here. That decoder would read memory it never filled
// for it, so such a picture is read whole through these rows too (bmp_short_palette_rows).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "convert/codecs/byte_order.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace vantrell {

namespace {

using codecs::read_le16;
using codecs::read_le32;

constexpr std::uint32_t file_header_bytes = 14;
// The whole-picture decoder's limit on either side.
constexpr std::uint32_t largest_side = 1u << 24;

// What a pixel's stored bits are, and so how it becomes RGB(A).
enum class Pixels : std::uint8_t {
    Palette,  // 1, 4 or 8-bit indices
    Bgr,      // 24-bit
    Bgra,     // 32-bit, bytes B, G, R, A
    Masked,   // 16 or 32-bit, channels under bit masks
};

// One channel under a mask, as the whole-picture decoder widens it to 8 bits: its top bit
// moved to bit 7, then its bits repeated down.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Channel of(std::uint32_t mask) {
        const int count = std::popcount(mask);
        const int high = mask == 0 ? -1 : 31 - std::countl_zero(mask);
        return {mask, high - 7, count};
    }

    std::uint8_t level(std::uint32_t value) const {
        static constexpr std::array<std::uint32_t, 9> multiply = {0,    0xff, 0x55, 0x49, 0x11,
                                                                  0x21, 0x41, 0x81, 0x01};
        static constexpr std::array<int, 9> down = {0, 0, 0, 1, 0, 2, 4, 6, 0};
        std::uint32_t v = value & mask;
        v = shift < 0 ? v << -shift : v >> shift;
        v >>= 8 - bits;
        return static_cast<std::uint8_t>((v * multiply[static_cast<std::size_t>(bits)]) >>
                                         down[static_cast<std::size_t>(bits)]);
    }
};

// The layout of the file, as its headers describe it.
struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    unsigned bits = 0;
    Pixels pixels = Pixels::Bgr;
    unsigned channels = 3;
    // A 32-bit BI_RGB file whose alpha is zero everywhere counts as opaque (its B, G, R, A
    // pixels only: no other kind has this rule).
    bool zero_alpha_is_opaque = false;
    std::array<Channel, 4> masks{};  // R, G, B, A
    std::uint64_t pixels_at = 0;
    std::uint64_t stored_row = 0;  // bytes, padding included
    std::uint64_t palette_at = 0;
    unsigned palette_entry = 4;
    std::uint32_t palette_size = 0;
};

// The headers as the whole-picture decoder reads them; none for what it refuses or reads in a
// way rows cannot follow.
std::optional<BmpLayout> read_layout(std::span<const std::byte> header, std::uint64_t file_size) {
    if (header.size() < file_header_bytes + 4 || header[0] != std::byte{'B'} ||
        header[1] != std::byte{'M'})
        return std::nullopt;
    const std::uint32_t offset = read_le32(header, 10);
    const std::uint32_t info_size = read_le32(header, 14);
    if (offset > 0x7FFFFFFF) return std::nullopt;
    if (info_size != 12 && info_size != 40 && info_size != 56 && info_size != 108 &&
        info_size != 124)
        return std::nullopt;
    const std::size_t header_end = file_header_bytes + info_size;
    if (header.size() < header_end) return std::nullopt;

    BmpLayout layout;
    std::uint32_t compression = 0;
    std::uint32_t signed_height = 0;
    std::uint16_t planes = 0;
    if (info_size == 12) {
        layout.width = read_le16(header, 18);
        signed_height = read_le16(header, 20);
        planes = read_le16(header, 22);
        layout.bits = read_le16(header, 24);
        layout.palette_entry = 3;
    } else {
        layout.width = read_le32(header, 18);
        signed_height = read_le32(header, 22);
        planes = read_le16(header, 26);
        layout.bits = read_le16(header, 28);
        compression = read_le32(header, 30);
    }
    if (planes != 1) return std::nullopt;
    const auto height = static_cast<std::int32_t>(signed_height);
    if (height == 0 || height == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    layout.top_down = height < 0;
    layout.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    if (layout.width == 0 || layout.width > largest_side || layout.height > largest_side)
        return std::nullopt;

    constexpr std::uint32_t plain = 0, bitfields = 3;
    if (compression != plain && compression != bitfields) return std::nullopt;  // RLE and others
    const unsigned bits = layout.bits;
    if (compression == bitfields && bits != 16 && bits != 32) return std::nullopt;
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    std::size_t masks_end = header_end;
    const auto default_masks = [&] {
        if (bits == 16) {
            red = 31u << 10;
            green = 31u << 5;
            blue = 31u;
        } else if (bits == 32) {
            red = 0xFFu << 16;
            green = 0xFFu << 8;
            blue = 0xFFu;
            alpha = 0xFFu << 24;
            layout.zero_alpha_is_opaque = true;
        } else {
            red = green = blue = alpha = 0;
        }
    };
    // That decoder passes over the masks of a 56-byte header and, as for a 40-byte one, reads
    // bit fields after it.
    if (info_size == 40 || info_size == 56) {
        if (bits == 16 || bits == 32) {
            if (compression == plain) {
                default_masks();
            } else {
                masks_end += 12;
                if (header.size() < masks_end) return std::nullopt;
                red = read_le32(header, header_end);
                green = read_le32(header, header_end + 4);
                blue = read_le32(header, header_end + 8);
                if (red == green && green == blue) return std::nullopt;
            }
        }
    } else if (info_size != 12) {
        red = read_le32(header, 54);
        green = read_le32(header, 58);
        blue = read_le32(header, 62);
        alpha = read_le32(header, 66);
        if (compression != bitfields) default_masks();
    }

    if (bits == 1 || bits == 4 || bits == 8) {
        if (compression != plain) return std::nullopt;
        const std::int64_t room = std::int64_t{offset} - file_header_bytes -
                                  (info_size == 12 ? 24 : static_cast<std::int64_t>(info_size));
        // Its count of entries, as that decoder works it out from where the pixels start.
        const std::int64_t entries = info_size == 12 ? room / 3 : room >> 2;
        if (entries <= 0 || entries > 256) return std::nullopt;
        layout.pixels = Pixels::Palette;
        layout.palette_at = header_end;
        layout.palette_size = static_cast<std::uint32_t>(entries);
    } else {
        if (info_size == 12 ? bits != 24 : bits != 16 && bits != 24 && bits != 32)
            return std::nullopt;
        // Without a palette the pixels must follow the headers at once.
        if (offset != masks_end) return std::nullopt;
        if (bits == 24) {
            layout.pixels = Pixels::Bgr;
        } else if (bits == 32 && red == 0xFF0000u && green == 0xFF00u && blue == 0xFFu &&
                   alpha == 0xFF000000u) {
            layout.pixels = Pixels::Bgra;
        } else {
            if (red == 0 || green == 0 || blue == 0) return std::nullopt;
            layout.pixels = Pixels::Masked;
            layout.masks = {Channel::of(red), Channel::of(green), Channel::of(blue),
                            Channel::of(alpha)};
            for (const Channel& channel : layout.masks)
                if (channel.bits > 8) return std::nullopt;
        }
    }
    layout.channels = bits == 24 ? 3 : alpha != 0 ? 4 : 3;
    if (layout.channels != 4) layout.zero_alpha_is_opaque = false;
    layout.pixels_at = offset;
    layout.stored_row = (std::uint64_t{layout.width} * bits + 31) / 32 * 4;
    // A cut file fails whole, as truncated.
    if (layout.pixels_at + layout.stored_row * layout.height > file_size) return std::nullopt;
    return layout;
}

class BmpRows final : public RowDecoder {
  public:
    explicit BmpRows(ByteSource source) : owned_(std::move(source)), source_(&*owned_) {}
    explicit BmpRows(ByteSource* borrowed) : source_(borrowed) {}

    bool start() {
        auto size = source_->size();
        if (!size) return false;
        std::array<std::byte, file_header_bytes + 124 + 12> header{};
        auto got = source_->read(header);
        if (!got) return false;
        auto layout = read_layout(std::span(header).first(*got), *size);
        if (!layout) return false;
        layout_of_file_ = *layout;
        if (layout->pixels == Pixels::Palette && !read_palette()) return false;
        width_ = layout->width;
        height_ = layout->height;
        layout_ = layout->channels == 4 ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
        return true;
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        const BmpLayout& file = layout_of_file_;
        if (count == 0) return true;
        if (count > height_ - next_) return false;
        // Settled before the first row, not at the start: a picture that never comes in rows
        // is not read through for it.
        if (next_ == 0 && file.zero_alpha_is_opaque) {
            auto any_alpha = has_alpha();
            if (!any_alpha) return false;
            opaque_ = !*any_alpha;
        }
        // The stored rows of this strip lie together, upside down in a bottom-up file.
        const std::uint64_t first_stored = file.top_down ? next_ : height_ - next_ - count;
        const auto bytes = static_cast<std::size_t>(file.stored_row * count);
        if (scratch_.size() < bytes) {
            auto memory = PixelBuffer::allocate(bytes);
            if (!memory) return false;
            scratch_ = std::move(*memory);
        }
        if (!source_->seek(file.pixels_at + first_stored * file.stored_row)) return false;
        auto got = source_->read(std::span(scratch_.data(), bytes));
        if (!got || *got != bytes) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t stored = file.top_down ? i : count - 1 - i;
            if (!convert(scratch_.data() + file.stored_row * stored,
                         reinterpret_cast<std::uint8_t*>(first + stride * i)))
                return false;
        }
        next_ += count;
        return true;
    }

    bool finish() override { return true; }

    // Whether its indices can name entries its palette lacks.
    bool short_palette() const {
        const BmpLayout& file = layout_of_file_;
        return file.pixels == Pixels::Palette && file.palette_size < (1u << file.bits);
    }

  private:
    bool read_palette() {
        const BmpLayout& file = layout_of_file_;
        std::array<std::byte, 256 * 4> entries{};
        const std::size_t bytes = std::size_t{file.palette_size} * file.palette_entry;
        if (!source_->seek(file.palette_at)) return false;
        auto got = source_->read(std::span(entries).first(bytes));
        if (!got || *got != bytes) return false;
        for (std::size_t i = 0; i < file.palette_size; ++i) {
            const std::byte* entry = entries.data() + i * file.palette_entry;
            palette_[i] = {std::to_integer<std::uint8_t>(entry[2]),
                           std::to_integer<std::uint8_t>(entry[1]),
                           std::to_integer<std::uint8_t>(entry[0])};
        }
        return true;
    }

    // Whether any pixel's alpha is other than zero: where none is, every pixel is opaque, which
    // the first row cannot tell. Stops at the first one; none when the pixels cannot be read.
    std::optional<bool> has_alpha() {
        const BmpLayout& file = layout_of_file_;
        std::vector<std::byte> chunk(std::size_t{1} << 16);  // whole pixels: rows have no padding
        std::uint64_t left = file.stored_row * file.height;
        if (!source_->seek(file.pixels_at)) return std::nullopt;
        while (left != 0) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            auto got = source_->read(std::span(chunk.data(), want));
            if (!got || *got != want) return std::nullopt;
            for (std::size_t i = 3; i < want; i += 4)
                if (chunk[i] != std::byte{0}) return true;
            left -= want;
        }
        return false;
    }

    bool convert(const std::byte* in, std::uint8_t* out) const {
        const BmpLayout& file = layout_of_file_;
        const auto byte = [&](std::size_t at) { return std::to_integer<std::uint8_t>(in[at]); };
        switch (file.pixels) {
            case Pixels::Palette:
                for (std::uint32_t x = 0; x < width_; ++x) {
                    const unsigned index = file.bits == 8 ? byte(x)
                                           : file.bits == 4
                                               ? (byte(x / 2) >> (x % 2 == 0 ? 4 : 0)) & 15
                                               : (byte(x / 8) >> (7 - x % 8)) & 1;
                    // Past a short palette: the entries never filled are black.
                    std::memcpy(out + 3 * std::size_t{x}, palette_[index].data(), 3);
                }
                return true;
            case Pixels::Bgr:
                for (std::uint32_t x = 0; x < width_; ++x) {
                    out[3 * x] = byte(3 * std::size_t{x} + 2);
                    out[3 * x + 1] = byte(3 * std::size_t{x} + 1);
                    out[3 * x + 2] = byte(3 * std::size_t{x});
                }
                return true;
            case Pixels::Bgra:
                for (std::uint32_t x = 0; x < width_; ++x) {
                    const std::size_t at = 4 * std::size_t{x};
                    out[at] = byte(at + 2);
                    out[at + 1] = byte(at + 1);
                    out[at + 2] = byte(at);
                    out[at + 3] = opaque_ ? 255 : byte(at + 3);
                }
                return true;
            case Pixels::Masked: {
                const std::span<const std::byte> row(in, static_cast<std::size_t>(file.stored_row));
                const unsigned channels = file.channels;
                for (std::uint32_t x = 0; x < width_; ++x) {
                    const std::uint32_t value = file.bits == 16
                                                    ? read_le16(row, 2 * std::size_t{x})
                                                    : read_le32(row, 4 * std::size_t{x});
                    std::uint8_t* pixel = out + std::size_t{x} * channels;
                    for (unsigned c = 0; c < 3; ++c)
                        pixel[c] = file.masks[c].level(value);
                    if (channels == 4) pixel[3] = file.masks[3].level(value);
                }
                return true;
            }
        }
        return false;
    }

    std::optional<ByteSource> owned_;
    ByteSource* source_;
    BmpLayout layout_of_file_;
    std::array<std::array<std::uint8_t, 3>, 256> palette_{};
    bool opaque_ = false;
    std::uint32_t next_ = 0;  // the next row to hand out, from the top
    PixelBuffer scratch_;     // the stored rows of one strip
};

}  // namespace

std::unique_ptr<RowDecoder> bmp_row_decoder(ByteSource source) {
    auto rows = std::make_unique<BmpRows>(std::move(source));
    if (!rows->start()) return nullptr;
    return rows;
}

std::unique_ptr<RowDecoder> bmp_short_palette_rows(ByteSource& source) {
    auto rows = std::make_unique<BmpRows>(&source);
    if (!rows->start() || !rows->short_palette()) return nullptr;
    return rows;
}

}  // namespace vantrell
