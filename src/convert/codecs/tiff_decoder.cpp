// TIFF through libtiff: the first page, read over the ByteSource. Error and warning handlers
// belong to the handle (TIFFOpenOptions), so decodes on other threads never mix messages.
// 8-bit, 16-bit and 32-bit float samples keep their depth; other depths and signed or other
// float samples are unpacked to the nearest of those (1-7 bits to 8, 9-15 and 32 to 16, half
// and double to float; signed values move up by half their range). Gray stays gray except
// float gray, which has no float gray layout and is replicated to RGB; palettes become RGB.
// CMYK, CIE L*a*b* (all three encodings), LogLuv/LogL and 8-bit YCbCr whole or subsampled
// (JPEG's is the codec's business) become RGB (or gray) here. What is left, such as YCbCr in
// separate planes, goes through libtiff's RGBA interface into RGBA 8-bit, which names what it
// cannot render.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/colour.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

struct TiffClient {
    ByteSource* source = nullptr;
    std::uint64_t size = 0;
    // Kept by the callbacks, which neither allocate nor throw.
    CallbackText io_error;
    CallbackText error;

    // The most telling text for a failure: the file system's, else libtiff's first complaint.
    DecodeFailure failure(DecodeFailureKind kind, std::string_view fallback) const {
        if (!io_error.empty()) return io_error.failure();
        if (!error.empty()) return error.failure();
        return {kind, std::string(fallback)};
    }
};

TiffClient& client_of(thandle_t handle) {
    return *static_cast<TiffClient*>(handle);
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
    if (size <= 0) return 0;
    TiffClient& client = client_of(handle);
    const auto got = read_in_callback(
        *client.source, std::span(static_cast<std::byte*>(data), static_cast<std::size_t>(size)),
        client.io_error);
    return got ? static_cast<tmsize_t>(*got) : -1;
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    TiffClient& client = client_of(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = client.source->tell();
    if (whence == SEEK_END) base = client.size;
    const toff_t target = base + offset;
    if (!seek_in_callback(*client.source, target, client.io_error)) return static_cast<toff_t>(-1);
    return target;
}

int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t handle) {
    return client_of(handle).size;
}
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& client = *static_cast<TiffClient*>(user);
    if (!client.error.empty()) return 1;
    char message[400] = {};
    std::vsnprintf(message, sizeof message, format, args);
    char text[512] = {};
    if (module != nullptr && *module != '\0')
        std::snprintf(text, sizeof text, "%s: %s", module, message);
    else
        std::snprintf(text, sizeof text, "%s", message);
    client.error.set(DecodeFailureKind::Corrupt, text);
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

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

// How the file's samples map onto the output layout.
struct Plan {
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
};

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

// YCbCr to RGB as TIFF defines it (luma coefficients, reference black and white), by table.
struct YcbcrDecode {
    std::array<std::uint16_t, 2> block{1, 1};  // pixels across and down sharing one Cb, Cr
    std::array<float, 256> luma{};
    std::array<float, 256> cr_red{};
    std::array<float, 256> cb_green{};
    std::array<float, 256> cr_green{};
    std::array<float, 256> cb_blue{};
};

// Palette as 8-bit RGB. Old writers store 8-bit values in the 16-bit fields; libtiff's own
// reader makes the same guess.
std::vector<std::array<std::uint8_t, 3>> read_palette(TIFF* tiff, std::uint16_t bits) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) return {};
    const std::size_t count = std::size_t{1} << bits;
    bool eight_bit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eight_bit = false;
    const int shift = eight_bit ? 0 : 8;
    std::vector<std::array<std::uint8_t, 3>> palette(count);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {static_cast<std::uint8_t>(red[i] >> shift),
                      static_cast<std::uint8_t>(green[i] >> shift),
                      static_cast<std::uint8_t>(blue[i] >> shift)};
    return palette;
}

using Matrix = std::array<double, 9>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return out;
}

std::array<double, 3> apply(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// XYZ relative to `white` to linear sRGB: Bradford adaptation to D65, then sRGB's primaries.
std::array<float, 9> xyz_to_srgb(const std::array<double, 3>& white) {
    constexpr Matrix bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                              0.0367, 0.0389, -0.0685, 1.0296};
    constexpr Matrix bradford_inverse{0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                      0.0492912, -0.0085287, 0.0400428, 0.9684867};
    constexpr Matrix srgb{3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                          0.0415560, 0.0556434,  -0.2040259, 1.0572252};
    const auto from = apply(bradford, white);
    const auto to = apply(bradford, {0.95047, 1.0, 1.08883});
    const Matrix scale{to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
    const Matrix m = multiply(srgb, multiply(bradford_inverse, multiply(scale, bradford)));
    std::array<float, 9> out{};
    std::transform(m.begin(), m.end(), out.begin(), [](double v) { return static_cast<float>(v); });
    return out;
}

// Linear light at 16-bit steps to sRGB-encoded 16-bit samples: the curve's pow once per level
// rather than per sample.
const std::vector<std::uint16_t>& srgb_levels() {
    static const std::vector<std::uint16_t> levels = [] {
        std::vector<std::uint16_t> table(65536);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double linear = static_cast<double>(i) / 65535.0;
            const double encoded =
                linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            table[i] = static_cast<std::uint16_t>(std::lround(encoded * 65535.0));
        }
        return table;
    }();
    return levels;
}

std::uint16_t encode_srgb(const std::uint16_t* levels, float linear) {
    const float clamped = linear > 0.0f ? (linear < 1.0f ? linear : 1.0f) : 0.0f;
    return levels[static_cast<std::uint32_t>(clamped * 65535.0f + 0.5f)];
}

template <typename Sample>
Sample from_16bit(std::uint16_t value) {
    if constexpr (sizeof(Sample) == 1)
        return static_cast<Sample>((std::uint32_t{value} * 255 + 32767) / 65535);
    else
        return value;
}

float lab_inverse(float t) {
    constexpr float delta = 6.0f / 29.0f;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0f / 29.0f);
}

// Every colour step reads a whole pixel before writing its output, which is never larger: the
// same buffer may be both sides.
template <typename Sample>
void lab_to_rgb(const std::byte* in, std::byte* out, std::size_t count, unsigned stride, int alpha,
                const LabDecode& lab) {
    using Signed = std::make_signed_t<Sample>;
    const std::uint16_t* levels = srgb_levels().data();
    const unsigned channels = alpha >= 0 ? 4 : 3;
    const auto& m = lab.to_rgb;
    for (std::size_t x = 0; x < count; ++x) {
        const auto* p = reinterpret_cast<const Sample*>(in) + x * stride;
        const float raw_a = lab.signed_ab ? static_cast<Signed>(p[1]) : p[1];
        const float raw_b = lab.signed_ab ? static_cast<Signed>(p[2]) : p[2];
        const float fy = (p[0] * lab.l_scale + 16.0f) / 116.0f;
        const float fx = fy + (raw_a * lab.scale[0] + lab.offset[0]) / 500.0f;
        const float fz = fy - (raw_b * lab.scale[1] + lab.offset[1]) / 200.0f;
        const Sample a = alpha >= 0 ? p[alpha] : Sample{0};
        const float xyz[3] = {lab.white[0] * lab_inverse(fx), lab_inverse(fy),
                              lab.white[2] * lab_inverse(fz)};
        auto* o = reinterpret_cast<Sample*>(out) + x * channels;
        for (unsigned c = 0; c < 3; ++c)
            o[c] = from_16bit<Sample>(encode_srgb(
                levels, m[3 * c] * xyz[0] + m[3 * c + 1] * xyz[1] + m[3 * c + 2] * xyz[2]));
        if (alpha >= 0) o[3] = a;
    }
}

template <typename Sample>
void cmyk_to_rgb(const std::byte* in, std::byte* out, std::size_t count, unsigned stride,
                 int alpha) {
    const unsigned channels = alpha >= 0 ? 4 : 3;
    for (std::size_t x = 0; x < count; ++x) {
        const auto* p = reinterpret_cast<const Sample*>(in) + x * stride;
        const Sample c = p[0], m = p[1], y = p[2], k = p[3];
        const Sample a = alpha >= 0 ? p[alpha] : Sample{0};
        auto* o = reinterpret_cast<Sample*>(out) + x * channels;
        if constexpr (std::is_floating_point_v<Sample>) {
            o[0] = (1.0f - c) * (1.0f - k);
            o[1] = (1.0f - m) * (1.0f - k);
            o[2] = (1.0f - y) * (1.0f - k);
        } else {
            constexpr std::uint32_t top = std::numeric_limits<Sample>::max();
            const std::uint32_t white = top - k;
            o[0] = static_cast<Sample>(((top - c) * white + top / 2) / top);
            o[1] = static_cast<Sample>(((top - m) * white + top / 2) / top);
            o[2] = static_cast<Sample>(((top - y) * white + top / 2) / top);
        }
        if (alpha >= 0) o[3] = a;
    }
}

// LogLuv through libtiff's own XYZ to RGB (its primaries, equal-energy white), then sRGB's curve.
void xyz_to_rgb(const std::byte* in, std::byte* out, std::size_t count) {
    constexpr float m[9] = {2.690f, -1.276f, -0.414f, -1.022f, 1.978f,
                            0.044f, 0.061f,  -0.224f, 1.163f};
    const std::uint16_t* levels = srgb_levels().data();
    for (std::size_t x = 0; x < count; ++x) {
        float xyz[3];
        std::memcpy(xyz, in + x * sizeof xyz, sizeof xyz);
        auto* o = reinterpret_cast<std::uint16_t*>(out) + x * 3;
        for (unsigned c = 0; c < 3; ++c)
            o[c] = encode_srgb(levels,
                               m[3 * c] * xyz[0] + m[3 * c + 1] * xyz[1] + m[3 * c + 2] * xyz[2]);
    }
}

void luminance_to_gray(const std::byte* in, std::byte* out, std::size_t count) {
    const std::uint16_t* levels = srgb_levels().data();
    for (std::size_t x = 0; x < count; ++x) {
        float y;
        std::memcpy(&y, in + x * sizeof y, sizeof y);
        reinterpret_cast<std::uint16_t*>(out)[x] = encode_srgb(levels, y);
    }
}

float half_to_float(std::uint16_t half) {
    const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) return sign * static_cast<float>(mantissa) * 0x1p-24f;
    const std::uint32_t bits =
        exponent == 31 ? 0x7F800000u | mantissa << 13 : (exponent + 112) << 23 | mantissa << 13;
    return sign * std::bit_cast<float>(bits);
}

// The sample at `index` of a row: native order at 8 and 16 bits (libtiff swaps those), else
// packed big-end first.
unsigned raw_sample(const std::byte* row, std::size_t index, unsigned bits) {
    if (bits == 8) return std::to_integer<unsigned>(row[index]);
    if (bits == 16) {
        std::uint16_t value;
        std::memcpy(&value, row + 2 * index, sizeof value);
        return value;
    }
    const std::size_t bit = index * bits;
    const std::byte* at = row + bit / 8;
    const unsigned skip = bit % 8;
    const unsigned span = (skip + bits + 7) / 8;  // bytes touched, at most three
    std::uint32_t window = 0;
    for (unsigned i = 0; i < span; ++i)
        window = window << 8 | std::to_integer<std::uint32_t>(at[i]);
    return (window >> (span * 8 - skip - bits)) & ((1u << bits) - 1);
}

template <typename Out>
void unpack_levels(const std::byte* from, Out* out, std::size_t count, unsigned bits,
                   const std::uint16_t* levels) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<Out>(levels[raw_sample(from, i, bits)]);
}

class TiffReader {
  public:
    TiffReader(TIFF* tiff, TiffClient& client, std::size_t memory_budget)
        : tiff_(tiff), client_(client), budget_(memory_budget) {}

    LibraryDecodeResult decode();

  private:
    std::expected<void, DecodeFailure> read_direct(DecodedImage& image);
    std::expected<void, DecodeFailure> read_scanlines(DecodedImage& image);
    std::expected<void, DecodeFailure> read_tiles(DecodedImage& image);
    std::expected<void, DecodeFailure> read_ycbcr(DecodedImage& image);
    bool uses_plane(int plane) const;
    std::byte* at(DecodedImage& image, std::uint32_t y, std::uint32_t x) const;
    const std::byte* unpack(const std::byte* from, std::size_t count);
    void convert(const std::byte* from, std::byte* to, std::uint32_t count, int plane);
    void colourise(const std::byte* from, std::byte* to, std::size_t count) const;
    LibraryDecodeResult decode_rgba(std::uint8_t orientation);
    std::uint64_t stored_unit_bytes() const;
    std::uint64_t decoded_unit_bytes() const;
    std::uint64_t codec_unit_bytes() const;
    DecodeFailure failure(DecodeFailureKind kind, std::string_view fallback) const {
        return client_.failure(kind, fallback);
    }

    TIFF* tiff_;
    TiffClient& client_;
    std::size_t budget_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint16_t compression_ = COMPRESSION_NONE;
    Plan plan_;
    LabDecode lab_;
    YcbcrDecode ycbcr_;
    std::vector<std::array<std::uint8_t, 3>> palette_;
    std::vector<std::uint16_t> levels_;  // unpacked value of each stored value
    std::vector<std::byte> scratch_;
    std::vector<std::byte> unpacked_;
    ColourDescription colour_;  // the profile, when the samples reach the picture as stored
    std::optional<CmykToSrgb> cmyk_profile_;  // 8-bit CMYK goes through it when there is one
    bool unpacks_ = false;
    // Separate planes of a colour that needs all of a pixel's samples at once: each plane goes
    // into the picture first, pixel by pixel at the unpacked depth, and the colour is worked
    // out in place once they are all there.
    bool gathers_ = false;
    std::size_t pixel_bytes_ = 0;  // as the picture's buffer holds pixels while reading
};

// The largest strip or tile as stored, which libtiff reads into a copy of its own before it
// decodes a compressed one; never more than the file holds.
std::uint64_t TiffReader::stored_unit_bytes() const {
    if (compression_ == COMPRESSION_NONE) return 0;
    const std::uint32_t units =
        TIFFIsTiled(tiff_) != 0 ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < units && largest < client_.size; ++i)
        largest = std::max<std::uint64_t>(largest, TIFFGetStrileByteCount(tiff_, i));
    return std::min(largest, client_.size);
}

// One strip or tile decoded, as libtiff's RGBA interface holds it beside the picture: for
// separate planes, one of each plane.
std::uint64_t TiffReader::decoded_unit_bytes() const {
    const std::uint64_t unit = static_cast<std::uint64_t>(
        TIFFIsTiled(tiff_) != 0 ? TIFFTileSize64(tiff_) : TIFFStripSize64(tiff_));
    return plan_.separate_planes ? unit * plan_.samples : unit;
}

// What a codec keeps for a whole strip (or tile) of its own: SGILOG 4 bytes a pixel at most,
// PixarLog 2 bytes a sample of a strip as tall as the rows per strip, even in tiled files.
std::uint64_t TiffReader::codec_unit_bytes() const {
    std::uint32_t rows_per_strip = height_;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    const std::uint64_t strip_pixels =
        std::uint64_t{width_} * std::clamp<std::uint32_t>(rows_per_strip, 1, height_);
    switch (compression_) {
        case COMPRESSION_SGILOG:
        case COMPRESSION_SGILOG24: {
            std::uint32_t tile_width = 0, tile_height = 0;
            if (TIFFIsTiled(tiff_) == 0) return strip_pixels * 4;
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
            return std::uint64_t{tile_width} * tile_height * 4;
        }
        case COMPRESSION_PIXARLOG:
            return strip_pixels * (plan_.separate_planes ? 1 : plan_.samples) * 2;
        default:
            return 0;
    }
}

bool TiffReader::uses_plane(int plane) const {
    if (plan_.colour == Colour::Direct)
        return std::find(plan_.source.begin(), plan_.source.end(), plane) != plan_.source.end();
    return plane < plan_.colour_samples || plane == plan_.alpha;
}

std::byte* TiffReader::at(DecodedImage& image, std::uint32_t y, std::uint32_t x) const {
    return image.pixels.data() + (std::size_t{y} * width_ + x) * pixel_bytes_;
}

template <typename Sample>
void copy_samples(const std::byte* from, std::byte* to, std::uint32_t count, unsigned in_stride,
                  unsigned out_channels, const std::array<int, 4>& source) {
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::byte* in = from + std::size_t{x} * in_stride * sizeof(Sample);
        std::byte* out = to + std::size_t{x} * out_channels * sizeof(Sample);
        for (unsigned c = 0; c < out_channels; ++c)
            if (source[c] >= 0)
                std::memcpy(out + c * sizeof(Sample),
                            in + static_cast<std::size_t>(source[c]) * sizeof(Sample),
                            sizeof(Sample));
    }
}

template <typename Sample>
void store_plane(const std::byte* from, std::byte* to, std::uint32_t count, unsigned stride,
                 int plane) {
    const auto* in = reinterpret_cast<const Sample*>(from);
    auto* out = reinterpret_cast<Sample*>(to) + plane;
    for (std::uint32_t x = 0; x < count; ++x)
        out[std::size_t{x} * stride] = in[x];
}

constexpr unsigned sample_bytes(SampleType type) {
    return type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4;
}

// `count` file samples as working samples: the row itself when it holds them already.
const std::byte* TiffReader::unpack(const std::byte* from, std::size_t count) {
    if (!unpacks_) return from;
    const Plan& plan = plan_;
    std::byte* to = unpacked_.data();
    if (plan.kind == SampleKind::Float) {
        auto* out = reinterpret_cast<float*>(to);
        for (std::size_t i = 0; i < count; ++i) {
            if (plan.bits == 16) {
                std::uint16_t half;
                std::memcpy(&half, from + 2 * i, sizeof half);
                out[i] = half_to_float(half);
            } else {
                double value;
                std::memcpy(&value, from + 8 * i, sizeof value);
                out[i] = static_cast<float>(value);
            }
        }
    } else if (plan.bits == 32) {
        // Only the top 16 bits survive; signed values move up by half the range.
        const std::uint32_t flip = plan.kind == SampleKind::Signed ? 0x80000000u : 0;
        auto* out = reinterpret_cast<std::uint16_t*>(to);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value;
            std::memcpy(&value, from + 4 * i, sizeof value);
            out[i] = static_cast<std::uint16_t>((value ^ flip) >> 16);
        }
    } else if (plan.working == SampleType::U8) {
        unpack_levels(from, reinterpret_cast<std::uint8_t*>(to), count, plan.bits, levels_.data());
    } else {
        unpack_levels(from, reinterpret_cast<std::uint16_t*>(to), count, plan.bits, levels_.data());
    }
    return to;
}

// Working samples of whole pixels to the output layout, for the colours that are not copies.
void TiffReader::colourise(const std::byte* from, std::byte* to, std::size_t count) const {
    const Plan& plan = plan_;
    switch (plan.colour) {
        case Colour::Cmyk:
            // Four samples and no alpha: the transform may write each pixel over the one it
            // read, as the plain conversion does.
            if (cmyk_profile_ && plan.working == SampleType::U8 && plan.samples == 4)
                cmyk_profile_->convert(reinterpret_cast<const std::uint8_t*>(from),
                                       reinterpret_cast<std::uint8_t*>(to), count);
            else if (plan.working == SampleType::U8)
                cmyk_to_rgb<std::uint8_t>(from, to, count, plan.samples, plan.alpha);
            else if (plan.working == SampleType::U16)
                cmyk_to_rgb<std::uint16_t>(from, to, count, plan.samples, plan.alpha);
            else
                cmyk_to_rgb<float>(from, to, count, plan.samples, plan.alpha);
            break;
        case Colour::Lab:
            if (plan.working == SampleType::U8)
                lab_to_rgb<std::uint8_t>(from, to, count, plan.samples, plan.alpha, lab_);
            else
                lab_to_rgb<std::uint16_t>(from, to, count, plan.samples, plan.alpha, lab_);
            break;
        case Colour::Xyz:
            xyz_to_rgb(from, to, count);
            break;
        case Colour::Luminance:
            luminance_to_gray(from, to, count);
            break;
        case Colour::Direct:
        case Colour::Palette:
        case Colour::Ycbcr:
            break;
    }
}

// `plane` is the sample plane `from` holds, or -1 when samples are interleaved.
void TiffReader::convert(const std::byte* from, std::byte* to, std::uint32_t count, int plane) {
    const Plan& plan = plan_;
    if (plan.colour == Colour::Palette) {
        auto* out = reinterpret_cast<std::uint8_t*>(to);
        for (std::uint32_t x = 0; x < count; ++x) {
            const auto& rgb = palette_[raw_sample(from, x, plan.bits)];
            std::copy_n(rgb.data(), 3, out + 3 * std::size_t{x});
        }
        return;
    }
    const unsigned in_stride = plane >= 0 ? 1 : plan.samples;
    const std::byte* samples = unpack(from, std::size_t{count} * in_stride);
    if (gathers_) {
        switch (plan.working) {
            case SampleType::U8:
                store_plane<std::uint8_t>(samples, to, count, plan.samples, plane);
                break;
            case SampleType::U16:
                store_plane<std::uint16_t>(samples, to, count, plan.samples, plane);
                break;
            case SampleType::F32:
                store_plane<float>(samples, to, count, plan.samples, plane);
                break;
        }
        return;
    }
    if (plan.colour != Colour::Direct) {
        colourise(samples, to, count);
        return;
    }
    const unsigned out_channels = channel_count(plan.layout);
    std::array<int, 4> source = plan.source;
    if (plane >= 0)
        for (int& s : source)
            s = s == plane ? 0 : -1;
    switch (plan.working) {
        case SampleType::U8:
            copy_samples<std::uint8_t>(samples, to, count, in_stride, out_channels, source);
            break;
        case SampleType::U16:
            copy_samples<std::uint16_t>(samples, to, count, in_stride, out_channels, source);
            break;
        case SampleType::F32:
            copy_samples<float>(samples, to, count, in_stride, out_channels, source);
            break;
    }
}

// Interleaved strips whose samples are exactly the output's decode straight into the rows.
std::expected<void, DecodeFailure> TiffReader::read_direct(DecodedImage& image) {
    std::uint32_t rows_per_strip = height_;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, height_);
    const std::size_t row_bytes = image.row_bytes();
    for (std::uint32_t y = 0, strip = 0; y < height_; y += rows_per_strip, ++strip) {
        const std::uint32_t rows = std::min(rows_per_strip, height_ - y);
        const auto wanted = static_cast<tmsize_t>(row_bytes * rows);
        if (TIFFReadEncodedStrip(tiff_, strip, image.row<std::byte>(y), wanted) != wanted)
            return std::unexpected(
                failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
    }
    return {};
}

std::expected<void, DecodeFailure> TiffReader::read_scanlines(DecodedImage& image) {
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes && !uses_plane(plane))
            continue;  // a plane no output channel uses is never decoded
        for (std::uint32_t y = 0; y < height_; ++y) {
            if (TIFFReadScanline(tiff_, scratch_.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                return std::unexpected(
                    failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
            convert(scratch_.data(), at(image, y, 0), width_, plan_.separate_planes ? plane : -1);
        }
    }
    return {};
}

std::expected<void, DecodeFailure> TiffReader::read_tiles(DecodedImage& image) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    const auto row_stride = static_cast<std::size_t>(TIFFTileRowSize64(tiff_));
    if (tile_width == 0 || tile_height == 0 || row_stride == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF tile size"));
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes && !uses_plane(plane)) continue;
        for (std::uint32_t y0 = 0; y0 < height_; y0 += tile_height) {
            for (std::uint32_t x0 = 0; x0 < width_; x0 += tile_width) {
                const std::uint32_t tile =
                    TIFFComputeTile(tiff_, x0, y0, 0, static_cast<std::uint16_t>(plane));
                if (TIFFReadEncodedTile(tiff_, tile, scratch_.data(),
                                        static_cast<tmsize_t>(scratch_.size())) < 0)
                    return std::unexpected(
                        failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
                const std::uint32_t rows = std::min(tile_height, height_ - y0);
                const std::uint32_t columns = std::min(tile_width, width_ - x0);
                for (std::uint32_t r = 0; r < rows; ++r)
                    convert(scratch_.data() + r * row_stride, at(image, y0 + r, x0), columns,
                            plan_.separate_planes ? plane : -1);
            }
        }
    }
    return {};
}

std::uint8_t to_8bit(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Whole strips or tiles, block by block: libtiff hands subsampled YCbCr over only as stored.
std::expected<void, DecodeFailure> TiffReader::read_ycbcr(DecodedImage& image) {
    const bool tiled = TIFFIsTiled(tiff_) != 0;
    std::uint32_t unit_width = width_;
    std::uint32_t unit_height = height_;
    if (tiled) {
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &unit_width);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unit_height);
    } else {
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unit_height);
        unit_height = std::clamp<std::uint32_t>(unit_height, 1, height_);
    }
    const auto [across, down] = ycbcr_.block;
    // Strips end in part blocks; tiles hold whole ones.
    if (unit_width == 0 || unit_height == 0 ||
        (tiled && (unit_width % across != 0 || unit_height % down != 0)))
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF tile size"));
    const std::size_t block_bytes = std::size_t{across} * down + 2;
    const std::size_t blocks_across = (std::size_t{unit_width} + across - 1) / across;
    for (std::uint32_t y0 = 0; y0 < height_; y0 += unit_height) {
        for (std::uint32_t x0 = 0; x0 < width_; x0 += unit_width) {
            const tmsize_t got =
                tiled ? TIFFReadEncodedTile(tiff_, TIFFComputeTile(tiff_, x0, y0, 0, 0),
                                            scratch_.data(), static_cast<tmsize_t>(scratch_.size()))
                      : TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, y0, 0), scratch_.data(),
                                             static_cast<tmsize_t>(scratch_.size()));
            const std::uint32_t rows = std::min(unit_height, height_ - y0);
            const std::uint32_t columns = std::min(unit_width, width_ - x0);
            if (got < 0 || static_cast<std::size_t>(got) <
                               (rows + down - 1) / down * blocks_across * block_bytes)
                return std::unexpected(
                    failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
            const auto* data = reinterpret_cast<const std::uint8_t*>(scratch_.data());
            for (std::uint32_t by = 0; by < rows; by += down) {
                for (std::uint32_t bx = 0; bx < columns; bx += across) {
                    const std::uint8_t* block =
                        data + (by / down * blocks_across + bx / across) * block_bytes;
                    const std::uint8_t cb = block[across * down];
                    const std::uint8_t cr = block[across * down + 1];
                    const float red = ycbcr_.cr_red[cr];
                    const float green = ycbcr_.cb_green[cb] + ycbcr_.cr_green[cr];
                    const float blue = ycbcr_.cb_blue[cb];
                    for (std::uint32_t j = 0; j < down && by + j < rows; ++j) {
                        std::uint8_t* out =
                            image.row<std::uint8_t>(y0 + by + j) + 3 * (std::size_t{x0} + bx);
                        for (std::uint32_t i = 0; i < across && bx + i < columns; ++i) {
                            const float luma = ycbcr_.luma[block[j * across + i]];
                            out[3 * i] = to_8bit(luma + red);
                            out[3 * i + 1] = to_8bit(luma + green);
                            out[3 * i + 2] = to_8bit(luma + blue);
                        }
                    }
                }
            }
        }
    }
    return {};
}

template <typename Sample>
void invert_colour(DecodedImage& image) {
    const unsigned channels = channel_count(image.layout);
    const unsigned colour = has_alpha(image.layout) ? channels - 1 : channels;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        Sample* row = image.row<Sample>(y);
        for (std::size_t x = 0; x < image.width; ++x)
            for (unsigned c = 0; c < colour; ++c) {
                Sample& v = row[x * channels + c];
                if constexpr (std::is_floating_point_v<Sample>)
                    v = 1.0f - v;
                else
                    v = static_cast<Sample>(std::numeric_limits<Sample>::max() - v);
            }
    }
}

// Premultiplied colour back to straight colour, as every layout here is.
template <typename Sample>
void unpremultiply(DecodedImage& image) {
    const unsigned channels = channel_count(image.layout);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        Sample* row = image.row<Sample>(y);
        for (std::size_t x = 0; x < image.width; ++x) {
            Sample* pixel = row + x * channels;
            const Sample alpha = pixel[channels - 1];
            if constexpr (std::is_floating_point_v<Sample>) {
                if (alpha > 0.0f)
                    for (unsigned c = 0; c + 1 < channels; ++c)
                        pixel[c] /= alpha;
            } else {
                constexpr std::uint32_t top = std::numeric_limits<Sample>::max();
                if (alpha == 0 || alpha == top) continue;
                for (unsigned c = 0; c + 1 < channels; ++c)
                    pixel[c] = static_cast<Sample>(
                        std::min<std::uint32_t>(top, (pixel[c] * top + alpha / 2u) / alpha));
            }
        }
    }
}

template <typename Operation>
void for_sample_type(DecodedImage& image, Operation&& operation) {
    switch (sample_type(image.layout)) {
        case SampleType::U8:
            operation.template operator()<std::uint8_t>(image);
            break;
        case SampleType::U16:
            operation.template operator()<std::uint16_t>(image);
            break;
        case SampleType::F32:
            operation.template operator()<float>(image);
            break;
    }
}

LibraryDecodeResult TiffReader::decode_rgba(std::uint8_t orientation) {
    char message[1024] = {};
    if (TIFFRGBAImageOK(tiff_, message) == 0)
        return std::unexpected(
            message[0] != '\0' ? DecodeFailure{DecodeFailureKind::Unsupported, message}
                               : failure(DecodeFailureKind::Unsupported, "Unsupported TIFF file"));
    auto image = allocate_picture(width_, height_, PixelLayout::Rgba8, budget_,
                                  stored_unit_bytes() + decoded_unit_bytes() + codec_unit_bytes());
    if (!image) return std::unexpected(std::move(image.error()));
    TIFFRGBAImage rgba{};
    if (TIFFRGBAImageBegin(&rgba, tiff_, 1, message) == 0)
        return std::unexpected(
            message[0] != '\0' ? DecodeFailure{DecodeFailureKind::Unsupported, message}
                               : failure(DecodeFailureKind::Unsupported, "Unsupported TIFF file"));
    // Ask for the rows as stored: the orientation step turns the picture upright afterwards.
    rgba.req_orientation = rgba.orientation;
    const int done = TIFFRGBAImageGet(&rgba, reinterpret_cast<std::uint32_t*>(image->pixels.data()),
                                      width_, height_);
    const bool premultiplied = rgba.alpha != 0;
    TIFFRGBAImageEnd(&rgba);
    if (done == 0)
        return std::unexpected(failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
    // The raster holds 0xAABBGGRR words: R, G, B, A in memory on little-endian machines.
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<std::uint32_t*>(image->pixels.data());
        for (std::size_t i = 0, n = std::size_t{width_} * height_; i < n; ++i)
            words[i] = std::byteswap(words[i]);
    }
    // The RGBA interface premultiplies unassociated alpha as well.
    if (premultiplied) unpremultiply<std::uint8_t>(*image);
    image->colour = std::move(colour_);
    return LibraryPicture{std::move(*image), orientation};
}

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

// The three L*a*b* encodings: CIELab has signed a* and b*, ICCLab moves them up by 128, and
// ITULab spreads fixed ranges over the sample's values.
LabDecode lab_decode(std::uint16_t photometric, std::uint16_t bits, const float* white_point) {
    LabDecode lab;
    const float top = bits == 8 ? 255.0f : 65535.0f;
    lab.l_scale = 100.0f / top;
    if (photometric == PHOTOMETRIC_CIELAB) {
        lab.signed_ab = true;
        lab.scale = bits == 8 ? std::array{1.0f, 1.0f} : std::array{1 / 256.0f, 1 / 256.0f};
    } else if (photometric == PHOTOMETRIC_ICCLAB) {
        lab.scale = std::array{255.0f / top, 255.0f / top};
        lab.offset = {-128.0f, -128.0f};
    } else {
        lab.scale = {170.0f / top, 200.0f / top};
        lab.offset = {-21760.0f / 255.0f, -19200.0f / 255.0f};
    }
    const std::array<double, 3> white{white_point[0] / white_point[1], 1.0,
                                      (1.0 - white_point[0] - white_point[1]) / white_point[1]};
    std::transform(white.begin(), white.end(), lab.white.begin(),
                   [](double v) { return static_cast<float>(v); });
    lab.to_rgb = xyz_to_srgb(white);
    return lab;
}

std::expected<YcbcrDecode, DecodeFailure> ycbcr_decode(TIFF* tiff) {
    YcbcrDecode ycbcr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &ycbcr.block[0], &ycbcr.block[1]);
    float* coefficients = nullptr;
    float* reference = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference);
    const auto valid_block = [](std::uint16_t side) { return side == 1 || side == 2 || side == 4; };
    if (!valid_block(ycbcr.block[0]) || !valid_block(ycbcr.block[1]))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF YCbCr subsampling"});
    if (coefficients == nullptr || reference == nullptr || !(coefficients[1] != 0.0f) ||
        !(reference[1] != reference[0]) || !(reference[3] != reference[2]) ||
        !(reference[5] != reference[4]))
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "Invalid TIFF YCbCr coefficients"});
    const float red = coefficients[0], green = coefficients[1], blue = coefficients[2];
    // Stored codes to luma 0-255 and chroma -127-127, as the reference black and white set them.
    const auto level = [&](int code, int channel, float range) {
        return (static_cast<float>(code) - reference[2 * channel]) * range /
               (reference[2 * channel + 1] - reference[2 * channel]);
    };
    for (int code = 0; code < 256; ++code) {
        const float cb = level(code, 1, 127.0f), cr = level(code, 2, 127.0f);
        ycbcr.luma[code] = level(code, 0, 255.0f);
        ycbcr.cr_red[code] = cr * (2 - 2 * red);
        ycbcr.cb_blue[code] = cb * (2 - 2 * blue);
        ycbcr.cb_green[code] = -blue * (2 - 2 * blue) / green * cb;
        ycbcr.cr_green[code] = -red * (2 - 2 * red) / green * cr;
    }
    return ycbcr;
}

LibraryDecodeResult TiffReader::decode() {
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_) == 0 ||
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_) == 0)
        return std::unexpected(
            failure(DecodeFailureKind::Corrupt, "The TIFF file has no image size"));
    if (width_ == 0 || height_ == 0)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "The image has no pixels"});

    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, tag_orientation = ORIENTATION_TOPLEFT;
    std::uint16_t photometric = 0, inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &tag_orientation);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inkset);
    const bool has_photometric = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    // LogLuv and LogL come from their codec as float XYZ or Y, whatever it stores; the codec
    // then reports the samples that way.
    const bool log_codec = compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
    if (log_codec && (photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_LOGL) &&
        TIFFSetField(tiff_, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    if (!has_photometric) photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
    // TIFF's Orientation tag uses the same eight values as EXIF.
    const std::uint8_t orientation = tag_orientation >= 1 && tag_orientation <= 8
                                         ? static_cast<std::uint8_t>(tag_orientation)
                                         : upright_orientation;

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

    // JPEG-compressed YCbCr is converted to RGB by the JPEG codec itself.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }

    // The embedded profile describes the samples of gray, RGB, palette and YCbCr pictures, which
    // reach the picture as they are stored; CMYK goes through it here. The other kinds are
    // brought to sRGB by their own formulas.
    std::uint32_t profile_size = 0;
    const void* profile = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &profile_size, &profile) == 0) profile = nullptr;
    const std::span<const std::byte> icc(static_cast<const std::byte*>(profile),
                                         profile != nullptr ? profile_size : 0);
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB ||
        photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_YCBCR)
        colour_ = described_by_profile(icc);
    else if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK)
        cmyk_profile_ = CmykToSrgb::from_profile(icc, false);

    compression_ = compression;
    Plan& plan = plan_;
    plan.samples = samples;
    plan.bits = bits;
    plan.kind = kind;
    plan.separate_planes = planar == PLANARCONFIG_SEPARATE && samples > 1;
    plan.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    switch (photometric) {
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
            plan.colour_samples = log_codec ? 3 : 0;
            break;
        case PHOTOMETRIC_LOGL:
            plan.colour = Colour::Luminance;
            plan.colour_samples = log_codec ? 1 : 0;
            break;
        case PHOTOMETRIC_YCBCR:
            plan.colour = Colour::Ycbcr;
            plan.colour_samples = samples == 3 && bits == 8 && !plan.separate_planes ? 3 : 0;
            break;
        default:  // libtiff's RGBA interface, or its reason to refuse
            plan.colour_samples = 0;
            break;
    }
    if (plan.colour_samples == 0 || samples < plan.colour_samples) return decode_rgba(orientation);
    const bool integer = kind != SampleKind::Float;
    const bool supported = [&] {
        switch (plan.colour) {
            case Colour::Palette:
                return integer && samples == 1 && bits <= 16;
            case Colour::Lab:
                return integer && (bits == 8 || bits == 16);
            case Colour::Xyz:
            case Colour::Luminance:
                return !integer && bits == 32 && !plan.separate_planes;
            case Colour::Ycbcr:
                return integer;
            case Colour::Direct:
            case Colour::Cmyk:
                break;
        }
        return true;
    }();
    if (!supported)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported, "Unsupported TIFF sample format"});

    const bool alpha =
        samples > plan.colour_samples && extra_count >= 1 &&
        (extra_types[0] == EXTRASAMPLE_ASSOCALPHA || extra_types[0] == EXTRASAMPLE_UNASSALPHA);
    plan.alpha = alpha ? plan.colour_samples : -1;
    plan.associated_alpha = alpha && extra_types[0] == EXTRASAMPLE_ASSOCALPHA;
    plan.working = !integer ? SampleType::F32 : bits <= 8 ? SampleType::U8 : SampleType::U16;
    const bool gray = plan.colour_samples == 1;
    switch (plan.colour) {
        case Colour::Palette:
            plan.layout = PixelLayout::Rgb8;
            palette_ = read_palette(tiff_, bits);
            if (palette_.empty())
                return std::unexpected(
                    DecodeFailure{DecodeFailureKind::Corrupt, "The TIFF palette is missing"});
            break;
        case Colour::Xyz:
            plan.layout = PixelLayout::Rgb16;
            break;
        case Colour::Luminance:
            plan.layout = PixelLayout::Gray16;
            break;
        case Colour::Lab: {
            plan.layout = layout_for(plan.working, false, alpha);
            float* white_point = nullptr;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_WHITEPOINT, &white_point);
            if (white_point == nullptr || !(white_point[1] > 0.0f))
                return std::unexpected(
                    DecodeFailure{DecodeFailureKind::Corrupt, "Invalid TIFF white point"});
            lab_ = lab_decode(photometric, bits, white_point);
            break;
        }
        case Colour::Ycbcr: {
            plan.layout = PixelLayout::Rgb8;
            auto decode = ycbcr_decode(tiff_);
            if (!decode) return std::unexpected(std::move(decode.error()));
            ycbcr_ = *decode;
            break;
        }
        case Colour::Direct:
        case Colour::Cmyk:
            plan.layout = layout_for(plan.working, gray && plan.colour == Colour::Direct, alpha);
            if (gray) plan.source = integer ? std::array{0, 1, -1, -1} : std::array{0, 0, 0, 1};
            break;
    }

    // Samples other than 8 and 16-bit unsigned and 32-bit float are unpacked first; L*a*b*
    // samples are read as stored, their sign being the encoding's business.
    unpacks_ = plan.colour != Colour::Palette && plan.colour != Colour::Lab &&
               plan.colour != Colour::Ycbcr &&
               !(kind == SampleKind::Unsigned && (bits == 8 || bits == 16)) &&
               !(kind == SampleKind::Float && bits == 32);
    if (unpacks_ && integer && bits <= 16) {
        // Every stored value to its unpacked one: signed values move up by half the range,
        // odd depths stretch to the full 8 or 16 bits.
        const std::uint32_t top = (1u << bits) - 1;
        const std::uint32_t flip = kind == SampleKind::Signed ? 1u << (bits - 1) : 0;
        const std::uint32_t full = plan.working == SampleType::U8 ? 255 : 65535;
        levels_.resize(std::size_t{top} + 1);
        for (std::uint32_t v = 0; v <= top; ++v)
            levels_[v] =
                static_cast<std::uint16_t>(((v ^ flip) * std::uint64_t{full} + top / 2) / top);
    }

    const bool tiled = TIFFIsTiled(tiff_) != 0;
    std::uint32_t unit_width = width_;
    if (tiled) TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &unit_width);
    gathers_ = plan.separate_planes && plan.colour != Colour::Direct;
    pixel_bytes_ =
        gathers_ ? std::size_t{samples} * sample_bytes(plan.working) : bytes_per_pixel(plan.layout);
    const bool direct = plan.colour == Colour::Direct && !unpacks_ && !tiled &&
                        !plan.separate_planes && samples == channel_count(plan.layout) &&
                        static_cast<std::uint64_t>(TIFFScanlineSize64(tiff_)) ==
                            std::uint64_t{width_} * bytes_per_pixel(plan.layout);
    const std::uint64_t scratch_bytes =
        direct ? 0
        : plan.colour == Colour::Ycbcr
            ? decoded_unit_bytes()
            : static_cast<std::uint64_t>(tiled ? TIFFTileSize64(tiff_) : TIFFScanlineSize64(tiff_));
    if (!direct && scratch_bytes == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    const std::uint64_t unpacked_bytes = unpacks_ ? std::uint64_t{unit_width} *
                                                        (plan.separate_planes ? 1 : samples) *
                                                        sample_bytes(plan.working)
                                                  : 0;
    const std::uint64_t beside =
        scratch_bytes + unpacked_bytes + stored_unit_bytes() + codec_unit_bytes();
    auto image = [&]() -> std::expected<DecodedImage, DecodeFailure> {
        if (!gathers_) return allocate_picture(width_, height_, plan.layout, budget_, beside);
        if (!fits_budget(width_, height_, pixel_bytes_, beside, budget_))
            return std::unexpected(DecodeFailure::refused_for_budget());
        auto buffer = PixelBuffer::allocate(std::size_t{width_} * height_ * pixel_bytes_);
        if (!buffer) return std::unexpected(DecodeFailure::out_of_memory());
        return DecodedImage{width_, height_, plan.layout, std::move(*buffer)};
    }();
    if (!image) return std::unexpected(std::move(image.error()));
    scratch_.resize(static_cast<std::size_t>(scratch_bytes));
    unpacked_.resize(static_cast<std::size_t>(unpacked_bytes));

    auto read = direct                         ? read_direct(*image)
                : plan.colour == Colour::Ycbcr ? read_ycbcr(*image)
                : tiled                        ? read_tiles(*image)
                                               : read_scanlines(*image);
    if (!read) return std::unexpected(std::move(read.error()));
    if (gathers_)
        colourise(image->pixels.data(), image->pixels.data(), std::size_t{width_} * height_);
    if (plan.min_is_white)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { invert_colour<Sample>(i); });
    if (plan.associated_alpha)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { unpremultiply<Sample>(i); });
    image->colour = std::move(colour_);
    return LibraryPicture{std::move(*image), orientation};
}

}  // namespace

LibraryDecodeResult decode_tiff(ByteSource& source, std::size_t memory_budget) {
    TiffClient client;
    client.source = &source;
    auto size = source.size();
    if (!size) return std::unexpected(DecodeFailure{DecodeFailureKind::Unreadable, size.error()});
    client.size = *size;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return std::unexpected(DecodeFailure::out_of_memory());
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(
                     std::min<std::size_t>(memory_budget, std::numeric_limits<tmsize_t>::max())));
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &client);
    // "m": never map the file; every byte comes through the ByteSource.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("TIFF", "rm", &client, read_proc, write_proc, seek_proc, close_proc,
                          size_proc, map_proc, unmap_proc, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::unexpected(client.failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    return TiffReader(tiff.get(), client, memory_budget).decode();
}

}  // namespace vantrell
