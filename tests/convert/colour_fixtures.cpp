/*
 * Makes ICC profiles and reference conversions for colour tests. Ordinary profiles are built
 * through Little CMS and serialised by `save`, which also closes them. Profiles with unusual tags
 * are written byte by byte: the put functions append big-endian fields, tag and element builders
 * return their bodies, and icc_profile puts a header and tag table in front. The reference
 * functions convert pixels with Little CMS directly, giving results to compare with other
 * conversions.
 */
#include "convert/colour_fixtures.hpp"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vantrell::colour_fixtures {

namespace {

constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};

// Takes over the profile: it is closed here whether saving works or not, and callers must not
// touch the handle afterwards. The first call has no buffer and only reports the size; the second
// fills a buffer of that size.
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

// Takes over the curve. One curve serves all three channels, so it is freed once; the profile
// keeps its own copy, which is why freeing it before saving is fine.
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
    // Reached only by a value with no case above. The switch has no default, so a compiler can
    // warn when a layout is added without its format.
    return 0;
}

// Ink with dot gain to light, then light to Lab through sRGB.
cmsInt32Number sample_press(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    // The cargo is the sRGB to Lab transform that cmyk_profile passes in; it has to stay open
    // until the table has been sampled.
    auto* to_lab = static_cast<cmsHTRANSFORM>(cargo);
    double ink[4];
    for (int i = 0; i < 4; ++i) {
        const double nominal = in[i] / 65535.0;
        // The curve keeps 0 and 1 in place and darkens between them: a nominal 0.5 prints as 0.5 *
        // (1.4 - 0.2) = 0.6.
        ink[i] = nominal * (1.4 - 0.4 * nominal);
    }
    // Each ink removes its complement and black dims all three. Black counts only 0.9 in the blue
    // channel, so full black alone gives (0, 0, 0.1) and not a neutral dark.
    const double rgb[3] = {(1 - ink[0]) * (1 - ink[3]), (1 - ink[1]) * (1 - ink[3]),
                           (1 - ink[2]) * (1 - 0.9 * ink[3])};
    cmsCIELab lab{};
    cmsDoTransform(to_lab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A false value would make Little CMS stop sampling the table.
    return TRUE;
}

// Written through resize and copy: GCC 12 takes the growth of an empty vector by push_back for
// a read past its end.
void put_raw(Bytes& out, const void* data, std::size_t size) {
    // The old size is kept as an offset, since resize may move the storage. For the same reason
    // `data` must not point into `out`.
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

void put16(Bytes& out, std::uint32_t value) {
    // ICC numbers are big-endian, so the high byte goes first on any host. Bits above the
    // sixteenth are dropped, which lets put32 pass its lower half.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8 & 0xFF),
                                   static_cast<std::uint8_t>(value & 0xFF)};
    put_raw(out, bytes, 2);
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void put_float(Bytes& out, float value) {
    put32(out, std::bit_cast<std::uint32_t>(value));
}

void put_fixed(Bytes& out, double value) {
    // Fixed point with 16 fraction bits: 0.9642 * 65536 rounds to 63190, or 0xF6D6. Going through
    // a signed integer gives negative values their two's complement form.
    put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536))));
}

void put_text(Bytes& out, const char* text) {
    // Copies exactly four characters and no terminator, so shorter signatures need their padding
    // spaces, as in "RGB ".
    put_raw(out, text, 4);
}

void put_zeros(Bytes& out, std::size_t count) {
    out.resize(out.size() + count);
}

void align(Bytes& out) {
    // The outer remainder keeps an aligned size unchanged: 6 bytes get 2 more, while 8 get (4 - 0)
    // % 4 = 0 and not 4.
    put_zeros(out, (4 - out.size() % 4) % 4);
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A position table of (offset, size) pairs followed by the parts, offsets counted from the
// start of `out`, which already holds everything before the table; with `shared`, every entry
// names the first part, stored once.
void put_positioned(Bytes& out, const std::vector<Bytes>& parts, unsigned count, bool shared) {
    // The first part starts right after the table of 8 bytes per entry. In a curve set 12 bytes
    // come before the table, so with three curves it starts at 12 + 24 = 36. `parts` must hold
    // `count` entries, or one if shared.
    const std::size_t first = out.size() + std::size_t{count} * 8;
    std::size_t at = first;
    for (unsigned i = 0; i < count; ++i) {
        const Bytes& part = parts[shared ? 0 : i];
        put32(out, static_cast<std::uint32_t>(shared ? first : at));
        put32(out, static_cast<std::uint32_t>(part.size()));
        at += part.size();
    }
    // Stored in the order of the offsets above and with no padding, so each part must itself have
    // a length that keeps the next one aligned.
    for (unsigned i = 0; i < (shared ? 1u : count); ++i)
        append(out, parts[i]);
}

}  // namespace

Bytes icc_profile(const std::vector<IccTag>& tags) {
    Bytes header;
    put32(header, 0);  // the size, once known
    put_text(header, "lcms");
    put32(header, 0x04300000);
    put_text(header, "mntr");
    put_text(header, "RGB ");
    put_text(header, "XYZ ");
    put_zeros(header, 12);
    put_text(header, "acsp");
    put_zeros(header, 24);  // platform, flags, maker, model, attributes
    put32(header, 0);       // perceptual
    for (std::uint32_t d50 : {0xF6D6u, 0x10000u, 0xD32Du})  // as libpng insists on it
        put32(header, d50);
    // 80 bytes are written by now; the rest of the fixed 128-byte header is zero. The tag offsets
    // below count on this length.
    put_zeros(header, 128 - header.size());

    Bytes table;
    put32(table, static_cast<std::uint32_t>(tags.size()));
    Bytes data;
    // Offsets count from the start of the profile: 128 for the header, 4 for the tag count and 12
    // per table entry. Two tags put the data at 156. The sum is a multiple of 4, so aligning
    // within `data` aligns within the file.
    const std::size_t first = header.size() + 4 + tags.size() * 12;
    for (const IccTag& tag : tags) {
        // Padding goes in before a tag and not after it, so the table records each tag's true size
        // and the last one ends the profile unpadded.
        align(data);
        put_text(table, tag.signature);
        put32(table, static_cast<std::uint32_t>(first + data.size()));
        put32(table, static_cast<std::uint32_t>(tag.data.size()));
        append(data, tag.data);
    }
    Bytes profile = header;
    append(profile, table);
    append(profile, data);
    const auto size = static_cast<std::uint32_t>(profile.size());
    // The total is known only now, so it replaces the zero in the first four bytes, high byte
    // first.
    for (int i = 0; i < 4; ++i)
        profile[static_cast<std::size_t>(i)] = static_cast<std::byte>(size >> (24 - 8 * i) & 0xFF);
    return profile;
}

Bytes white_point_tag() {
    Bytes tag;
    put_text(tag, "XYZ ");
    put_zeros(tag, 4);
    put_fixed(tag, 0.9642);
    put_fixed(tag, 1.0);
    put_fixed(tag, 0.8249);
    return tag;
}

// All segments hold the same formula, so the curve is x^gamma however many there are, and only the
// structure grows. With n segments there are n - 1 inner breaks: four give 0.25, 0.5 and 0.75.
Bytes segmented_curve(unsigned segments, float gamma) {
    Bytes curve;
    put_text(curve, "curf");
    put_zeros(curve, 4);
    put16(curve, segments);
    put_zeros(curve, 2);
    for (unsigned i = 1; i < segments; ++i)
        put_float(curve, static_cast<float>(i) / static_cast<float>(segments));
    for (unsigned i = 0; i < segments; ++i) {
        put_text(curve, "parf");
        put_zeros(curve, 4);
        put16(curve, 0);  // y = (a x + b)^gamma + c
        put_zeros(curve, 2);
        for (float parameter : {gamma, 1.0f, 0.0f, 0.0f})
            put_float(curve, parameter);
    }
    return curve;
}

// The element is fixed at three inputs and three outputs, so `curves` needs three entries, or just
// one when shared.
Bytes curve_set(const std::vector<Bytes>& curves, bool shared) {
    Bytes element;
    put_text(element, "cvst");
    put_zeros(element, 4);
    put16(element, 3);
    put16(element, 3);
    put_positioned(element, curves, 3, shared);
    return element;
}

Bytes matrix_element(const std::array<float, 9>& matrix) {
    Bytes element;
    put_text(element, "matf");
    put_zeros(element, 4);
    put16(element, 3);
    put16(element, 3);
    for (float term : matrix)
        put_float(element, term);
    // The format wants an offset per output after the matrix terms; zeros leave the result to the
    // matrix alone.
    for (int i = 0; i < 3; ++i)
        put_float(element, 0.0f);
    return element;
}

Bytes table_element(unsigned inputs, unsigned outputs) {
    Bytes element;
    put_text(element, "clut");
    put_zeros(element, 4);
    put16(element, inputs);
    put16(element, outputs);
    std::uint8_t grid[16] = {};
    // Two grid points per input; the unused places among the 16 stay zero but are still written.
    // `inputs` must not exceed 16, the size of the array.
    std::fill_n(grid, inputs, std::uint8_t{2});
    put_raw(element, grid, 16);
    // Two points per input make 2^inputs nodes of `outputs` floats each: 3 in and 3 out need 8 * 3
    // * 4 = 96 bytes. All are zero, so the table maps any colour to 0.
    put_zeros(element, (std::size_t{1} << inputs) * outputs * 4);
    return element;
}

// `count` is written as given and also sets how many entries are placed. With `shared`, a long
// pipeline costs only 8 bytes per further element, since the first element is stored once for all.
Bytes float_pipeline(const std::vector<Bytes>& elements, unsigned count, bool shared) {
    Bytes tag;
    put_text(tag, "mpet");
    put_zeros(tag, 4);
    put16(tag, 3);
    put16(tag, 3);
    put32(tag, count);
    put_positioned(tag, elements, count, shared);
    return tag;
}

Bytes lut16_tag(unsigned inputs, unsigned outputs, unsigned points, bool with_table) {
    Bytes tag;
    put_text(tag, "mft2");
    put_zeros(tag, 4);
    // Each count has one byte in the tag, so values above 255 would be cut: 256 points would be
    // written as 0.
    const std::uint8_t sizes[4] = {static_cast<std::uint8_t>(inputs),
                                   static_cast<std::uint8_t>(outputs),
                                   static_cast<std::uint8_t>(points), 0};
    put_raw(tag, sizes, 4);
    // Terms 0, 4 and 8 are the diagonal, giving an identity matrix.
    for (int i = 0; i < 9; ++i)
        put_fixed(tag, i % 4 == 0 ? 1.0 : 0.0);
    put16(tag, 2);  // entries of each input curve
    put16(tag, 2);  // and of each output curve
    // Two entries, 0 and 0xFFFF, make a straight line, so input passes through unchanged.
    for (unsigned c = 0; c < inputs; ++c) {
        put16(tag, 0);
        put16(tag, 0xFFFF);
    }
    // Without the table the tag ends after the input curves, although its fields still announce
    // the table and the output curves.
    if (!with_table) return tag;
    // The table has points^inputs nodes of `outputs` values: 3 inputs, 3 outputs and 2 points make
    // 24 entries, 48 bytes.
    std::size_t entries = outputs;
    for (unsigned i = 0; i < inputs; ++i)
        entries *= points;
    put_zeros(tag, entries * 2);
    for (unsigned c = 0; c < outputs; ++c) {
        put16(tag, 0);
        put16(tag, 0xFFFF);
    }
    return tag;
}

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

// A gamma of exactly 0 selects the sRGB curve; other values build a pure power curve. The curve is
// freed here, as the profile has its own copy.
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
    // The transform keeps what it needs from both profiles, so they can be closed before it is
    // used.
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    // The table between identity curves, the shape an AToB tag takes.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine points on each of four inks make 9^4 = 6561 nodes. The table starts without values; the
    // sampler on the next line computes each node through sample_press.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, sample_press, to_lab, 0);
    // Passing no curves gives identity stages. The pipeline owns the stages inserted into it, so
    // freeing the pipeline frees them too and `table` needs no call of its own.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Writing the tag stored a copy, so the pipeline can go before the profile is saved.
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(to_lab);
    return save(profile);
}

// Copies pixels and the colour description; other members stay as make_image sets them. Equal size
// and layout make the two buffers the same length.
DecodedImage copy_of(const DecodedImage& image) {
    DecodedImage copy = *make_image(image.width, image.height, image.layout);
    std::memcpy(copy.pixels.data(), image.pixels.data(), image.pixels.size());
    copy.colour = image.colour;
    return copy;
}

DecodedImage reference_to_srgb(const DecodedImage& image, std::span<const std::byte> icc) {
    DecodedImage result = copy_of(image);
    // The copied description belongs to the source pixels; the result is in sRGB, so it goes back
    // to the default.
    result.colour = {};
    cmsHPROFILE source =
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE target = nullptr;
    // The target must have as many channels as the layout, so gray goes to a gray profile with the
    // sRGB curve. The source profile has to match the layout in the same way.
    if (is_gray(image.layout)) {
        cmsToneCurve* curve = srgb_curve();
        target = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    } else {
        target = cmsCreate_sRGBProfile();
    }
    const cmsUInt32Number format = format_of(image.layout);
    // Both sides use one format, so the depth never changes. Colour transforms skip extra channels
    // by default; the copy flag makes Little CMS carry alpha over.
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, format, target, format, INTENT_PERCEPTUAL,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    // Checked after both profiles are closed, so a refusal leaves no handle open.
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
    // Four ink bytes become three colour bytes, so 8 bytes give 6. Bytes beyond the last whole
    // pixel are ignored by both divisions.
    std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
    cmsDoTransform(transform, cmyk.data(), rgb.data(),
                   static_cast<cmsUInt32Number>(cmyk.size() / 4));
    cmsDeleteTransform(transform);
    return rgb;
}

// Compares each float, alpha included, by position. Both images must have a float layout, and `b`
// at least as many values as `a`, whose size sets the count.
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
