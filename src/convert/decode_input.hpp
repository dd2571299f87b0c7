#pragma once

// The two roads of a file into a picture, chosen by its extension.
// - Library first (the extensions the image library reads): decode_with_library settles the
//   format by the leading bytes and stands the picture upright by its EXIF orientation. A picture
//   refused only for the library's budget is read again by the same decoder under the process's
//   picture memory (decode_past_library_budget); when it is too large even for that, or the
//   memory is not there, that is what the user sees. Otherwise the system decoder gets the file,
//   with the library's decoder that failed on the data; if that fails too, the user sees the
//   library's account of the file. A file refused for the work it takes (too many scans) is not
//   handed on: any decoder would take as long.
// - System first (every other extension, or none): the system decoder alone, no orientation.
//   Its codec-missing failure on a HEIF, AVIF or JPEG XL file becomes NeedsExtension when the
//   leading bytes look like such a file, and "Not a valid ... file" when they do not.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <optional>

#include "convert/decode_failure.hpp"
#include "convert/decoded_image.hpp"
#include "convert/input_formats.hpp"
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

// A picture the library's decoder for `format` refused for its budget alone, read by that decoder
// under the process's picture memory, in its native layout, without its EXIF orientation.
std::expected<DecodedImage, DecodeFailure> decode_past_library_budget(
    const std::filesystem::path& path, ImageFormat format);

// Whether the file's first bytes look like a container of the family.
bool sniff_signature(const std::filesystem::path& path, CodecFamily family);

}  // namespace vantrell
