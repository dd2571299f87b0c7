/*
 * Turns the tag values of a TIFF into a decode plan: which reading path to take, how samples
 * become colour, and what pixel layout comes out. plan_tiff_decode builds the plan in stages, each
 * helper relying on fields filled in earlier, so the order of its steps matters. Pictures with no
 * colour path here are left to libtiff's RGBA interface, while sample formats that cannot be
 * handled end in a DecodeFailure. Separate functions compute the constants for L*a*b* and the
 * lookup tables for YCbCr, and two predicates tell when a codec should be asked to convert its
 * output. Everything works on values passed in; no pixels are read.
 */
#include "convert/codecs/tiff_plan.hpp"

#include <algorithm>
#include <string>

#include "convert/colour_math.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

using SampleKind = TiffPlan::SampleKind;
using Colour = TiffPlan::Colour;

bool is_log_codec(std::uint16_t compression) {
    return compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
}

// What the file's photometric interpretation is taken to be when it names none.
std::uint16_t photometric_of(const TiffTags& tags) {
    if (tags.photometric) return *tags.photometric;
    // Two samples without a photometric tag count as gray plus one extra sample; four count as RGB
    // plus one.
    return tags.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
}

// The gray flag matters only for the integer types. Float callers must replicate gray themselves,
// which choose_layout does through plan.source.
PixelLayout layout_for(SampleType type, bool gray, bool alpha) {
    switch (type) {
        case SampleType::U8:
            return gray ? (alpha ? PixelLayout::GrayAlpha8 : PixelLayout::Gray8)
                        : (alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
        case SampleType::U16:
            return gray ? (alpha ? PixelLayout::GrayAlpha16 : PixelLayout::Gray16)
                        : (alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16);
        case SampleType::F32:
            break;
    }
    // There is no float gray layout: gray is replicated into R, G and B.
    return alpha ? PixelLayout::Rgba32F : PixelLayout::Rgb32F;
}

// Floats may have 16, 32 or 64 bits, integers 1 to 16 or exactly 32, so a 24-bit integer is
// refused. Untyped (VOID) samples count as unsigned. Ruling out zero bits here also keeps
// unpacking_levels from dividing by zero.
std::expected<SampleKind, DecodeFailure> sample_kind(std::uint16_t format, std::uint16_t bits) {
    SampleKind kind = SampleKind::Unsigned;
    if (format == SAMPLEFORMAT_INT)
        kind = SampleKind::Signed;
    else if (format == SAMPLEFORMAT_IEEEFP)
        kind = SampleKind::Float;
    else if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF sample format"});
    if (kind == SampleKind::Float ? bits != 16 && bits != 32 && bits != 64
                                  : bits == 0 || (bits > 16 && bits != 32))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF sample format"});
    return kind;
}

// The embedded profile describes the samples of gray, RGB, palette and YCbCr pictures, which
// reach the picture as they are stored; CMYK goes through it here. The other kinds are
// brought to sRGB by their own formulas.
TiffProfileUse profile_use(std::uint16_t photometric, std::uint16_t inkset) {
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB ||
        photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_YCBCR)
        return TiffProfileUse::Describes;
    if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK)
        return TiffProfileUse::ConvertsCmyk;
    return TiffProfileUse::Ignored;
}

// The plan's colour, and how many of a pixel's samples make it: none leaves the picture to
// libtiff's RGBA interface.
void choose_colour(TiffPlan& plan, std::uint16_t inkset, bool log_codec) {
    // Gray and RGB leave plan.colour untouched, and a palette leaves colour_samples untouched. The
    // YCbCr case reads samples, bits and separate_planes, so those must be set before this runs.
    switch (plan.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            plan.colour_samples = 1;
            break;
        case PHOTOMETRIC_RGB:
            plan.colour_samples = 3;
            break;
        case PHOTOMETRIC_PALETTE:
            plan.colour = Colour::Palette;
            break;
        case PHOTOMETRIC_SEPARATED:
            plan.colour = Colour::Cmyk;
            // Four-sample separations in another ink set are not taken for CMYK, as their inks
            // could be anything.
            plan.colour_samples = inkset == INKSET_CMYK ? 4 : 0;
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            plan.colour = Colour::Lab;
            plan.colour_samples = 3;
            break;
        case PHOTOMETRIC_LOGLUV:
            plan.colour = Colour::Xyz;
            // Without an SGILog codec there is nothing to deliver XYZ floats, so the picture falls
            // back to the RGBA interface.
            plan.colour_samples = log_codec ? 3 : 0;
            break;
        case PHOTOMETRIC_LOGL:
            plan.colour = Colour::Luminance;
            plan.colour_samples = log_codec ? 1 : 0;
            break;
        case PHOTOMETRIC_YCBCR:
            plan.colour = Colour::Ycbcr;
            // Only contiguous 8-bit pictures of exactly three samples use the YCbCr tables; an
            // extra sample or separate planes sends the picture to the RGBA interface.
            plan.colour_samples =
                plan.samples == 3 && plan.bits == 8 && !plan.separate_planes ? 3 : 0;
            break;
        default:  // libtiff's RGBA interface, or its reason to refuse
            plan.colour_samples = 0;
            break;
    }
}

// Whether the colour's formula takes samples of this kind and depth.
bool has_formula(const TiffPlan& plan) {
    const bool integer = plan.kind != SampleKind::Float;
    switch (plan.colour) {
        case Colour::Palette:
            // A palette picture has a single index per pixel, so one with an extra sample such as
            // alpha is refused rather than read without it.
            return integer && plan.samples == 1 && plan.bits <= 16;
        case Colour::Lab:
            return integer && (plan.bits == 8 || plan.bits == 16);
        case Colour::Xyz:
        case Colour::Luminance:
            // The SGILog codecs must already be delivering 32-bit floats; the same picture
            // described with 16-bit integer samples is refused.
            return !integer && plan.bits == 32 && !plan.separate_planes;
        case Colour::Ycbcr:
            return integer;
        case Colour::Direct:
        case Colour::Cmyk:
            break;
    }
    return true;
}

// Needs colour, colour_samples, kind and working to be set. Only L*a*b*, direct and CMYK pictures
// carry alpha into the layout; the others have a fixed layout without it.
void choose_layout(TiffPlan& plan, bool alpha) {
    const bool integer = plan.kind != SampleKind::Float;
    const bool gray = plan.colour_samples == 1;
    switch (plan.colour) {
        case Colour::Palette:
        case Colour::Ycbcr:
            plan.layout = PixelLayout::Rgb8;
            break;
        case Colour::Xyz:
            plan.layout = PixelLayout::Rgb16;
            break;
        case Colour::Luminance:
            plan.layout = PixelLayout::Gray16;
            break;
        case Colour::Lab:
            plan.layout = layout_for(plan.working, false, alpha);
            break;
        case Colour::Direct:
        case Colour::Cmyk:
            plan.layout = layout_for(plan.working, gray && plan.colour == Colour::Direct, alpha);
            // Each entry names the sample that feeds an output channel, with -1 for none. Integer
            // gray keeps sample 0 as gray and sample 1 as alpha; float gray has no layout of its
            // own, so sample 0 feeds R, G and B, and sample 1 feeds the fourth channel.
            if (gray) plan.source = integer ? std::array{0, 1, -1, -1} : std::array{0, 0, 0, 1};
            break;
    }
}

// Every stored value of up to 16 bits to its unpacked one: signed values move up by half the
// range, odd depths stretch to the full 8 or 16 bits.
std::vector<std::uint16_t> unpacking_levels(std::uint16_t bits, SampleKind kind,
                                            SampleType working) {
    // Bits must be 1 to 16: the table has one entry per stored value, and a shift by 32 would be
    // undefined.
    const std::uint32_t top = (1u << bits) - 1;
    const std::uint32_t flip = kind == SampleKind::Signed ? 1u << (bits - 1) : 0;
    const std::uint32_t full = working == SampleType::U8 ? 255 : 65535;
    std::vector<std::uint16_t> levels(std::size_t{top} + 1);
    // Adding top / 2 rounds to nearest. A 4-bit 7 becomes (7 * 255 + 7) / 15 = 119. For signed
    // 8-bit samples the flip is 0x80, so stored 0x80 (-128) becomes 0, 0 becomes 128 and 0x7F
    // becomes 255.
    for (std::uint32_t v = 0; v <= top; ++v)
        levels[v] = static_cast<std::uint16_t>(((v ^ flip) * std::uint64_t{full} + top / 2) / top);
    return levels;
}

}  // namespace

// plan_tiff_decode accepts these pictures only as 32-bit floats, so the tags given to it must
// describe the samples after the codec has been asked for floats.
bool asks_log_codec_for_floats(std::uint16_t compression, std::uint16_t photometric) {
    return is_log_codec(compression) &&
           (photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_LOGL);
}

// The plan treats such a picture as plain RGB, so the reader must really put the JPEG codec in RGB
// mode whenever this is true; otherwise YCbCr samples would be taken for RGB.
bool asks_jpeg_codec_for_rgb(const TiffTags& tags) {
    return tags.compression == COMPRESSION_JPEG && photometric_of(tags) == PHOTOMETRIC_YCBCR;
}

std::expected<TiffPlan, DecodeFailure> plan_tiff_decode(const TiffTags& tags) {
    TiffPlan plan;
    // TIFF's Orientation tag uses the same eight values as EXIF.
    plan.orientation = tags.orientation >= 1 && tags.orientation <= 8
                           ? static_cast<std::uint8_t>(tags.orientation)
                           : upright_orientation;
    // Checked before any path is chosen, so an unsupported sample format fails even for pictures
    // that would go to the RGBA interface.
    const auto kind = sample_kind(tags.sample_format, tags.bits);
    if (!kind) return std::unexpected(kind.error());
    plan.photometric =
        asks_jpeg_codec_for_rgb(tags) ? std::uint16_t{PHOTOMETRIC_RGB} : photometric_of(tags);
    plan.profile = profile_use(plan.photometric, tags.inkset);
    plan.samples = tags.samples;
    plan.bits = tags.bits;
    plan.kind = *kind;
    // With one sample per pixel both planar settings store the same thing, so such a picture is
    // never treated as separate.
    plan.separate_planes = tags.planar == PLANARCONFIG_SEPARATE && tags.samples > 1;
    plan.min_is_white = plan.photometric == PHOTOMETRIC_MINISWHITE;
    choose_colour(plan, tags.inkset, is_log_codec(tags.compression));
    // Too few samples for the colour, such as RGB with two, also goes to libtiff. The plan returns
    // early here, so layout, working type and the other fields below are not filled in for
    // TiffRead::Rgba.
    if (plan.colour_samples == 0 || plan.samples < plan.colour_samples) {
        plan.read = TiffRead::Rgba;
        return plan;
    }
    if (!has_formula(plan))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF sample format"});

    // Only the first extra sample can be alpha, and only if its tag says so; RGB with an
    // undeclared fourth sample stays opaque.
    const bool alpha = plan.samples > plan.colour_samples && tags.first_extra_sample &&
                       (*tags.first_extra_sample == EXTRASAMPLE_ASSOCALPHA ||
                        *tags.first_extra_sample == EXTRASAMPLE_UNASSALPHA);
    // Extra samples follow the colour samples, so alpha in an RGB picture is sample 3; -1 means
    // there is none.
    plan.alpha = alpha ? plan.colour_samples : -1;
    plan.associated_alpha = alpha && *tags.first_extra_sample == EXTRASAMPLE_ASSOCALPHA;
    const bool integer = plan.kind != SampleKind::Float;
    // Integers above 8 bits all work in 16 bits, including 32-bit ones, which lose their low
    // precision.
    plan.working = !integer ? SampleType::F32 : plan.bits <= 8 ? SampleType::U8 : SampleType::U16;
    choose_layout(plan, alpha);

    // L*a*b* samples are read as stored, their sign being the encoding's business.
    plan.unpacks = plan.colour != Colour::Palette && plan.colour != Colour::Lab &&
                   plan.colour != Colour::Ycbcr &&
                   !(plan.kind == SampleKind::Unsigned && (plan.bits == 8 || plan.bits == 16)) &&
                   !(plan.kind == SampleKind::Float && plan.bits == 32);
    // Integers of 32 bits, half floats and doubles are unpacked too, but without a table, which
    // would be far too large or does not apply.
    if (plan.unpacks && integer && plan.bits <= 16)
        plan.levels = unpacking_levels(plan.bits, plan.kind, plan.working);

    // In practice this means CMYK and L*a*b*, whose formulas need all of a pixel's samples at
    // once. The pixel buffer then has to hold every stored sample: four-plane 16-bit CMYK takes 8
    // bytes per pixel although its Rgb16 result takes 6.
    plan.gathers = plan.separate_planes && plan.colour != Colour::Direct;
    plan.pixel_bytes = plan.gathers ? std::size_t{plan.samples} * sample_bytes(plan.working)
                                    : bytes_per_pixel(plan.layout);
    plan.straight_samples = plan.colour == Colour::Direct && !plan.unpacks &&
                            !plan.separate_planes && plan.samples == channel_count(plan.layout);
    plan.read = plan.colour == Colour::Ycbcr ? TiffRead::Ycbcr
                : tags.tiled                 ? TiffRead::Tiles
                                             : TiffRead::Scanlines;
    return plan;
}

// The three L*a*b* encodings: CIELab has signed a* and b*, ICCLab moves them up by 128, and
// ITULab spreads fixed ranges over the sample's values.
std::expected<LabDecode, DecodeFailure> lab_decode(
    std::uint16_t photometric, std::uint16_t bits,
    std::optional<std::array<float, 2>> white_point) {
    // y is a divisor below, and the negated comparison also rejects NaN.
    if (!white_point || !((*white_point)[1] > 0.0f))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "Invalid TIFF white point"});
    LabDecode lab;
    const float top = bits == 8 ? 255.0f : 65535.0f;
    lab.l_scale = 100.0f / top;
    if (photometric == PHOTOMETRIC_CIELAB) {
        lab.signed_ab = true;
        // At 16 bits a* and b* are stored in steps of 1/256, so a stored 2560 means 10.
        lab.scale = bits == 8 ? std::array{1.0f, 1.0f} : std::array{1 / 256.0f, 1 / 256.0f};
    } else if (photometric == PHOTOMETRIC_ICCLAB) {
        // The scale brings 16-bit codes back to the 0-255 range before the offset: 32896 / 257 -
        // 128 = 0.
        lab.scale = std::array{255.0f / top, 255.0f / top};
        lab.offset = {-128.0f, -128.0f};
    } else {
        lab.scale = {170.0f / top, 200.0f / top};
        // Zero falls on code 128 for a* (128 * 170 / 255 = 85.33) and on code 96 for b* (96 * 200
        // / 255 = 75.29).
        lab.offset = {-21760.0f / 255.0f, -19200.0f / 255.0f};
    }
    const auto [x, y] = *white_point;
    // Chromaticity to XYZ with Y = 1: x 0.3457, y 0.3585 gives about 0.964, 1, 0.825.
    const Vector3 white{x / y, 1.0, (1.0 - x - y) / y};
    std::transform(white.begin(), white.end(), lab.white.begin(),
                   [](double v) { return static_cast<float>(v); });
    const Matrix3 to_rgb = xyz_to_linear_srgb(white);
    std::transform(to_rgb.begin(), to_rgb.end(), lab.to_rgb.begin(),
                   [](double v) { return static_cast<float>(v); });
    return lab;
}

std::expected<YcbcrDecode, DecodeFailure> ycbcr_decode(const YcbcrTags& tags) {
    YcbcrDecode ycbcr;
    ycbcr.block = tags.subsampling;
    const auto valid_block = [](std::uint16_t side) { return side == 1 || side == 2 || side == 4; };
    if (!valid_block(ycbcr.block[0]) || !valid_block(ycbcr.block[1]))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF YCbCr subsampling"});
    const float* coefficients = tags.coefficients ? tags.coefficients->data() : nullptr;
    const float* reference =
        tags.reference_black_white ? tags.reference_black_white->data() : nullptr;
    // Green and each white-minus-black span are divisors below, so zero is refused, as are missing
    // tags.
    if (coefficients == nullptr || reference == nullptr || !(coefficients[1] != 0.0f) ||
        !(reference[1] != reference[0]) || !(reference[3] != reference[2]) ||
        !(reference[5] != reference[4]))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "Invalid TIFF YCbCr coefficients"});
    const float red = coefficients[0], green = coefficients[1], blue = coefficients[2];
    // Stored codes to luma 0-255 and chroma -127-127, as the reference black and white set them.
    const auto level = [&](int code, int channel, float range) {
        // With luma reference 16 and 235, code 16 gives 0 and 235 gives 255, but code 0 gives
        // about -18.6. Nothing is clamped here, so the tables can hold values outside the nominal
        // range.
        return (static_cast<float>(code) - reference[2 * channel]) * range /
               (reference[2 * channel + 1] - reference[2 * channel]);
    };
    for (int code = 0; code < 256; ++code) {
        const float cb = level(code, 1, 127.0f), cr = level(code, 2, 127.0f);
        ycbcr.luma[code] = level(code, 0, 255.0f);
        // Each table holds one chroma term, so a pixel needs only lookups and sums: red adds
        // cr_red to luma, blue adds cb_blue, and green adds both green terms. With red 0.299,
        // green 0.587 and blue 0.114 the factors are 1.402, 1.772, -0.344 for Cb and -0.714 for
        // Cr.
        ycbcr.cr_red[code] = cr * (2 - 2 * red);
        ycbcr.cb_blue[code] = cb * (2 - 2 * blue);
        ycbcr.cb_green[code] = -blue * (2 - 2 * blue) / green * cb;
        ycbcr.cr_green[code] = -red * (2 - 2 * red) / green * cr;
    }
    return ycbcr;
}

}  // namespace vantrell
