#include "convert/shrink.hpp"

namespace vantrell {

// Placeholders until the resampler lands.
std::optional<ImageSize> shrink_size(std::uint32_t, std::uint32_t, std::optional<std::uint32_t>) {
    return std::nullopt;
}

std::expected<DecodedImage, std::string> shrink(DecodedImage&& image, std::uint32_t,
                                                std::uint32_t) {
    return std::move(image);
}

}  // namespace vantrell
