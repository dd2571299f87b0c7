// BMP through stb_image. stb decodes into a buffer of its own, which becomes the picture: it is
// reserved before stb allocates it and is held once. stb keeps its failure reason per thread
// (STBI_THREAD_LOCAL, which Debian's libstb is built with), so concurrent decodes never see each
// other's reason.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include <stb_image.h>

#include "convert/codecs/byte_order.hpp"
#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/picture_memory.hpp"

namespace vantrell {

namespace {

using codecs::read_le16;
using codecs::read_le32;

struct StbReader {
    ByteSource* source = nullptr;
    std::uint64_t size = 0;
    std::string io_error;
    bool failed = false;
};

int read_stb(void* user, char* data, int size) {
    auto& reader = *static_cast<StbReader*>(user);
    if (size <= 0 || reader.failed) return 0;
    auto got = reader.source->read(
        std::as_writable_bytes(std::span(data, static_cast<std::size_t>(size))));
    if (!got) {
        reader.io_error = std::move(got.error());
        reader.failed = true;
        return 0;
    }
    return static_cast<int>(*got);
}

// stb may also step back (negative counts) to re-read what it peeked at.
void skip_stb(void* user, int count) {
    auto& reader = *static_cast<StbReader*>(user);
    const std::uint64_t at = reader.source->tell();
    const std::uint64_t target =
        count >= 0
            ? at + static_cast<std::uint64_t>(count)
            : at - std::min(at, static_cast<std::uint64_t>(-static_cast<std::int64_t>(count)));
    (void)reader.source->seek(target);
}

int eof_stb(void* user) {
    const auto& reader = *static_cast<const StbReader*>(user);
    return reader.failed || reader.source->tell() >= reader.size ? 1 : 0;
}

constexpr stbi_io_callbacks callbacks{read_stb, skip_stb, eof_stb};

DecodeFailure stb_failure(const StbReader& reader) {
    if (!reader.io_error.empty()) return {DecodeFailureKind::Unreadable, reader.io_error};
    const char* reason = stbi_failure_reason();
    return {DecodeFailureKind::Corrupt, std::string("Invalid BMP file") +
                                            (reason != nullptr ? std::string(": ") + reason : "")};
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// stb fills missing pixel data with zeros. For the uncompressed kinds the header says how many
// bytes the pixels take, so a cut file is caught here; RLE data has no such size.
bool pixel_data_missing(std::span<const std::byte> header, std::uint64_t file_size) {
    if (header.size() < 30) return false;
    const std::uint64_t offset = read_le32(header, 10);
    const std::uint32_t info_size = read_le32(header, 14);
    std::uint64_t width = 0, height = 0, bits = 0, compression = 0;
    if (info_size == 12) {
        width = read_le16(header, 18);
        height = read_le16(header, 20);
        bits = read_le16(header, 24);
    } else {
        if (header.size() < 34) return false;
        width = read_le32(header, 18);
        const auto signed_height = static_cast<std::int32_t>(read_le32(header, 22));
        height = signed_height < 0
                     ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(signed_height))
                     : static_cast<std::uint64_t>(signed_height);
        bits = read_le16(header, 28);
        compression = read_le32(header, 30);
    }
    constexpr std::uint64_t plain = 0, bitfields = 3, alpha_bitfields = 6;
    if (compression != plain && compression != bitfields && compression != alpha_bitfields)
        return false;
    if (width > 0xFFFFFF || height > 0xFFFFFF || bits > 64) return false;  // stb refuses these
    const std::uint64_t row = (width * bits + 31) / 32 * 4;
    return offset + row * height > file_size;
}

PixelLayout layout_for(int channels) {
    switch (channels) {
        case 1:
            return PixelLayout::Gray8;
        case 2:
            return PixelLayout::GrayAlpha8;
        case 3:
            return PixelLayout::Rgb8;
        default:
            return PixelLayout::Rgba8;
    }
}

// A picture whose indices can name colours its palette lacks, through the rows that read those
// as black: stb would fill them from memory it never wrote, different from run to run.
LibraryDecodeResult decode_through_rows(RowDecoder& rows) {
    const std::uint32_t w = rows.width();
    const std::uint32_t h = rows.height();
    auto image = make_image(w, h, rows.layout());
    if (!image) {
        const std::size_t bytes = std::size_t{w} * h * bytes_per_pixel(rows.layout());
        return std::unexpected(memory_failure(image.error(), w, h, bytes));
    }
    constexpr std::uint32_t band = 64;
    for (std::uint32_t y = 0; y < h; y += band) {
        const std::uint32_t count = std::min(band, h - y);
        if (!rows.read_rows(image->row<std::byte>(y), image->row_bytes(), count))
            return std::unexpected(
                DecodeFailure{DecodeFailureKind::Unreadable, "The BMP file could not be read"});
    }
    return LibraryPicture{std::move(*image), 1};
}

}  // namespace

LibraryDecodeResult decode_bmp(ByteSource& source, std::size_t memory_budget) {
    StbReader reader;
    reader.source = &source;
    auto size = source.size();
    if (!size)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unreadable, std::move(size.error())});
    reader.size = *size;
    const std::uint64_t start = source.tell();

    // stb would take any format it knows; only a BMP may pass here.
    std::byte header[34] = {};
    auto got = source.read(header);
    if (!got)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unreadable, std::move(got.error())});
    if (*got < 2 || std::memcmp(header, "BM", 2) != 0)
        return std::unexpected(DecodeFailure{DecodeFailureKind::NotAnImage, "Not a BMP file"});

    int width = 0, height = 0, channels = 0;
    (void)source.seek(start);
    if (stbi_info_from_callbacks(&callbacks, &reader, &width, &height, &channels) == 0)
        return std::unexpected(stb_failure(reader));
    // A top-down BMP stores its height negative, and stb's header query passes it on as it is
    // (its decoder turns it over itself).
    if (height < 0 && height != std::numeric_limits<int>::min()) height = -height;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return std::unexpected(DecodeFailure{DecodeFailureKind::Corrupt, "Invalid BMP file"});
    const PixelLayout layout = layout_for(channels);
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    if (!fits_budget(w, h, bytes_per_pixel(layout), 0, memory_budget))
        return std::unexpected(DecodeFailure::refused_for_budget());
    if (pixel_data_missing(std::span(header, *got), reader.size - start))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Truncated, "The BMP file is truncated"});

    (void)source.seek(start);
    if (auto rows = bmp_short_palette_rows(source)) return decode_through_rows(*rows);

    const std::size_t bytes = std::size_t{w} * h * bytes_per_pixel(layout);
    auto reserved = process_picture_memory().reserve(bytes);
    if (!reserved) return std::unexpected(memory_failure(reserved.error(), w, h, bytes));
    (void)source.seek(start);
    reader.failed = false;
    int decoded_channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_callbacks(&callbacks, &reader, &width, &height, &decoded_channels, 0));
    if (!pixels || reader.failed) return std::unexpected(stb_failure(reader));
    if (decoded_channels != channels || width != static_cast<int>(w) ||
        height != static_cast<int>(h))
        return std::unexpected(DecodeFailure{DecodeFailureKind::Corrupt, "Invalid BMP file"});

    stbi_uc* data = pixels.release();
    PixelBuffer picture = PixelBuffer::adopt(
        reinterpret_cast<std::byte*>(data), bytes, [](void* adopted) { stbi_image_free(adopted); },
        data, std::move(*reserved));
    return LibraryPicture{DecodedImage{w, h, layout, std::move(picture)}, 1};
}

}  // namespace vantrell
