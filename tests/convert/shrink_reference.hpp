/*
 * Computes the expected pixels that the tests hold the real shrink against. shrink calls
 * unclamped, which gets normalised weights from taps for every output row and column and reads the
 * source through sample; shrink then clamps, rounds where the channel is an integer, and stores.
 * The sums are kept in float and added in rising source order. Since results are compared by their
 * bits, changing a type or the order of additions can change the expected picture.
 */
#pragma once

// The Lanczos3 shrink written out as plainly as its definition reads: a whole float picture of
// old width x new height from the vertical pass, then the horizontal pass, one sample and one
// tap at a time. Slow on purpose; the fast path must match it bit for bit.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "convert/decoded_image.hpp"

namespace vantrell::reference {

// weights[j] belongs to source position first + j, along a row or a column.
struct Taps {
    std::int64_t first = 0;
    std::vector<float> weights;
};

inline float sinc(float x) {
    // Without this case the centre tap would be 0/0, a NaN.
    if (x == 0.0f) return 1.0f;
    return std::sin(std::numbers::pi_v<float> * x) / (std::numbers::pi_v<float> * x);
}

inline float lanczos3(float x) {
    // Written as a negation so that NaN also gives 0.
    if (!(std::fabs(x) < 3.0f)) return 0.0f;
    return sinc(x) * sinc(x / 3.0f);
}

inline Taps taps(std::uint32_t in, std::uint32_t out, std::uint32_t i) {
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    // Shrinking widens the kernel by the ratio, so that the source pixels in between contribute
    // too; enlarging keeps it at its own width.
    const float s = std::max(ratio, 1.0f);
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    // For 2 pixels into 1, ratio and s are 2 and centre is 1, so the window runs from -5 to 7 and
    // is cut to positions 0 and 1. Their kernel arguments are -0.25 and 0.25, which makes both
    // weights 0.5.
    const auto from = static_cast<std::int64_t>(std::floor(centre - 3.0f * s));
    const auto to = static_cast<std::int64_t>(std::ceil(centre + 3.0f * s));
    Taps t;
    t.first = std::max<std::int64_t>(from, 0);
    float sum = 0.0f;
    for (std::int64_t j = t.first; j < std::min<std::int64_t>(to, in); ++j) {
        t.weights.push_back(lanczos3((static_cast<float>(j) - (centre - 0.5f)) / s));
        sum += t.weights.back();
    }
    // Makes the weights sum to about 1, also where the picture edge cut the window short, so that
    // borders keep their brightness.
    for (float& w : t.weights)
        w /= sum;
    return t;
}

inline float sample(const DecodedImage& image, std::uint32_t x, std::uint32_t y, unsigned c) {
    const std::size_t index = std::size_t{x} * channel_count(image.layout) + c;
    switch (sample_type(image.layout)) {
        case SampleType::U8:
            return image.row<std::uint8_t>(y)[index];
        case SampleType::U16:
            return image.row<std::uint16_t>(y)[index];
        case SampleType::F32:
            return image.row<float>(y)[index];
    }
    return 0.0f;
}

// Filtered values before clamping, width x height x channels.
inline std::vector<float> unclamped(const DecodedImage& image, std::uint32_t width,
                                    std::uint32_t height) {
    const unsigned channels = channel_count(image.layout);
    const std::uint32_t old_width = image.width;
    std::vector<float> temp(std::size_t{old_width} * height * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Taps t = taps(image.height, height, y);
        for (std::uint32_t x = 0; x < old_width; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                float acc = 0.0f;
                for (std::size_t j = 0; j < t.weights.size(); ++j) {
                    const auto source_y = static_cast<std::uint32_t>(t.first + j);
                    acc += sample(image, x, source_y, c) * t.weights[j];
                }
                temp[(std::size_t{y} * old_width + x) * channels + c] = acc;
            }
        }
    }
    std::vector<float> out(std::size_t{width} * height * channels);
    for (std::uint32_t x = 0; x < width; ++x) {
        const Taps t = taps(old_width, width, x);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (unsigned c = 0; c < channels; ++c) {
                float acc = 0.0f;
                for (std::size_t j = 0; j < t.weights.size(); ++j) {
                    const std::size_t source_x = static_cast<std::size_t>(t.first) + j;
                    acc +=
                        temp[(std::size_t{y} * old_width + source_x) * channels + c] * t.weights[j];
                }
                out[(std::size_t{y} * width + x) * channels + c] = acc;
            }
        }
    }
    return out;
}

// NaN counts as below the range; -0 comes out as +0.
inline float clamp_to(float v, float top) {
    if (std::isnan(v) || v <= 0.0f) return 0.0f;
    return std::min(v, top);
}

inline DecodedImage shrink(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
    const std::vector<float> values = unclamped(image, width, height);
    DecodedImage result = *make_image(width, height, image.layout);
    for (std::size_t i = 0; i < values.size(); ++i) {
        switch (sample_type(image.layout)) {
            case SampleType::U8:
                // Index i runs over the whole picture from row 0, which relies on rows lying back
                // to back without padding. Clamping comes before the cast because converting an
                // out-of-range float to an integer is undefined.
                result.row<std::uint8_t>(0)[i] =
                    static_cast<std::uint8_t>(std::round(clamp_to(values[i], 255.0f)));
                break;
            case SampleType::U16:
                result.row<std::uint16_t>(0)[i] =
                    static_cast<std::uint16_t>(std::round(clamp_to(values[i], 65535.0f)));
                break;
            case SampleType::F32:
                result.row<float>(0)[i] = clamp_to(values[i], 1.0f);
                break;
        }
    }
    return result;
}

}  // namespace vantrell::reference
