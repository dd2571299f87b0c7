#include "convert/colour.hpp"

#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "convert/codecs/decoders.hpp"
#include "convert/colour_math.hpp"
#include "convert/profile_check.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrell {

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using OwnedTransform = std::unique_ptr<void, TransformDelete>;

struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// Little CMS's allocations for one conversion, counted against a ceiling: past it an
// allocation fails, which Little CMS reports as a profile or transform it cannot build.
struct Allowance {
    std::size_t ceiling = 0;
    std::size_t used = 0;
};

// Each block carries its size in front, so that a free can give it back.
constexpr std::size_t block_header = alignof(std::max_align_t);

Allowance& allowance_of(cmsContext context) {
    return *static_cast<Allowance*>(cmsGetContextUserData(context));
}

void* counted_malloc(cmsContext context, cmsUInt32Number size) {
    Allowance& allowance = allowance_of(context);
    if (size > allowance.ceiling - allowance.used) return nullptr;
    auto* block = static_cast<std::byte*>(std::malloc(block_header + size));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    allowance.used += size;
    return block + block_header;
}

void counted_free(cmsContext context, void* pointer) {
    if (pointer == nullptr) return;
    std::byte* block = static_cast<std::byte*>(pointer) - block_header;
    allowance_of(context).used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void* counted_realloc(cmsContext context, void* pointer, cmsUInt32Number size) {
    if (pointer == nullptr) return counted_malloc(context, size);
    Allowance& allowance = allowance_of(context);
    std::byte* block = static_cast<std::byte*>(pointer) - block_header;
    const std::size_t old = *reinterpret_cast<std::size_t*>(block);
    if (size > old && size - old > allowance.ceiling - allowance.used) return nullptr;
    auto* moved = static_cast<std::byte*>(std::realloc(block, block_header + size));
    if (moved == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(moved) = size;
    allowance.used = allowance.used - old + size;
    return moved + block_header;
}

cmsPluginMemHandler counted_memory = {
    {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
    counted_malloc,
    counted_free,
    counted_realloc,
    nullptr,
    nullptr,
    nullptr,
};

struct ContextDelete {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};

// A Little CMS context of one conversion, whose every allocation is counted. Whatever is made
// in it must be gone before it is.
class Context {
  public:
    explicit Context(std::size_t ceiling)
        : allowance_(std::make_unique<Allowance>(Allowance{ceiling, 0})),
          context_(cmsCreateContext(&counted_memory, allowance_.get())) {}

    cmsContext get() const { return context_.get(); }

  private:
    std::unique_ptr<Allowance> allowance_;  // outlives the context, which frees itself through it
    std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDelete> context_;
};

// What one transform may take at most: the largest press profiles hold a few megabytes of
// tables, and Little CMS adds its own for the transform; and at least, enough for any
// matrix/curves or table profile of an RGB picture.
constexpr std::size_t max_transform_bytes = std::size_t{64} << 20;
constexpr std::size_t min_transform_bytes = std::size_t{16} << 20;

// A picture's transform shares the decoders' budget with the picture; one the system decoder
// read past that budget still gets the least a matrix/curves profile needs.
std::size_t transform_allowance(std::size_t picture_bytes) {
    const std::size_t left = decoder_memory_budget - std::min(picture_bytes, decoder_memory_budget);
    return std::clamp(left, min_transform_bytes, max_transform_bytes);
}

// Every transform here: the perceptual intent with black point compensation; no one-pixel
// cache, the only state a transform would otherwise change as it runs.
constexpr cmsUInt32Number transform_flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// A profile of a device or a colour space; links and abstract profiles describe no picture.
// Its bytes are checked first, so that Little CMS builds nothing a profile cannot afford.
// `max_cost`: the work per colour the caller can pay.
Profile open_profile(cmsContext context, std::span<const std::byte> icc,
                     std::uint32_t max_cost = max_colour_cost) {
    if (context == nullptr) return nullptr;
    if (icc.size() < min_icc_profile_bytes || icc.size() > max_icc_profile_bytes) return nullptr;
    const auto cost = check_profile(icc);
    if (!cost || cost->per_colour > max_cost) return nullptr;
    Profile profile(
        cmsOpenProfileFromMemTHR(context, icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!profile) return nullptr;
    switch (cmsGetDeviceClass(profile.get())) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            return profile;
        default:
            return nullptr;
    }
}

Curve srgb_curve(cmsContext context) {
    return Curve(cmsBuildParametricToneCurve(context, 4, srgb_curve_parameters.data()));
}

Curve gamma_curve(cmsContext context, double gamma) {
    return Curve(cmsBuildGamma(context, gamma));
}

// Whether a curve gives every 8-bit level back within a level when its light is written with
// sRGB's curve.
bool is_srgb_curve(const cmsToneCurve* curve) {
    if (curve == nullptr) return false;
    for (int level = 0; level < 256; ++level) {
        const double linear =
            cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(level / 255.0));
        if (!std::isfinite(linear) || std::abs(linear_to_srgb(linear) * 255 - level) > 1.0)
            return false;
    }
    return true;
}

// sRGB's colorants adapted to the profile connection space's D50 white, as ICC profiles hold
// them (columns red, green, blue).
constexpr std::array<cmsCIEXYZ, 3> srgb_colorants = {{
    {0.4360747, 0.2225045, 0.0139322},
    {0.3850649, 0.7168786, 0.0971045},
    {0.1430804, 0.0606169, 0.7141733},
}};

constexpr std::array<cmsTagSignature, 3> colorant_tags = {
    cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
constexpr std::array<cmsTagSignature, 3> curve_tags = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                       cmsSigBlueTRCTag};

// An RGB profile of colorants and curves only: what cameras, phones and editors embed. A
// profile with a table for the perceptual intent is read through that table instead.
bool is_matrix_shaper(cmsHPROFILE profile) {
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile) &&
           !cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
}

bool has_srgb_colorants(cmsHPROFILE profile) {
    constexpr double tolerance = 0.003;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorant_tags[c]));
        if (xyz == nullptr || std::abs(xyz->X - srgb_colorants[c].X) > tolerance ||
            std::abs(xyz->Y - srgb_colorants[c].Y) > tolerance ||
            std::abs(xyz->Z - srgb_colorants[c].Z) > tolerance)
            return false;
    }
    return true;
}

bool describes_srgb(cmsHPROFILE profile) {
    if (cmsGetColorSpace(profile) == cmsSigGrayData) {
        if (cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) return false;
        return is_srgb_curve(
            static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)));
    }
    if (!is_matrix_shaper(profile) || !has_srgb_colorants(profile)) return false;
    return std::ranges::all_of(curve_tags, [&](cmsTagSignature tag) {
        return is_srgb_curve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)));
    });
}

// H.273's primaries and white points (x, y).
struct Primaries {
    std::uint16_t code;
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY white;
};
constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY illuminant_c{0.310, 0.316, 1.0};
constexpr cmsCIExyY dci_white{0.314, 0.351, 1.0};
constexpr Primaries known_primaries[] = {
    {1, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}, d65},           // BT.709, sRGB
    {4, {{0.670, 0.330, 1}, {0.210, 0.710, 1}, {0.140, 0.080, 1}}, illuminant_c},  // BT.470 M
    {5, {{0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}}, d65},           // BT.601 625
    {6, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, d65},           // BT.601 525
    {7, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, d65},           // SMPTE 240M
    {8, {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}, illuminant_c},  // film
    {9, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, d65},           // BT.2020
    {11, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, dci_white},    // DCI-P3
    {12, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, d65},          // Display P3
    {22, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}, d65},          // EBU 3213
};

constexpr bool srgb_primaries(std::uint16_t code) {
    return code == 1 || code == 2;  // BT.709's, or unspecified
}

// sRGB's curve also stands for the video curves (BT.709, BT.601, BT.2020): pictures in them
// are made for a display of about the same response, and are shown so. HDR curves (PQ, HLG)
// are not handled: they would need tone mapping, not a profile.
constexpr bool srgb_transfer(std::uint16_t code) {
    return code == 1 || code == 2 || code == 6 || code == 13 || code == 14 || code == 15;
}

Curve transfer_curve(cmsContext context, std::uint16_t code) {
    if (srgb_transfer(code)) return srgb_curve(context);
    switch (code) {
        case 4:
            return gamma_curve(context, 2.2);
        case 5:
            return gamma_curve(context, 2.8);
        case 8:
            return gamma_curve(context, 1.0);
        default:
            return nullptr;
    }
}

Profile profile_for(cmsContext context, CodePoints points) {
    const cmsCIExyYTRIPLE* primaries = nullptr;
    const cmsCIExyY* white = nullptr;
    const std::uint16_t code = points.primaries == 2 ? 1 : points.primaries;
    for (const Primaries& known : known_primaries) {
        if (known.code == code) {
            primaries = &known.primaries;
            white = &known.white;
        }
    }
    Curve curve = transfer_curve(context, points.transfer);
    if (primaries == nullptr || !curve) return nullptr;
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfileTHR(context, white, primaries, curves));
}

Profile srgb_gray_profile(cmsContext context) {
    Curve curve = srgb_curve(context);
    if (!curve) return nullptr;
    return Profile(cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve.get()));
}

cmsUInt32Number lcms_format(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8:
            return TYPE_GRAY_8;
        case PixelLayout::GrayAlpha8:
            return TYPE_GRAYA_8;
        case PixelLayout::Rgb8:
            return TYPE_RGB_8;
        case PixelLayout::Rgba8:
            return TYPE_RGBA_8;
        case PixelLayout::Gray16:
            return TYPE_GRAY_16;
        case PixelLayout::GrayAlpha16:
            return TYPE_GRAYA_16;
        case PixelLayout::Rgb16:
            return TYPE_RGB_16;
        case PixelLayout::Rgba16:
            return TYPE_RGBA_16;
        case PixelLayout::Rgb32F:
            return TYPE_RGB_FLT;
        case PixelLayout::Rgba32F:
            return TYPE_RGBA_FLT;
    }
    return TYPE_RGBA_8;
}

// Rows per call into Little CMS: a band of about a megapixel, at least a row.
std::uint32_t band_rows(std::uint32_t width) {
    return std::max<std::uint32_t>(1, (std::uint32_t{1} << 20) / std::max<std::uint32_t>(width, 1));
}

// 8-bit RGB through a matrix/curves profile, the common case (Display P3, Adobe RGB…), done
// here instead of in Little CMS: its general 8-bit path costs several times a JPEG's decoding.
// Same arithmetic: each channel's curve to linear light, the 3x3 matrix from the profile's
// colorants to sRGB's, sRGB's curve back; values outside sRGB are clipped, as Little CMS does.
class MatrixShaper {
  public:
    static std::unique_ptr<MatrixShaper> from(cmsHPROFILE profile) {
        std::array<const cmsToneCurve*, 3> curves{};
        Matrix3 source{};  // rows X, Y, Z; columns red, green, blue
        for (std::size_t c = 0; c < 3; ++c) {
            curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curve_tags[c]));
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorant_tags[c]));
            if (curves[c] == nullptr || xyz == nullptr) return nullptr;
            // Black must be black: otherwise black point compensation would move it, which is
            // Little CMS's part.
            if (cmsEvalToneCurveFloat(curves[c], 0.0f) != 0.0f) return nullptr;
            source[c] = xyz->X;
            source[3 + c] = xyz->Y;
            source[6 + c] = xyz->Z;
        }
        Matrix3 srgb{};
        for (std::size_t c = 0; c < 3; ++c) {
            srgb[c] = srgb_colorants[c].X;
            srgb[3 + c] = srgb_colorants[c].Y;
            srgb[6 + c] = srgb_colorants[c].Z;
        }
        const auto to_srgb = invert(srgb);
        if (!to_srgb) return nullptr;
        // The profile's colorants to sRGB's: each column weighs one channel's light.
        const Matrix3 weights = multiply(*to_srgb, source);
        auto shaper = std::make_unique<MatrixShaper>();
        for (std::size_t c = 0; c < 3; ++c) {
            for (int level = 0; level < 256; ++level) {
                const double linear =
                    cmsEvalToneCurveFloat(curves[c], static_cast<cmsFloat32Number>(level / 255.0));
                if (!std::isfinite(linear)) return nullptr;
                for (std::size_t out = 0; out < 3; ++out) {
                    const double term =
                        linear * weights[3 * out + c] * (encode_steps - 1) + (c == 0 ? 0.5 : 0.0);
                    if (!std::isfinite(term)) return nullptr;
                    shaper->terms_[c][level][out] = static_cast<float>(term);
                }
            }
        }
        for (std::size_t i = 0; i < encode_steps; ++i) {
            const double encoded = linear_to_srgb(static_cast<double>(i) / (encode_steps - 1));
            shaper->encode_[i] = static_cast<std::uint8_t>(std::lround(encoded * 255));
        }
        return shaper;
    }

    template <unsigned Channels>
    void apply(std::uint8_t* pixels, std::size_t count) const {
#if defined(__SSE2__)
        apply_sse2<Channels>(pixels, count);
#else
        apply_plain<Channels>(pixels, count);
#endif
    }

    // The reference: per pixel, each channel's three terms added, clipped to the table and
    // truncated to its index.
    template <unsigned Channels>
    void apply_plain(std::uint8_t* pixels, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* px = pixels + i * Channels;
            const Terms& r = terms_[0][px[0]];
            const Terms& g = terms_[1][px[1]];
            const Terms& b = terms_[2][px[2]];
            for (std::size_t c = 0; c < 3; ++c) {
                const float sum = std::min(std::max(r[c] + g[c] + b[c], 0.0f), highest_index);
                px[c] = encode_[static_cast<std::size_t>(sum)];
            }
        }
    }

#if defined(__SSE2__)
    // The same arithmetic with a pixel's three channels in one vector: the compiler makes
    // branches of the plain loop's clipping, which cost it three times as much.
    template <unsigned Channels>
    void apply_sse2(std::uint8_t* pixels, std::size_t count) const {
        const __m128 low = _mm_setzero_ps();
        const __m128 high = _mm_set1_ps(highest_index);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* px = pixels + i * Channels;
            __m128 sum = _mm_add_ps(_mm_load_ps(terms_[0][px[0]].data()),
                                    _mm_load_ps(terms_[1][px[1]].data()));
            sum = _mm_add_ps(sum, _mm_load_ps(terms_[2][px[2]].data()));
            const __m128i index = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, low), high));
            px[0] = encode_[static_cast<std::uint32_t>(_mm_cvtsi128_si32(index))];
            px[1] =
                encode_[static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)))];
            px[2] =
                encode_[static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2)))];
        }
    }
#endif

  private:
    // sRGB's curve near black rises 13 levels per 1/255 of light: steps of 1/16383 keep every
    // result within half a level of the exact one.
    static constexpr std::size_t encode_steps = 16384;
    // A sum is the index into `encode_` once truncated: the terms are scaled to the table, and
    // half a step for rounding is in the red channel's.
    static constexpr float highest_index = encode_steps - 0.5f;
    using Terms = std::array<float, 4>;  // the fourth only aligns a channel's row

    alignas(16) std::array<std::array<Terms, 256>, 3> terms_{};
    std::array<std::uint8_t, encode_steps> encode_{};
};

void apply_matrix_shaper(const MatrixShaper& shaper, DecodedImage& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    if (image.layout == PixelLayout::Rgb8)
        shaper.apply<3>(image.row<std::uint8_t>(0), pixels);
    else
        shaper.apply<4>(image.row<std::uint8_t>(0), pixels);
}

void apply_transform(cmsHTRANSFORM transform, DecodedImage& image) {
    const std::uint32_t band = band_rows(image.width);
    for (std::uint32_t first = 0; first < image.height; first += band) {
        const std::uint32_t rows = std::min(band, image.height - first);
        std::byte* start = image.row<std::byte>(first);
        cmsDoTransform(transform, start, start, image.width * rows);
    }
}

// The picture's description as a profile; null when it gives none Little CMS can use. A float
// picture goes through the profile's pipeline pixel by pixel, so it affords less.
Profile source_profile(cmsContext context, const ColourDescription& colour, PixelLayout layout) {
    const std::uint32_t max_cost =
        sample_type(layout) == SampleType::F32 ? max_float_pixel_cost : max_colour_cost;
    if (!colour.icc.empty()) return open_profile(context, colour.icc, max_cost);
    if (colour.code_points && context != nullptr) return profile_for(context, *colour.code_points);
    return nullptr;
}

bool says_srgb(const ColourDescription& colour) {
    if (colour.empty()) return true;
    if (colour.icc.empty())
        return srgb_primaries(colour.code_points->primaries) &&
               srgb_transfer(colour.code_points->transfer);
    return false;
}

}  // namespace

struct SrgbConversion::Workings {
    explicit Workings(std::size_t allowance) : context(allowance) {}
    // The context first: whatever is made in it goes before it.
    Context context;
    std::unique_ptr<MatrixShaper> shaper;
    OwnedTransform transform;
};

void SrgbConversion::WorkingsDelete::operator()(Workings* workings) const {
    delete workings;
}

std::optional<SrgbConversion> SrgbConversion::for_picture(const ColourDescription& colour,
                                                          PixelLayout layout,
                                                          std::size_t picture_bytes) {
    if (says_srgb(colour)) return std::nullopt;
    std::unique_ptr<Workings, WorkingsDelete> workings(
        new Workings(transform_allowance(picture_bytes)));
    cmsContext context = workings->context.get();
    const Profile source = source_profile(context, colour, layout);
    if (!source) return std::nullopt;
    const bool gray = is_gray(layout);
    if (cmsGetColorSpace(source.get()) != (gray ? cmsSigGrayData : cmsSigRgbData))
        return std::nullopt;
    if (!colour.icc.empty() && describes_srgb(source.get())) return std::nullopt;

    if (!gray && sample_type(layout) == SampleType::U8 && is_matrix_shaper(source.get())) {
        workings->shaper = MatrixShaper::from(source.get());
        if (workings->shaper) return SrgbConversion(std::move(workings));
    }
    const Profile target(gray ? srgb_gray_profile(context).release()
                              : cmsCreate_sRGBProfileTHR(context));
    if (!target) return std::nullopt;
    const cmsUInt32Number format = lcms_format(layout);
    const cmsUInt32Number flags = transform_flags | (has_alpha(layout) ? cmsFLAGS_COPY_ALPHA : 0);
    workings->transform.reset(cmsCreateTransformTHR(context, source.get(), format, target.get(),
                                                    format, INTENT_PERCEPTUAL, flags));
    if (!workings->transform) return std::nullopt;
    return SrgbConversion(std::move(workings));
}

void SrgbConversion::apply(DecodedImage& rows) const {
    if (workings_->shaper)
        apply_matrix_shaper(*workings_->shaper, rows);
    else
        apply_transform(workings_->transform.get(), rows);
}

namespace {

void convert_pixels(const ColourDescription& colour, DecodedImage& image) {
    if (const auto conversion =
            SrgbConversion::for_picture(colour, image.layout, image.pixels.size()))
        conversion->apply(image);
}

}  // namespace

void convert_to_srgb(DecodedImage& image) {
    convert_pixels(image.colour, image);
    image.colour = {};
}

bool is_srgb_profile(std::span<const std::byte> icc) {
    const Context context(min_transform_bytes);
    const Profile profile = open_profile(context.get(), icc);
    return profile && describes_srgb(profile.get());
}

// The transform with the context it lives in, released in that order.
struct CmykToSrgb::Transform {
    Context context{max_transform_bytes};
    OwnedTransform transform;
};

void CmykToSrgb::Release::operator()(Transform* transform) const {
    delete transform;
}

std::optional<CmykToSrgb> CmykToSrgb::from_profile(std::span<const std::byte> icc, bool inverted) {
    auto made = std::make_unique<Transform>();
    {
        const Profile source = open_profile(made->context.get(), icc);
        if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return std::nullopt;
        const Profile target(cmsCreate_sRGBProfileTHR(made->context.get()));
        if (!target) return std::nullopt;
        made->transform.reset(cmsCreateTransformTHR(
            made->context.get(), source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
            target.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, transform_flags));
    }
    if (!made->transform) return std::nullopt;
    return CmykToSrgb(made.release());
}

void CmykToSrgb::convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const {
    constexpr std::size_t most_per_call = std::numeric_limits<cmsUInt32Number>::max();
    while (pixels != 0) {
        const std::size_t count = std::min(pixels, most_per_call);
        cmsDoTransform(transform_->transform.get(), cmyk, rgb, static_cast<cmsUInt32Number>(count));
        cmyk += count * 4;
        rgb += count * 3;
        pixels -= count;
    }
}

}  // namespace vantrell
