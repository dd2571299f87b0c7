#pragma once

// Tiny encoders for the pictures the system decoder's tests feed it. No codec library is
// linked into the Windows tests, so these write the formats by hand: PNG with stored deflate
// blocks, GIF with LZW codes that never widen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrell::test {

using Rgb = std::array<std::uint8_t, 3>;

// An 8-bit palette PNG; `alpha` is its tRNS chunk (one entry per palette colour, may be
// shorter than the palette), `indices` the pixels row by row.
std::vector<std::byte> palette_png(std::uint32_t width, std::uint32_t height,
                                   const std::vector<Rgb>& palette,
                                   const std::vector<std::uint8_t>& alpha,
                                   const std::vector<std::uint8_t>& indices);

// A looping GIF animation, each frame a full picture of the given palette indices.
std::vector<std::byte> animated_gif(std::uint16_t width, std::uint16_t height,
                                    const std::vector<Rgb>& palette,
                                    const std::vector<std::vector<std::uint8_t>>& frames);

}  // namespace vantrell::test
