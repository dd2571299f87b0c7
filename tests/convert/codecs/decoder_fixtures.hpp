#pragma once

// Small pictures encoded by the codec libraries themselves, for the decoder tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/codecs/decoders.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell::decoder_fixtures {

using Bytes = std::vector<std::byte>;

// Every sample distinct enough to catch swapped channels, rows or byte order.
DecodedImage pattern_image(std::uint32_t width, std::uint32_t height, PixelLayout layout);

// Flat 8x8 blocks, `columns` x `rows` of them, each a distinct colour that survives JPEG
// (gray layouts get levels 20 + 30 * (k % 8)). Block k (row by row) has colour block_colour(k).
DecodedImage blocks_picture(std::uint32_t columns, std::uint32_t rows, PixelLayout layout);
std::array<std::uint8_t, 3> block_colour(std::size_t k);

// Sample-exact comparison; on failure names the first differing byte.
::testing::AssertionResult same_pixels(const DecodedImage& actual, const DecodedImage& expected);

// Largest difference between two 8- or 16-bit pictures of the same shape, in sample steps.
int max_difference(const DecodedImage& a, const DecodedImage& b);

// A TIFF-structured EXIF blob whose IFD0 holds only the orientation tag.
Bytes exif_with_orientation(std::uint16_t orientation, bool big_endian = false,
                            bool with_exif_lead = false);

struct PngFixture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = 0;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    // Packed PNG rows, 16-bit samples in native byte order.
    std::vector<std::uint8_t> rows;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> palette_alpha;
    std::optional<std::array<std::uint16_t, 3>> transparent;  // gray uses the first
    Bytes exif;
    bool exif_after_image = false;
    Bytes icc{};  // an iCCP chunk
};
Bytes encode_png(const PngFixture& fixture);
// The fixture of an 8- or 16-bit picture in one of the eight integer layouts.
PngFixture png_fixture(const DecodedImage& image);
// A PNG of an 8- or 16-bit picture in one of the eight integer layouts.
Bytes encode_png(const DecodedImage& image, bool interlaced = false, const Bytes& exif = {});

struct JpegFixture {
    int quality = 100;
    bool progressive = false;
    Bytes exif;
    bool arithmetic = false;
    // Progressive with one scan per AC coefficient and component: 190 scans for RGB.
    bool scan_per_coefficient = false;
    Bytes icc{};                    // in as many APP2 segments as it takes
    std::vector<Bytes> app2{};      // further APP2 segments, as given
    unsigned restart_interval = 0;  // in MCUs; 0 for none
};
// Gray8 or Rgb8 (4:4:4), or raw CMYK from a 4-sample 8-bit picture (written with Adobe's marker).
Bytes encode_jpeg(const DecodedImage& image, const JpegFixture& fixture = {});
// The offsets of the scans' markers (FF DA) in an encoded JPEG.
std::vector<std::size_t> jpeg_scan_starts(const Bytes& jpeg);
// The JPEG with its last scan repeated until it holds `scans` scans, as a hostile file has it.
Bytes with_last_scan_repeated(const Bytes& jpeg, std::size_t scans);

struct TiffFixture {
    std::uint16_t photometric = 2;  // PHOTOMETRIC_*
    std::uint16_t compression = 1;
    bool separate_planes = false;
    std::uint32_t tile = 0;  // tile side; 0 for strips
    std::uint32_t rows_per_strip = 3;
    std::optional<std::uint16_t> alpha;  // EXTRASAMPLE_* for one extra sample
    std::uint16_t orientation = 1;
    std::vector<std::uint16_t> colormap;  // red, green, blue thirds for palettes
    std::uint16_t bits = 0;               // 0: from the layout
    std::uint16_t sample_format = 0;      // 0: float for 4-byte samples, else unsigned
    // YCbCr (not JPEG) in blocks of h x v pixels: each block's luma samples, then the Cb and Cr
    // of its first pixel.
    std::array<std::uint16_t, 2> subsampling{1, 1};
    Bytes icc{};
};
// Interleaved samples in native order, `bytes_per_sample` 1, 2, 4 or 8 (4 means float unless
// `fixture.sample_format` says otherwise); with `fixture.bits` other than the sample's own, each
// 1- or 2-byte sample is one packed value. LogLuv (SGILOG compression) takes float XYZ or Y.
struct TiffSamples {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    unsigned samples = 1;
    unsigned bytes_per_sample = 1;
    const std::byte* data = nullptr;
};
void write_tiff(const std::filesystem::path& path, const TiffSamples& samples,
                const TiffFixture& fixture);
void write_tiff(const std::filesystem::path& path, const DecodedImage& image,
                const TiffFixture& fixture);

// One frame of a hand-built WebP container, from a simple-format file's image chunk.
struct WebpFrame {
    Bytes simple_file;    // a complete RIFF/WEBP file with one VP8 or VP8L chunk
    std::uint32_t x = 0;  // even
    std::uint32_t y = 0;
};
Bytes encode_webp_lossless(const DecodedImage& image);  // Rgb8 or Rgba8
Bytes encode_webp_lossy(const DecodedImage& image, float quality);
// Extended container: animation when more than one frame, EXIF and ICCP chunks when given.
Bytes webp_container(std::uint32_t canvas_width, std::uint32_t canvas_height,
                     const std::vector<WebpFrame>& frames, const Bytes& exif, bool alpha,
                     const Bytes& icc = {});

struct GifFrame {
    std::uint32_t left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indices;
    int transparent = -1;
    bool interlaced = false;
};
Bytes encode_gif(std::uint32_t screen_width, std::uint32_t screen_height,
                 const std::vector<std::array<std::uint8_t, 3>>& palette,
                 const std::vector<GifFrame>& frames);

// A PNG whose IHDR claims another size (CRC fixed), the rest left as it was.
Bytes with_png_size(Bytes png, std::uint32_t width, std::uint32_t height);

// Bottom-up BI_RGB BMP of an Rgb8 (24-bit) or Rgba8 (32-bit) picture.
Bytes encode_bmp(const DecodedImage& image, bool top_down = false);

LibraryDecodeResult decode_bytes(ImageFormat format, const Bytes& bytes,
                                 std::size_t budget = decoder_memory_budget);

// The first `size` bytes.
Bytes cut(const Bytes& bytes, std::size_t size);

// An 8-bit picture from explicit samples, row by row.
DecodedImage picture(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                     std::initializer_list<int> samples);

struct BadFile {
    std::string name;
    Bytes bytes;
    DecodeFailureKind kind;
};
// Every bad input must fail as the kind of failure it is, with a text, never crash or hand back
// a picture.
void expect_failures(ImageFormat format, const std::vector<BadFile>& cases);

}  // namespace vantrell::decoder_fixtures
