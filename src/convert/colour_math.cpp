/*
 * Supplies the arithmetic that takes colours from XYZ to sRGB-encoded samples. Matrices act on
 * column vectors, so in a product the right-hand factor applies first; the conversion matrix is
 * composed that way, white adaptation before sRGB's primaries. The transfer curve is a separate
 * step on the linear result, either computed directly or read from a table filled once.
 */
#include "convert/colour_math.hpp"

#include <cmath>
#include <cstddef>

namespace vantrell {

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return out;
}

Vector3 apply_matrix(const Matrix3& m, const Vector3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

std::optional<Matrix3> invert(const Matrix3& a) {
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    // The cutoff is absolute, not relative to the size of the entries: 0.0005 along the diagonal
    // gives a determinant of 1.25e-10 and is refused.
    if (std::abs(det) < 1e-9) return std::nullopt;
    Matrix3 inverse{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The cofactor of (c, r), over the determinant.
            const std::size_t r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3,
                              c2 = (r + 2) % 3;
            // The cyclic indices carry the cofactor's sign, so no alternating factor is needed: r
            // = 0, c = 1 gives a[7] * a[2] - a[8] * a[1].
            inverse[3 * r + c] =
                (a[3 * r1 + c1] * a[3 * r2 + c2] - a[3 * r1 + c2] * a[3 * r2 + c1]) / det;
        }
    }
    return inverse;
}

Matrix3 bradford_adaptation(const Vector3& from_white, const Vector3& to_white) {
    constexpr Matrix3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                               0.0367, 0.0389, -0.0685, 1.0296};
    constexpr Matrix3 bradford_inverse{0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                       0.0492912, -0.0085287, 0.0400428, 0.9684867};
    const auto from = apply_matrix(bradford, from_white);
    const auto to = apply_matrix(bradford, to_white);
    // Scaling each cone response by the ratio of the whites makes from_white land on to_white. No
    // response of from_white may be zero, as each is a divisor.
    const Matrix3 scale{to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
    return multiply(bradford_inverse, multiply(scale, bradford));
}

Matrix3 xyz_to_linear_srgb(const Vector3& white) {
    constexpr Matrix3 srgb{3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                           0.0415560, 0.0556434,  -0.2040259, 1.0572252};
    return multiply(srgb, bradford_adaptation(white, d65_white));
}

double linear_to_srgb(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

const std::vector<std::uint16_t>& srgb_levels() {
    static const std::vector<std::uint16_t> levels = [] {
        std::vector<std::uint16_t> table(65536);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double encoded = linear_to_srgb(static_cast<double>(i) / 65535.0);
            // Level 1 falls on the curve's linear piece, 12.92, and is stored as 13.
            table[i] = static_cast<std::uint16_t>(std::lround(encoded * 65535.0));
        }
        return table;
    }();
    return levels;
}

}  // namespace vantrell
