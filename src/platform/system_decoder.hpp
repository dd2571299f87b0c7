#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "convert/decoded_image.hpp"

namespace vantrell {

struct WicFailure {
    std::string text;
    // The system has no decoder for this content (or the codec for it is not installed).
    bool codec_missing = false;
};

using SystemDecodeResult = std::expected<DecodedImage, WicFailure>;

// The operating system's own decoder: the picture's first frame as RGBA 8-bit, no metadata
// read, no orientation applied.
SystemDecodeResult decode_with_wic(const std::filesystem::path& path);

// Lets tests stand in for the system decoder.
using SystemDecoder = SystemDecodeResult (*)(const std::filesystem::path& path);

}  // namespace vantrell
