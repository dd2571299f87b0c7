#pragma once

// The system decoder's side of the format table, for systems without an imaging component of
// their own: a decoder per container that the image library does not read, each handing back
// RGBA 8-bit as the Windows Imaging Component does, and that component's limits and wording.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/decoded_image.hpp"
#include "convert/system_decoder.hpp"

namespace vantrell::system_codecs {

// Windows' wording for the same situations, so that both systems read alike.
inline constexpr std::string_view no_component_text =
    "No imaging component suitable to complete this operation was found.";
inline constexpr std::string_view too_large_text = "The image is too large to convert.";
// The image library says "Out of memory" for the same kind; each path keeps its own words.
inline constexpr std::string_view not_enough_memory_text =
    "Not enough memory resources are available to complete this operation.";

// Trailing white space is dropped, as Windows does with its system messages.
inline std::unexpected<DecodeFailure> failure(DecodeFailureKind kind, std::string_view text) {
    const auto end = text.find_last_not_of(" \t\n\v\f\r");
    text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
    return std::unexpected(DecodeFailure{kind, std::string(text)});
}

// A failure in Windows' words for its kind; for any kind without words of its own, what Windows
// says when none of its decoders takes the file.
inline std::unexpected<DecodeFailure> failure(DecodeFailureKind kind) {
    switch (kind) {
        case DecodeFailureKind::TooLarge:
            return failure(kind, too_large_text);
        case DecodeFailureKind::OutOfMemory:
            return failure(kind, not_enough_memory_text);
        default:
            return failure(kind, no_component_text);
    }
}

// Windows hands the whole picture over in one call whose stride and size are 32-bit: refuse
// what would not fit there before any pixel memory exists. Memory itself is the picture
// budget's to grant (PixelBuffer).
std::expected<void, DecodeFailure> check_rgba8_size(std::uint64_t width, std::uint64_t height);

// A zero-filled RGBA 8-bit picture after the size check; allocation failure is a failure.
SystemDecodeResult make_rgba8(std::uint64_t width, std::uint64_t height);

// Brings a picture in any layout to RGBA 8-bit; an RGBA 8-bit picture passes through as is.
SystemDecodeResult to_rgba8(DecodedImage native);

// The image library's decoder for `format` held to these limits and the process's picture memory
// instead of its own budget, read from the start of `source`, in its native layout: a picture
// this large is not copied into another layout beside itself. The EXIF orientation is not
// applied on this path. Both systems read what the library refused for its budget alone here.
SystemDecodeResult decode_past_library_budget(ImageFormat format, ByteSource& source);

// The same brought to RGBA 8-bit, as the system's decoder hands pictures over.
SystemDecodeResult decode_with_library_decoder(ImageFormat format, ByteSource& source);

// HEIF/HEIC and AVIF: the primary image with its own rotation, mirroring and crop applied.
SystemDecodeResult decode_heif(ByteSource& source);

// JPEG XL, bare codestream or container: the first frame, turned as its header says.
SystemDecodeResult decode_jxl(ByteSource& source);

// Windows icons: the largest picture of the directory.
SystemDecodeResult decode_ico(ByteSource& source);

}  // namespace vantrell::system_codecs
