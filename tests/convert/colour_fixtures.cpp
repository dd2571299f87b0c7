#include "convert/colour_fixtures.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vantrell::colour_fixtures {

namespace {

constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};

Bytes save(cmsHPROFILE profile) {
    if (profile == nullptr) throw std::runtime_error("Little CMS made no profile");
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    const bool saved = cmsSaveProfileToMem(profile, bytes.data(), &size) != 0;
    cmsCloseProfile(profile);
    if (!saved) throw std::runtime_error("Little CMS could not save a profile");
    return bytes;
}

cmsToneCurve* srgb_curve() {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

Bytes rgb_profile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return save(profile);
}

cmsUInt32Number format_of(PixelLayout layout) {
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
    return 0;
}

// Ink with dot gain to light, then light to Lab through sRGB.
cmsInt32Number sample_press(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    auto* to_lab = static_cast<cmsHTRANSFORM>(cargo);
    double ink[4];
    for (int i = 0; i < 4; ++i) {
        const double nominal = in[i] / 65535.0;
        ink[i] = nominal * (1.4 - 0.4 * nominal);
    }
    const double rgb[3] = {(1 - ink[0]) * (1 - ink[3]), (1 - ink[1]) * (1 - ink[3]),
                           (1 - ink[2]) * (1 - 0.9 * ink[3])};
    cmsCIELab lab{};
    cmsDoTransform(to_lab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

}  // namespace

Bytes display_p3_profile() {
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    return rgb_profile(p3, srgb_curve());
}

Bytes adobe_rgb_profile() {
    const cmsCIExyYTRIPLE adobe{{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}};
    return rgb_profile(adobe, cmsBuildGamma(nullptr, 563.0 / 256));
}

Bytes srgb_profile(double version) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    return save(profile);
}

Bytes srgb_primaries_gamma_22_profile() {
    const cmsCIExyYTRIPLE bt709{{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}};
    return rgb_profile(bt709, cmsBuildGamma(nullptr, 2.2));
}

Bytes gray_profile(double gamma) {
    cmsToneCurve* curve = gamma == 0 ? srgb_curve() : cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return save(profile);
}

Bytes cmyk_profile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    // The table between identity curves, the shape an AToB tag takes.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, sample_press, to_lab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(to_lab);
    return save(profile);
}

DecodedImage copy_of(const DecodedImage& image) {
    DecodedImage copy = *make_image(image.width, image.height, image.layout);
    std::memcpy(copy.pixels.data(), image.pixels.data(), image.pixels.size());
    copy.colour = image.colour;
    return copy;
}

DecodedImage reference_to_srgb(const DecodedImage& image, std::span<const std::byte> icc) {
    DecodedImage result = copy_of(image);
    result.colour = {};
    cmsHPROFILE source =
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE target = nullptr;
    if (is_gray(image.layout)) {
        cmsToneCurve* curve = srgb_curve();
        target = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    } else {
        target = cmsCreate_sRGBProfile();
    }
    const cmsUInt32Number format = format_of(image.layout);
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, format, target, format, INTENT_PERCEPTUAL,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    if (transform == nullptr) throw std::runtime_error("Little CMS refused the reference");
    cmsDoTransform(transform, image.pixels.data(), result.pixels.data(),
                   image.width * image.height);
    cmsDeleteTransform(transform);
    return result;
}

std::vector<std::uint8_t> reference_cmyk_to_srgb(std::span<const std::uint8_t> cmyk,
                                                 std::span<const std::byte> icc, bool inverted) {
    cmsHPROFILE source =
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, target, TYPE_RGB_8,
                           INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    if (transform == nullptr) throw std::runtime_error("Little CMS refused the reference");
    std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
    cmsDoTransform(transform, cmyk.data(), rgb.data(),
                   static_cast<cmsUInt32Number>(cmyk.size() / 4));
    cmsDeleteTransform(transform);
    return rgb;
}

float max_float_difference(const DecodedImage& a, const DecodedImage& b) {
    const std::size_t count = a.pixels.size() / sizeof(float);
    const auto* x = reinterpret_cast<const float*>(a.pixels.data());
    const auto* y = reinterpret_cast<const float*>(b.pixels.data());
    float most = 0;
    for (std::size_t i = 0; i < count; ++i)
        most = std::max(most, std::abs(x[i] - y[i]));
    return most;
}

}  // namespace vantrell::colour_fixtures
