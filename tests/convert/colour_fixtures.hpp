#pragma once

// ICC profiles made by Little CMS for the colour tests, and Little CMS's own conversion to sRGB
// as the reference the engine's results are held to.

#include <array>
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

// --- Profiles written byte by byte, as no profile maker would write them -------------------

// An RGB display profile (version 4.3, XYZ connection space) holding the tags as given, with
// a tag table in their order and each tag's data aligned to 4 bytes.
struct IccTag {
    char signature[5];
    Bytes data;
};
Bytes icc_profile(const std::vector<IccTag>& tags);

// A media white point tag ('XYZ ' of D50).
Bytes white_point_tag();

// A segmented curve ('curf') of `segments` parametric pieces y = x^gamma, split evenly across
// 0..1.
Bytes segmented_curve(unsigned segments, float gamma);

// A float pipeline element: a curve set ('cvst') of three channels, whose positions all name
// the first curve when `shared`.
Bytes curve_set(const std::vector<Bytes>& curves, bool shared);
// A 3 x 3 matrix ('matf') with offsets, or a table ('clut') of 2 points a side with zeros.
Bytes matrix_element(const std::array<float, 9>& matrix);
Bytes table_element(unsigned inputs, unsigned outputs);

// A float pipeline tag ('mpet', RGB to XYZ) of `count` elements; with `shared`, every position
// names the first element and only that one is stored.
Bytes float_pipeline(const std::vector<Bytes>& elements, unsigned count, bool shared);

// A 16-bit table tag ('mft2') with identity matrix and two-entry curves, claiming a grid of
// `points` a side; its table is stored only when `with_table`.
Bytes lut16_tag(unsigned inputs, unsigned outputs, unsigned points, bool with_table);

// sRGB's colorants at D50, RGB to XYZ, as a matrix element takes them.
inline constexpr std::array<float, 9> srgb_to_xyz = {0.4360747f, 0.3850649f, 0.1430804f,
                                                     0.2225045f, 0.7168786f, 0.0606169f,
                                                     0.0139322f, 0.0971045f, 0.7141733f};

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
