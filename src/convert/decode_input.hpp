#pragma once

// The two roads of a file into a picture, chosen by its extension.
// - Library first (the extensions the image library reads): decode_with_library settles the
//   format by the leading bytes and stands the picture upright by its EXIF orientation. When it
//   fails, the system decoder gets the file, with the library's decoder that failed on the data
//   (none when the picture was only over the library's budget); if that fails too, the user
//   sees the library's account of the file. A file refused for the work it takes (too many
//   scans) is not handed on: any decoder would take as long.
// - System first (every other extension, or none): the system decoder alone, no orientation.
//   Its codec-missing failure on a HEIF, AVIF or JPEG XL file becomes NeedsExtension when the
//   leading bytes look like such a file, and "Not a valid ... file" when they do not.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <optional>

#include "convert/codecs/format_table.hpp"
#include "convert/decoded_image.hpp"
#include "convert/records.hpp"
#include "convert/system_decoder.hpp"

namespace vantrell {

using DecodeResult = std::expected<DecodedImage, ConvertFailure>;

// One input file into an upright picture, or the reason it could not be read.
DecodeResult decode_input(const std::filesystem::path& path,
                          SystemDecoder system = decode_with_wic);

// Why the image library could not read a file.
struct LibraryFailure {
    DecodeFailure reason;
    // The decoder that read the file and gave up; none when the file could not be opened or
    // its format was not found.
    std::optional<ImageFormat> decoder;

    friend std::ostream& operator<<(std::ostream& out, const LibraryFailure& failure) {
        return out << failure.reason;
    }
};

// The image library alone: format by content (extension as fallback), EXIF orientation applied.
std::expected<DecodedImage, LibraryFailure> decode_with_library(const std::filesystem::path& path);

// Whether the file's first bytes look like a container of the family.
bool sniff_signature(const std::filesystem::path& path, CodecFamily family);

}  // namespace vantrell
