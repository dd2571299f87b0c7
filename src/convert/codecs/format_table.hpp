#pragma once

// What the program knows about each image format, one row per format: its names, the
// extensions the list and the file dialog take, the leading bytes that give it away, the
// image library's decoder for it, the system codec family it needs and the decoder that stands
// in for that codec where the system has none. The lookups the layers above the engine use are
// in convert/input_formats.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/codecs/byte_source.hpp"
#include "convert/decode_failure.hpp"
#include "convert/decoded_image.hpp"
#include "convert/input_formats.hpp"
#include "convert/records.hpp"
#include "convert/system_decoder.hpp"

namespace vantrell {

// A picture as the codec stored it, with the EXIF orientation it declares (1 when none).
struct LibraryPicture {
    DecodedImage image;
    std::uint8_t exif_orientation = 1;
};

using LibraryDecodeResult = std::expected<LibraryPicture, DecodeFailure>;

// Decodes the first picture of `source`, read from its start, in the codec's native layout.
// Nothing it allocates at once may pass `memory_budget`.
using LibraryDecoder = LibraryDecodeResult (*)(ByteSource& source, std::size_t memory_budget);

// Decodes the first picture of `source`, read from its start, as the system decoder does where
// the system has no imaging component: RGBA 8-bit, held to that component's limits.
using SystemRowDecoder = SystemDecodeResult (*)(ByteSource& source);

// Leading bytes at `offset`; -1 stands for any byte.
struct Signature {
    std::size_t offset = 0;
    std::array<std::int16_t, 12> bytes{};
    std::size_t length = 0;

    bool matches(std::span<const std::byte> leading) const;
};

struct Extension {
    std::string_view name;  // lower case, without the dot
    // Files of this name go to the image library first; the others to the system decoder.
    bool library_first = false;
};

struct FormatRow {
    ImageFormat format;
    std::string_view name;
    // Lower case, without blanks: how tools name the format (its fuzz target is decode-<id>).
    std::string_view id;
    // How the drop zone's line of formats names it; empty for the formats the list does not take.
    std::string_view listed_as = {};
    // What the list and the file dialog take, in the dialog's order. Empty: neither does.
    std::span<const Extension> extensions = {};
    // How the image library recognises the format by its first 16 bytes.
    std::span<const Signature> signatures = {};
    // The image library's decoder; null when it recognises the format but does not decode it.
    LibraryDecoder decode = nullptr;
    // The system codec the format needs: a file of the family's extension that the system
    // cannot read because that codec is missing asks for it (NeedsExtension).
    std::optional<CodecFamily> family = std::nullopt;
    // The container's first bytes, which tell a file that needs the codec from a broken one,
    // and a file for `system_decode` from the others.
    std::span<const Signature> container = {};
    // Reads the container on the system path where the system has no imaging component. Null:
    // the library's decoder serves that path too, under the system's limits.
    SystemRowDecoder system_decode = nullptr;
};

const FormatRow& format_row(ImageFormat format);

// The row named `id`; null when none is.
const FormatRow* format_row_for_id(std::string_view id);

// The row whose `system_decode` reads a file with these first bytes; null when none does.
const FormatRow* system_row_for(std::span<const std::byte> leading);

}  // namespace vantrell
