#pragma once

// Where a HEIC grid's tiles are and how they sit, read from the file's own boxes: libheif hides
// a grid's tiles from its interface, and keeps the grid's shape to itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrell::system_codecs {

struct GridLayout {
    std::uint32_t width = 0;  // the picture's size, which the last column and row may cut
    std::uint32_t height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint32_t> tiles;  // item IDs, row by row
    // Offsets of the byte holding each tile's "hidden" flag, in the file.
    std::vector<std::size_t> hidden_flags;
};

// The primary item's grid when it is plain, as phones write it: no rotation, mirror or crop on
// the grid or its tiles, every tile coded as HEVC. None for anything else (AVIF grids too), or
// for boxes that do not hold together.
std::optional<GridLayout> read_grid_layout(std::span<const std::byte> file);

// Whether the primary item is a grid, from the file's leading bytes; none when they end before
// its meta box does.
std::optional<bool> primary_is_grid(std::span<const std::byte> leading);

}  // namespace vantrell::system_codecs
