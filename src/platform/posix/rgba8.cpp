#include <limits>

#include "platform/posix/system_codecs.hpp"

namespace vantrell::system_codecs {

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

inline std::uint8_t to_u8(std::uint8_t v) {
    return v;
}

// Nearest of the 256 levels: v / 257 rounded (no ties exist, 257 being odd).
inline std::uint8_t to_u8(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
}

// Clamped to 0..1, then rounded half away from zero; NaN counts as 0.
inline std::uint8_t to_u8(float v) {
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

template <typename Sample, unsigned Channels>
void convert_row(const Sample* __restrict src, std::uint8_t* __restrict dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const Sample* px = src + std::size_t{x} * Channels;
        std::uint8_t* out = dst + std::size_t{x} * 4;
        if constexpr (Channels <= 2) {
            const std::uint8_t gray = to_u8(px[0]);
            out[0] = gray;
            out[1] = gray;
            out[2] = gray;
        } else {
            out[0] = to_u8(px[0]);
            out[1] = to_u8(px[1]);
            out[2] = to_u8(px[2]);
        }
        if constexpr (Channels == 2 || Channels == 4)
            out[3] = to_u8(px[Channels - 1]);
        else
            out[3] = 255;
    }
}

template <typename Sample, unsigned Channels>
void convert_rows(const DecodedImage& from, DecodedImage& to) {
    for (std::uint32_t y = 0; y < from.height; ++y)
        convert_row<Sample, Channels>(from.row<Sample>(y), to.row<std::uint8_t>(y), from.width);
}

}  // namespace

std::expected<void, WicFailure> check_rgba8_size(std::uint64_t width, std::uint64_t height) {
    if (width > u32_max / 4) return failure(too_large_text);
    const std::uint64_t stride = width * 4;
    if (stride != 0 && height > u32_max / stride) return failure(too_large_text);
    return {};
}

SystemDecodeResult make_rgba8(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return failure("The image has no pixels.");
    if (auto fits = check_rgba8_size(width, height); !fits) return std::unexpected(fits.error());
    auto image = make_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            PixelLayout::Rgba8);
    if (!image) return failure(out_of_memory_text);
    return std::move(*image);
}

SystemDecodeResult to_rgba8(DecodedImage native) {
    if (auto fits = check_rgba8_size(native.width, native.height); !fits)
        return std::unexpected(fits.error());
    if (native.layout == PixelLayout::Rgba8) return native;

    auto result = make_rgba8(native.width, native.height);
    if (!result) return result;
    DecodedImage& out = *result;
    switch (native.layout) {
        case PixelLayout::Gray8:
            convert_rows<std::uint8_t, 1>(native, out);
            break;
        case PixelLayout::GrayAlpha8:
            convert_rows<std::uint8_t, 2>(native, out);
            break;
        case PixelLayout::Rgb8:
            convert_rows<std::uint8_t, 3>(native, out);
            break;
        case PixelLayout::Rgba8:
            break;
        case PixelLayout::Gray16:
            convert_rows<std::uint16_t, 1>(native, out);
            break;
        case PixelLayout::GrayAlpha16:
            convert_rows<std::uint16_t, 2>(native, out);
            break;
        case PixelLayout::Rgb16:
            convert_rows<std::uint16_t, 3>(native, out);
            break;
        case PixelLayout::Rgba16:
            convert_rows<std::uint16_t, 4>(native, out);
            break;
        case PixelLayout::Rgb32F:
            convert_rows<float, 3>(native, out);
            break;
        case PixelLayout::Rgba32F:
            convert_rows<float, 4>(native, out);
            break;
    }
    return result;
}

}  // namespace vantrell::system_codecs
