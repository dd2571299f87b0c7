#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "convert/decoded_image.hpp"

namespace vantrell {

// EXIF orientation values: 1 upright, 2 mirror left-right, 3 turn 180°, 4 mirror top-bottom,
// 5 transpose, 6 turn 90° clockwise, 7 transverse, 8 turn 90° counter-clockwise.
inline constexpr std::uint8_t upright_orientation = 1;

// The orientation tag (0x0112) of IFD0 in an EXIF blob with TIFF structure, with or without
// the "Exif\0\0" lead of a JPEG APP1 segment (some PNG and WebP writers keep it too). Anything
// malformed, missing or out of range gives 1: a broken tag is no reason to refuse a photo.
std::uint8_t exif_orientation(std::span<const std::byte> exif);

// Turns and mirrors `image` so that it stands upright. Flips work in place; a 90° turn needs a
// second picture, and failing to get its memory is the error. Values outside 2..8 change
// nothing.
std::expected<void, std::string> apply_orientation(DecodedImage& image, std::uint8_t orientation);

}  // namespace vantrell
