#include <array>
#include <optional>

#include "convert/codecs/decoders.hpp"
#include "platform/posix/system_codecs.hpp"

namespace vantrell::system_codecs {

namespace {

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

unsigned byte_at(std::span<const std::byte> bytes, std::size_t at) {
    return std::to_integer<unsigned>(bytes[at]);
}

std::uint32_t be16(std::span<const std::byte> b, std::size_t at) {
    return byte_at(b, at) << 8 | byte_at(b, at + 1);
}
std::uint32_t be32(std::span<const std::byte> b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le16(std::span<const std::byte> b, std::size_t at) {
    return byte_at(b, at) | byte_at(b, at + 1) << 8;
}
std::uint32_t le32(std::span<const std::byte> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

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
        const std::uint32_t length = be16(marker, 2);
        if (length < 2) return std::nullopt;
        const bool frame_header =
            type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frame_header) {
            std::array<std::byte, 5> frame{};
            if (!read_exactly(source, frame)) return std::nullopt;
            return Size{be16(frame, 3), be16(frame, 1)};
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
            if (!read_exactly(source, header) || be32(header, 12) != 0x49484452)  // IHDR
                return std::nullopt;
            return Size{be32(header, 16), be32(header, 20)};
        case ImageFormat::Gif:
            if (!read_exactly(source, header)) return std::nullopt;
            return Size{le16(header, 6), le16(header, 8)};
        case ImageFormat::Bmp: {
            if (!read_exactly(source, header)) return std::nullopt;
            if (le32(header, 14) == 12) return Size{le16(header, 18), le16(header, 20)};
            const auto width = static_cast<std::int32_t>(le32(header, 18));
            const auto height = static_cast<std::int32_t>(le32(header, 22));
            const auto magnitude = [](std::int32_t v) {
                return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{v})
                             : static_cast<std::uint64_t>(v);
            };
            return Size{magnitude(width), magnitude(height)};
        }
        case ImageFormat::Jpeg:
            return jpeg_size(source);
        default:
            // WebP sides stop at 16384 px, well inside the limits; TIFF is left to its codec's
            // memory budget.
            return std::nullopt;
    }
}

}  // namespace

SystemDecodeResult decode_with_codec(ImageFormat format, ByteSource& source) {
    if (auto declared = declared_size(format, source)) {
        if (auto fits = check_rgba8_size(declared->width, declared->height); !fits)
            return std::unexpected(fits.error());
    }
    if (auto rewound = source.seek(0); !rewound) return failure(rewound.error());

    auto decoded = decode_image(format, source);
    if (!decoded) return failure(decoded.error());
    // No metadata is read on this path: the EXIF orientation stays unapplied.
    return to_rgba8(std::move(decoded->image));
}

}  // namespace vantrell::system_codecs
