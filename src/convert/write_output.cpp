#include "convert/write_output.hpp"

namespace vantrell {

// Placeholder until the encoders land.
std::expected<std::filesystem::path, std::string> write_output(const DecodedImage&, OutputName,
                                                               OutputFormat, std::uint8_t) {
    return std::unexpected(std::string("not implemented"));
}

}  // namespace vantrell
