#pragma once

// The colour formulas the decoders and the sRGB step share: plain arithmetic on numbers, no
// colour library. Every result must stay bit for bit what it was, since the outputs are
// compared byte for byte across builds: change an expression here only on purpose.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrell {

// A 3x3 matrix, row by row, and a column vector.
using Matrix3 = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Vector3 apply_matrix(const Matrix3& m, const Vector3& v);
// None for a matrix too close to singular to invert.
std::optional<Matrix3> invert(const Matrix3& m);

// The float products of the decoders' per-pixel steps, in the same order of terms.
inline std::array<float, 3> apply_matrix(const std::array<float, 9>& m,
                                         const std::array<float, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// D65, sRGB's white, as XYZ with Y = 1.
inline constexpr Vector3 d65_white{0.95047, 1.0, 1.08883};

// XYZ under `from_white` to XYZ under `to_white`, by Bradford's cone response.
Matrix3 bradford_adaptation(const Vector3& from_white, const Vector3& to_white);

// XYZ relative to `white` to linear sRGB: adapted to D65 on the way, then sRGB's primaries.
Matrix3 xyz_to_linear_srgb(const Vector3& white);

// libtiff's own XYZ to RGB for LogLuv (its primaries, equal-energy white), kept so that such
// files look as libtiff's readers show them.
inline constexpr std::array<float, 9> logluv_xyz_to_rgb{2.690f, -1.276f, -0.414f, -1.022f, 1.978f,
                                                        0.044f, 0.061f,  -0.224f, 1.163f};

// sRGB's curve, from linear light to its encoded value.
double linear_to_srgb(double linear);

// The same curve the other way, as the parameters of an ICC parametric curve of type 4
// (gamma, a, b, c, d): encoded values to linear light.
inline constexpr std::array<double, 5> srgb_curve_parameters{2.4, 1 / 1.055, 0.055 / 1.055,
                                                             1 / 12.92, 0.04045};

// Linear light at 16-bit steps to sRGB-encoded 16-bit samples: the curve's pow once per level
// rather than per sample. Built on first use.
const std::vector<std::uint16_t>& srgb_levels();

// Linear light, clipped to 0-1, through `levels` (srgb_levels()).
inline std::uint16_t encode_srgb(const std::uint16_t* levels, float linear) {
    const float clamped = linear > 0.0f ? (linear < 1.0f ? linear : 1.0f) : 0.0f;
    return levels[static_cast<std::uint32_t>(clamped * 65535.0f + 0.5f)];
}

// CIE L*a*b* (L* 0-100) to XYZ relative to `white`, whose Y is 1.
inline float lab_inverse(float t) {
    constexpr float delta = 6.0f / 29.0f;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0f / 29.0f);
}

inline std::array<float, 3> lab_to_xyz(float l, float a, float b,
                                       const std::array<float, 3>& white) {
    const float fy = (l + 16.0f) / 116.0f;
    const float fx = fy + a / 500.0f;
    const float fz = fy - b / 200.0f;
    return {white[0] * lab_inverse(fx), lab_inverse(fy), white[2] * lab_inverse(fz)};
}

// An IEEE half-precision value, subnormals, infinities and NaNs included.
inline float half_to_float(std::uint16_t half) {
    const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) return sign * static_cast<float>(mantissa) * 0x1p-24f;
    const std::uint32_t bits =
        exponent == 31 ? 0x7F800000u | mantissa << 13 : (exponent + 112) << 23 | mantissa << 13;
    return sign * std::bit_cast<float>(bits);
}

}  // namespace vantrell
