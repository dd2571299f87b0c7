#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "convert/decoded_image.hpp"
#include "convert/records.hpp"
#include "platform/system_decoder.hpp"

namespace vantrell {

using DecodeResult = std::expected<DecodedImage, ConvertFailure>;

// One input file into an upright picture, or the reason it could not be read.
DecodeResult decode_input(const std::filesystem::path& path,
                          SystemDecoder system = decode_with_wic);

// The image library alone: format by content (extension as fallback), EXIF orientation applied.
std::expected<DecodedImage, std::string> decode_with_library(const std::filesystem::path& path);

// Whether the file's first bytes look like a container of the family.
bool sniff_signature(const std::filesystem::path& path, CodecFamily family);

}  // namespace vantrell
