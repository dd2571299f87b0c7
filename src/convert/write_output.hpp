#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "convert/decoded_image.hpp"
#include "convert/output_path.hpp"
#include "convert/records.hpp"

namespace vantrell {

// Claims `name` by creating the file (moving on to the next free number when another writer
// got there first), encodes the picture into it and returns the path written. On failure
// nothing of ours is left behind and the error is the encoder's or the system's text.
std::expected<std::filesystem::path, std::string> write_output(const DecodedImage& image,
                                                               OutputName name, OutputFormat format,
                                                               std::uint8_t quality);

}  // namespace vantrell
