#include "convert/decode_input.hpp"

namespace vantrell {

// Placeholder until the library path lands.
std::expected<DecodedImage, std::string> decode_with_library(const std::filesystem::path&) {
    return std::unexpected(std::string("not implemented"));
}

}  // namespace vantrell
