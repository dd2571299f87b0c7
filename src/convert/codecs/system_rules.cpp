#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "convert/codecs/byte_order.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/output_pixels.hpp"
#include "convert/picture_memory.hpp"

namespace vantrell::system_codecs {

namespace {

using codecs::byte_at;
using codecs::read_be16;
using codecs::read_be32;
using codecs::read_le16;
using codecs::read_le32;

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

bool read_exactly(ByteSource& source, std::span<std::byte> into) {
    auto got = source.read(into);
    return got && *got == into.size();
}

// The frame size of a JPEG from its first SOF marker; segments before it are skipped.
std::optional<Size> jpeg_size(ByteSource& source) {
    std::array<std::byte, 2> start{};
    if (!read_exactly(source, start)) return std::nullopt;
    // Photos rarely carry more than a handful of segments before the frame header.
    for (int segment = 0; segment < 256; ++segment) {
        std::array<std::byte, 4> marker{};
        if (!read_exactly(source, marker) || byte_at(marker, 0) != 0xFF) return std::nullopt;
        const unsigned type = byte_at(marker, 1);
        const std::uint32_t length = read_be16(marker, 2);
        if (length < 2) return std::nullopt;
        const bool frame_header =
            type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frame_header) {
            std::array<std::byte, 5> frame{};
            if (!read_exactly(source, frame)) return std::nullopt;
            return Size{read_be16(frame, 3), read_be16(frame, 1)};
        }
        if (!source.seek(source.tell() + length - 2)) return std::nullopt;
    }
    return std::nullopt;
}

// The picture size the header declares, where it is cheap to learn; none when unknown.
std::optional<Size> declared_size(ImageFormat format, ByteSource& source) {
    std::array<std::byte, 26> header{};
    switch (format) {
        case ImageFormat::Png:
            if (!read_exactly(source, header) || read_be32(header, 12) != 0x49484452)  // IHDR
                return std::nullopt;
            return Size{read_be32(header, 16), read_be32(header, 20)};
        case ImageFormat::Gif:
            if (!read_exactly(source, header)) return std::nullopt;
            return Size{read_le16(header, 6), read_le16(header, 8)};
        case ImageFormat::Bmp: {
            if (!read_exactly(source, header)) return std::nullopt;
            if (read_le32(header, 14) == 12)
                return Size{read_le16(header, 18), read_le16(header, 20)};
            const auto width = static_cast<std::int32_t>(read_le32(header, 18));
            const auto height = static_cast<std::int32_t>(read_le32(header, 22));
            const auto magnitude = [](std::int32_t v) {
                return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v})
                             : static_cast<std::uint64_t>(v);
            };
            return Size{magnitude(width), magnitude(height)};
        }
        case ImageFormat::Jpeg:
            return jpeg_size(source);
        default:
            // WebP sides stop at 16384 px, well inside the limits; TIFF is held to the budget
            // its decoder is given.
            return std::nullopt;
    }
}

}  // namespace

std::expected<void, DecodeFailure> check_rgba8_size(std::uint64_t width, std::uint64_t height) {
    if (width > u32_max / 4) return failure(DecodeFailureKind::TooLarge);
    const std::uint64_t stride = width * 4;
    if (stride != 0 && height > u32_max / stride) return failure(DecodeFailureKind::TooLarge);
    return {};
}

SystemDecodeResult make_rgba8(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0)
        return failure(DecodeFailureKind::Corrupt, "The image has no pixels.");
    if (auto fits = check_rgba8_size(width, height); !fits) return std::unexpected(fits.error());
    auto image = make_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            PixelLayout::Rgba8);
    if (!image) {
        if (image.error() == MemoryRefusal::NeverFits)
            return std::unexpected(DecodeFailure::too_large_for_memory(
                width, height, width * height * 4, process_picture_memory().capacity()));
        return failure(DecodeFailureKind::OutOfMemory);
    }
    return std::move(*image);
}

SystemDecodeResult to_rgba8(DecodedImage native) {
    if (auto fits = check_rgba8_size(native.width, native.height); !fits)
        return std::unexpected(fits.error());
    if (native.layout == PixelLayout::Rgba8) return native;

    auto result = make_rgba8(native.width, native.height);
    if (!result) return result;
    // The writer's row conversion is the one definition of how a layout becomes 8-bit RGBA.
    const OutputRows rows(native, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < native.height; ++y)
        rows.convert(y, result->row<std::uint8_t>(y));
    result->colour = std::move(native.colour);
    return result;
}

SystemDecodeResult decode_past_library_budget(ImageFormat format, ByteSource& source) {
    const auto declared = declared_size(format, source);
    if (declared) {
        if (auto fits = check_rgba8_size(declared->width, declared->height); !fits)
            return std::unexpected(fits.error());
    }
    if (auto rewound = source.seek(0); !rewound)
        return failure(DecodeFailureKind::Unreadable, rewound.error());

    // The process's picture memory is the only limit here; each picture's share of it is
    // reserved as its memory is taken.
    const std::uint64_t capacity = process_picture_memory().capacity();
    auto decoded = decode_image(format, source,
                                static_cast<std::size_t>(std::min<std::uint64_t>(
                                    capacity, std::numeric_limits<std::size_t>::max())));
    if (!decoded) {
        // Past all the memory there is: it would never fit, however long it waited.
        if (decoded.error().kind == DecodeFailureKind::OverBudget) {
            if (declared)
                return std::unexpected(DecodeFailure::too_large_for_memory(
                    declared->width, declared->height, std::nullopt, capacity));
            return failure(DecodeFailureKind::TooLarge);
        }
        return failure(decoded.error().kind, decoded.error().text);
    }
    // No metadata is read on this path: the EXIF orientation stays unapplied.
    return std::move(decoded->image);
}

SystemDecodeResult decode_with_library_decoder(ImageFormat format, ByteSource& source) {
    auto decoded = decode_past_library_budget(format, source);
    if (!decoded) return decoded;
    return to_rgba8(std::move(*decoded));
}

}  // namespace vantrell::system_codecs
