#pragma once

// ICC profiles made by Little CMS for the colour tests, and Little CMS's own conversion to sRGB
// as the reference the engine's results are held to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/decoded_image.hpp"

namespace vantrell::colour_fixtures {

using Bytes = std::vector<std::byte>;

// D65 with the P3 primaries and sRGB's curve, as phones embed it.
Bytes display_p3_profile();
// Adobe RGB (1998): D65, its primaries, gamma 563/256.
Bytes adobe_rgb_profile();
// Little CMS's own sRGB, as a version 4 or version 2 profile.
Bytes srgb_profile(double version = 4.3);
// sRGB's primaries with a plain gamma 2.2 curve: close to sRGB, but not it.
Bytes srgb_primaries_gamma_22_profile();
// Gray with a plain gamma curve, or with sRGB's curve when `gamma` is 0.
Bytes gray_profile(double gamma);
// A press-like CMYK profile: ink to Lab through a table, with dot gain, so that its result is
// far from the plain conversion.
Bytes cmyk_profile();

// The picture converted to sRGB by Little CMS on its own (perceptual, black point
// compensation), in the picture's layout; `gray_target` converts gray to sRGB's gray curve.
DecodedImage reference_to_srgb(const DecodedImage& image, std::span<const std::byte> icc);

// CMYK pixels (4 bytes each, as stored: `inverted` when 0 means full ink) to 8-bit sRGB.
std::vector<std::uint8_t> reference_cmyk_to_srgb(std::span<const std::uint8_t> cmyk,
                                                 std::span<const std::byte> icc, bool inverted);

// A copy of the picture, pixels and description.
DecodedImage copy_of(const DecodedImage& image);

// Largest difference between two float pictures of the same shape.
float max_float_difference(const DecodedImage& a, const DecodedImage& b);

}  // namespace vantrell::colour_fixtures
