#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/decode_failure.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

enum class ImageFormat : std::uint8_t;

// A failure's text is the system's own; its kind says whether the codec is what was missing.
using SystemDecodeResult = std::expected<DecodedImage, DecodeFailure>;

// The system's decoder: the picture's first frame as RGBA 8-bit, no metadata read, no
// orientation applied. On Windows that is the Windows Imaging Component; elsewhere the format
// table's decoders, chosen by content and held to the same limits. `failed_in_library` names
// the image library's decoder that already failed on this file's data: the file is not given
// to it again (a picture past the library's budget has been read by it under the process's
// picture memory already, see decode_input).
SystemDecodeResult decode_with_wic(const std::filesystem::path& path,
                                   std::optional<ImageFormat> failed_in_library = std::nullopt);

// Lets tests stand in for the system decoder.
using SystemDecoder = SystemDecodeResult (*)(const std::filesystem::path& path,
                                             std::optional<ImageFormat> failed_in_library);

}  // namespace vantrell
