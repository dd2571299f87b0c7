#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vantrell {

// Premultiplied colour back to straight colour, which is what the rest of the engine expects:
// `pixels` pixels of `channels` samples each, alpha last. Integer samples round to nearest; a
// fully transparent pixel keeps its colour as it is.
template <typename Sample>
void unpremultiply_pixels(Sample* pixels, std::size_t count, unsigned channels) {
    for (std::size_t x = 0; x < count; ++x) {
        Sample* pixel = pixels + x * channels;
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

// Plain (uninverted) CMYK inks to RGB without a profile: each channel is what its ink and the
// black leave of white. Integer samples round to nearest; float samples run 0 to 1.
template <typename Sample>
void plain_cmyk_to_rgb(const Sample* cmyk, Sample* rgb) {
    const Sample c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if constexpr (std::is_floating_point_v<Sample>) {
        rgb[0] = (1.0f - c) * (1.0f - k);
        rgb[1] = (1.0f - m) * (1.0f - k);
        rgb[2] = (1.0f - y) * (1.0f - k);
    } else {
        constexpr std::uint32_t top = std::numeric_limits<Sample>::max();
        const std::uint32_t white = top - k;
        rgb[0] = static_cast<Sample>(((top - c) * white + top / 2) / top);
        rgb[1] = static_cast<Sample>(((top - m) * white + top / 2) / top);
        rgb[2] = static_cast<Sample>(((top - y) * white + top / 2) / top);
    }
}

}  // namespace vantrell
