#pragma once

// Small pictures made by the codec libraries themselves, for the system decoder's tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrell::test {

using Rgba = std::array<std::uint8_t, 4>;

inline constexpr Rgba red{255, 0, 0, 255};
inline constexpr Rgba green{0, 255, 0, 255};
inline constexpr Rgba blue{0, 0, 255, 255};
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba clear{0, 0, 0, 0};

// Four flat quadrants: top-left, top-right, bottom-left, bottom-right.
struct Quadrants {
    Rgba top_left = red;
    Rgba top_right = green;
    Rgba bottom_left = blue;
    Rgba bottom_right = white;
};

// Packed RGBA rows of a width x height picture painted with the quadrants.
std::vector<std::uint8_t> quadrant_pixels(std::uint32_t width, std::uint32_t height,
                                          const Quadrants& colours);

enum class HeifCodec { Hevc, Av1 };

struct HeifFixture {
    HeifCodec codec = HeifCodec::Hevc;
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    Quadrants colours;
    bool alpha = false;
    // The colours stored multiplied by alpha, as the file then says.
    bool premultiplied = false;
    int bit_depth = 8;
    // EXIF-style orientation written as irot/imir boxes; 1 writes none.
    int orientation = 1;
    // A colour box: an ICC profile, else these H.273 primaries and transfer function (nclx).
    std::vector<std::byte> icc{};
    std::optional<std::array<std::uint16_t, 2>> nclx{};
    // With nclx: samples in the limited (video) range, as some cameras write them.
    bool limited_range = false;
    // Without, the nclx numbers are said only by the coded stream (HEVC's VUI, AV1's sequence
    // header), as some cameras write them.
    bool colour_box = true;
};

// The file's bytes, or none when this libheif cannot encode the request.
std::optional<std::vector<std::byte>> encode_heif(const HeifFixture& fixture);

// A HEIC as phones write one: `columns` x `rows` HEVC tiles of `tile` pixels under one grid
// item of width x height, each tile painted with its own quadrants so a tile decoded into the
// wrong place shows.
struct GridExtras {
    // A property of the grid item beyond its size: a whole box ("irot", "imir", …).
    std::vector<std::byte> grid_property{};
    // An alpha plane: a further HEVC item tied to the grid as its auxiliary picture.
    bool alpha = false;
    // This tile's coded data made unreadable.
    std::optional<std::uint32_t> damaged_tile{};
};
std::optional<std::vector<std::byte>> encode_heic_grid(std::uint32_t columns, std::uint32_t rows,
                                                       std::uint32_t tile, std::uint32_t width,
                                                       std::uint32_t height,
                                                       const GridExtras& extras = {});

struct JxlFixture {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    Quadrants colours;
    bool container = false;
    bool gray = false;
    int orientation = 1;
    // A second frame painted in this colour makes the file an animation.
    std::optional<Rgba> second_frame;
    std::vector<std::byte> icc{};  // instead of sRGB
    // Lossy: stored in the codec's own colour space instead of the picture's.
    bool lossy = false;
};

// Lossless unless asked, so the colours come back exactly.
std::vector<std::byte> encode_jxl(const JxlFixture& fixture);

// A two-frame animated GIF: the first frame in `first`, the second in `second`.
std::vector<std::byte> encode_animated_gif(std::uint32_t width, std::uint32_t height, Rgba first,
                                           Rgba second);

std::vector<std::byte> encode_png(std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& rgba);
std::vector<std::byte> encode_jpeg(std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::uint8_t>& rgba);

// One picture inside an icon file.
struct IconEntry {
    std::uint8_t directory_width = 0;  // 0 stands for 256
    std::uint8_t directory_height = 0;
    std::uint16_t bit_count = 32;
    std::vector<std::byte> data;
};

// An icon file: directory, then the entries' data in order.
std::vector<std::byte> build_ico(const std::vector<IconEntry>& entries);

// A bottom-up icon bitmap: BITMAPINFOHEADER with doubled height, colour rows, then the 1-bit
// mask (`transparent` marks pixels whose mask bit is set). Colours are RGBA; for bit counts up
// to 8 they are mapped through `palette`, which must hold every colour used (alpha ignored).
std::vector<std::byte> build_icon_dib(std::uint32_t width, std::uint32_t height,
                                      std::uint16_t bit_count,
                                      const std::vector<std::uint8_t>& rgba,
                                      const std::vector<Rgba>& palette,
                                      const std::vector<bool>& transparent);

}  // namespace vantrell::test
