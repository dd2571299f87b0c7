#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// The image library's default budget for one decode's allocations.
inline constexpr std::size_t decoder_memory_budget = std::size_t{512} << 20;

// Decodes the first picture of `source` in the codec's native layout. Formats that are
// recognised but not decoded fail with a text saying so.
LibraryDecodeResult decode_image(ImageFormat format, ByteSource& source,
                                 std::size_t memory_budget = decoder_memory_budget);

// A source's first bytes, as many as the signatures look at (fewer in a shorter file).
struct LeadingBytes {
    std::array<std::byte, signature_bytes> bytes{};
    std::size_t size = 0;

    std::span<const std::byte> view() const { return std::span(bytes).first(size); }
};

// The source's first bytes, the source left at its start for the decoder; a read's or a seek's
// failure text.
std::expected<LeadingBytes, std::string> read_leading(ByteSource& source);

// The format the source's first bytes carry (none when they carry none), as read_leading.
std::expected<std::optional<ImageFormat>, std::string> sniff_source(ByteSource& source);

// One entry per codec glue file.
LibraryDecodeResult decode_png(ByteSource& source, std::size_t memory_budget);
LibraryDecodeResult decode_jpeg(ByteSource& source, std::size_t memory_budget);
LibraryDecodeResult decode_gif(ByteSource& source, std::size_t memory_budget);
LibraryDecodeResult decode_webp(ByteSource& source, std::size_t memory_budget);
LibraryDecodeResult decode_tiff(ByteSource& source, std::size_t memory_budget);
LibraryDecodeResult decode_bmp(ByteSource& source, std::size_t memory_budget);

}  // namespace vantrell
