#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "convert/codecs/decoders.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// EXIF orientation values: 1 upright, 2 mirror left-right, 3 turn 180°, 4 mirror top-bottom,
// 5 transpose, 6 turn 90° clockwise, 7 transverse, 8 turn 90° counter-clockwise.
inline constexpr std::uint8_t upright_orientation = 1;

// The orientation tag (0x0112) of IFD0 in an EXIF blob with TIFF structure, with or without
// the "Exif\0\0" lead of a JPEG APP1 segment (some PNG and WebP writers keep it too). Anything
// malformed, missing or out of range gives 1: a broken tag is no reason to refuse a photo.
std::uint8_t exif_orientation(std::span<const std::byte> exif);

// Whether the orientation swaps the picture's sides (5 to 8): a turn writes every stored row to
// a new place instead of moving pixels within their own rows.
constexpr bool swaps_sides(std::uint8_t orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Turns and mirrors `image` so that it stands upright. Flips work in place; a turn that swaps
// the sides needs a second picture, which must fit `memory_budget` beside the first ("Memory
// limit exceeded" otherwise), and failing to get its memory is the error too. Values outside
// 2..8 change nothing.
std::expected<void, DecodeFailure> apply_orientation(
    DecodedImage& image, std::uint8_t orientation,
    std::size_t memory_budget = decoder_memory_budget);

// Writes `count` stored rows, the first of them stored row `first`, into their places in
// `upright`: the picture turned for an orientation that swaps the sides, so as wide as the
// stored picture is high. `rows` holds the rows end to end, each `upright.height` pixels of
// `upright`'s layout. A decoder that knows the orientation before the pixels turns the picture
// as its rows come, and never holds it twice.
void place_turned_rows(const std::byte* rows, std::uint32_t first, std::uint32_t count,
                       DecodedImage& upright, std::uint8_t orientation);

}  // namespace vantrell
