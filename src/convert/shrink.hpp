#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "convert/decoded_image.hpp"

namespace vantrell {

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The size that makes the longest side at most `limit`, or none when nothing changes.
std::optional<ImageSize> shrink_size(std::uint32_t width, std::uint32_t height,
                                     std::optional<std::uint32_t> limit);

// Lanczos3 resampling to exactly width x height in the same layout. The source is released
// once the result exists. Fails only when memory runs out.
std::expected<DecodedImage, std::string> shrink(DecodedImage&& image, std::uint32_t width,
                                                std::uint32_t height);

}  // namespace vantrell
