#pragma once

// How a TIFF file's first page is decoded, decided from its tags alone: which read strategy,
// which pixel conversion, which output layout, or why not. No libtiff handle here, so every
// branch can be tried from a table of tag values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <tiff.h>

#include "convert/decode_failure.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// The tags the decision rests on, as libtiff reports them with its defaults filled in, once
// the log codec was asked for floats (asks_log_codec_for_floats).
struct TiffTags {
    std::uint16_t samples = 1;  // per pixel
    std::uint16_t bits = 1;     // per sample
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::optional<std::uint16_t> photometric;  // none when the file does not say
    std::uint16_t inkset = INKSET_CMYK;
    std::optional<std::uint16_t> first_extra_sample;  // what the first extra sample holds
    bool tiled = false;
};

// LogLuv and LogL come from their codec as float XYZ or Y, whatever it stores, when the codec
// is asked so before the sample tags are read: it then reports the samples that way.
bool asks_log_codec_for_floats(std::uint16_t compression, std::uint16_t photometric);

// JPEG-compressed YCbCr is converted to RGB by the JPEG codec itself, once asked to.
bool asks_jpeg_codec_for_rgb(const TiffTags& tags);

enum class TiffRead : std::uint8_t {
    Rgba,       // libtiff's RGBA interface into RGBA 8-bit, which names what it cannot render
    Scanlines,  // row by row
    Tiles,      // tile by tile
    Ycbcr,      // whole strips or tiles, block by block
};

// How an embedded ICC profile is used.
enum class TiffProfileUse : std::uint8_t {
    Ignored,      // the colours are brought to sRGB by their own formulas
    Describes,    // the samples reach the picture as stored, and the profile goes with them
    ConvertsCmyk  // 8-bit CMYK goes through it
};

struct TiffPlan {
    // Samples as libtiff hands them over.
    enum class SampleKind : std::uint8_t { Unsigned, Signed, Float };

    // How the file's colour becomes the output's.
    enum class Colour : std::uint8_t {
        Direct,     // gray or RGB samples copied into their channels
        Palette,    // indices into the colour map
        Cmyk,       // inks, by libtiff's own formula
        Lab,        // CIE L*a*b* in one of TIFF's three encodings
        Xyz,        // LogLuv, asked of the codec as float XYZ
        Luminance,  // LogL, asked of the codec as float Y
        Ycbcr,      // 8-bit YCbCr not compressed as JPEG, whole or in blocks of 2 or 4 pixels
    };

    TiffRead read = TiffRead::Scanlines;
    // Interleaved samples exactly the output's: strips may decode straight into the picture's
    // rows, when libtiff's rows are as long as the picture's, and tiles' rows copy as they are.
    bool straight_samples = false;
    std::uint8_t orientation = 1;  // EXIF's values
    TiffProfileUse profile = TiffProfileUse::Ignored;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;  // as the codec hands the samples over

    PixelLayout layout = PixelLayout::Rgb8;
    Colour colour = Colour::Direct;
    SampleKind kind = SampleKind::Unsigned;
    SampleType working = SampleType::U8;  // the samples once unpacked
    std::uint16_t samples = 1;            // per pixel in the file
    std::uint16_t colour_samples = 1;     // of those, the ones that make the colour
    std::uint16_t bits = 8;
    bool separate_planes = false;
    bool min_is_white = false;
    bool associated_alpha = false;
    int alpha = -1;  // the file sample holding alpha
    // Direct: file sample index for each output channel.
    std::array<int, 4> source{0, 1, 2, 3};

    // Samples other than 8 and 16-bit unsigned and 32-bit float are unpacked to the working
    // type first; integers of up to 16 bits through `levels`, the unpacked value of each
    // stored one.
    bool unpacks = false;
    std::vector<std::uint16_t> levels;
    // Separate planes of a colour that needs all of a pixel's samples at once: each plane goes
    // into the picture first, pixel by pixel at the unpacked depth, and the colour is worked
    // out in place once they are all there.
    bool gathers = false;
    std::size_t pixel_bytes = 0;  // as the picture's buffer holds pixels while reading
};

std::expected<TiffPlan, DecodeFailure> plan_tiff_decode(const TiffTags& tags);

// The bytes of one sample of the working type.
constexpr unsigned sample_bytes(SampleType type) {
    return type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4;
}

// L*a*b* samples to sRGB. TIFF's three encodings differ only in scale, offset and sign of a*
// and b*; all are relative to a reference white (D50 unless the file names another).
struct LabDecode {
    float l_scale = 0;
    std::array<float, 2> scale{};  // a*, b*
    std::array<float, 2> offset{};
    bool signed_ab = false;
    std::array<float, 3> white{};  // XYZ, Y = 1
    // XYZ relative to the white to linear sRGB, adapted to D65 on the way.
    std::array<float, 9> to_rgb{};
};

// `white_point`: the tag's chromaticity x, y; none when the file gives none.
std::expected<LabDecode, DecodeFailure> lab_decode(std::uint16_t photometric, std::uint16_t bits,
                                                   std::optional<std::array<float, 2>> white_point);

// The tags of YCbCr samples, libtiff's defaults filled in.
struct YcbcrTags {
    std::array<std::uint16_t, 2> subsampling{1, 1};
    std::optional<std::array<float, 3>> coefficients;
    std::optional<std::array<float, 6>> reference_black_white;
};

// YCbCr to RGB as TIFF defines it (luma coefficients, reference black and white), by table.
struct YcbcrDecode {
    std::array<std::uint16_t, 2> block{1, 1};  // pixels across and down sharing one Cb, Cr
    std::array<float, 256> luma{};
    std::array<float, 256> cr_red{};
    std::array<float, 256> cb_green{};
    std::array<float, 256> cr_green{};
    std::array<float, 256> cb_blue{};
};

std::expected<YcbcrDecode, DecodeFailure> ycbcr_decode(const YcbcrTags& tags);

}  // namespace vantrell
