/*
 * Pins the arithmetic under colour conversion with hand-worked values, known figures and Little
 * CMS: matrices, white adaptation, sRGB's curve and its table, L*a*b* and half floats. The tests
 * share no state, so they can run in any order. Values compared exactly are ones that binary
 * numbers hold exactly or that come out as integers; where rounding enters, the comparison has a
 * tolerance.
 */
#include "convert/colour_math.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrell {
namespace {

constexpr Vector3 d50_white{0.96422, 1.0, 0.82521};
constexpr Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Elements run row by row, so a reported element 5 is row 1, column 2, counting from 0.
void expect_near(const Matrix3& actual, const Matrix3& expected, double tolerance) {
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(ColourMath, MatricesMultiplyInvertAndRefuseSingularOnes) {
    const Matrix3 m{2, 1, 0, 0, 3, 1, 1, 0, 4};
    // Row by column: the first row of m times m is (2*2+1*0+0*1, 2*1+1*3+0*0, 2*0+1*1+0*4).
    const Matrix3 squared = multiply(m, m);
    EXPECT_EQ(squared[0], 4);
    EXPECT_EQ(squared[1], 5);
    EXPECT_EQ(squared[2], 1);
    EXPECT_EQ(apply_matrix(m, Vector3{1, 2, 3}), (Vector3{4, 9, 13}));

    // The determinant of m is 2*12 - 1*(0 - 1) = 25, so an inverse exists, but its entries are
    // multiples of 1/25 that binary cannot hold exactly; hence a tolerance instead of equality.
    const auto inverse = invert(m);
    ASSERT_TRUE(inverse);
    expect_near(multiply(*inverse, m), identity, 1e-12);
    expect_near(multiply(m, *inverse), identity, 1e-12);
    EXPECT_FALSE(invert(Matrix3{1, 2, 3, 2, 4, 6, 0, 1, 1}));  // second row twice the first
}

TEST(ColourMath, BradfordCarriesOneWhiteOntoTheOther) {
    // The white to adapt from comes first, the white to adapt to second.
    const auto d65 = apply_matrix(bradford_adaptation(d50_white, d65_white), d50_white);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(d65[i], d65_white[i], 1e-5);
    expect_near(bradford_adaptation(d65_white, d65_white), identity, 1e-5);
    // The published Bradford D50 to D65 matrix (Lindbloom).
    expect_near(bradford_adaptation(d50_white, d65_white),
                {0.9555766, -0.0230393, 0.0631636, -0.0282895, 1.0099416, 0.0210077, 0.0122982,
                 -0.0204830, 1.3299098},
                2e-4);
}

TEST(ColourMath, AnyWhiteBecomesSrgbWhite) {
    // The argument is the white the XYZ values are relative to. Equal-energy (1, 1, 1) is included
    // so that handling D50 and D65 alone would not pass.
    for (const Vector3& white : {d65_white, d50_white, Vector3{1.0, 1.0, 1.0}}) {
        const auto rgb = apply_matrix(xyz_to_linear_srgb(white), white);
        for (double channel : rgb)
            EXPECT_NEAR(channel, 1.0, 1e-4);
    }
    // sRGB's red primary at D65, as XYZ, is pure red.
    const auto red =
        apply_matrix(xyz_to_linear_srgb(d65_white), Vector3{0.4124564, 0.2126729, 0.0193339});
    EXPECT_NEAR(red[0], 1.0, 1e-4);
    EXPECT_NEAR(red[1], 0.0, 1e-4);
    EXPECT_NEAR(red[2], 0.0, 1e-4);
}

TEST(ColourMath, SrgbCurveKnownValuesAndItsInverseParameters) {
    EXPECT_EQ(linear_to_srgb(0.0), 0.0);
    EXPECT_NEAR(linear_to_srgb(1.0), 1.0, 1e-12);
    EXPECT_NEAR(linear_to_srgb(0.5), 0.7353569830524495, 1e-12);
    EXPECT_NEAR(linear_to_srgb(0.001), 0.01292, 1e-12);  // the straight part near black
    // Both pieces meet where the curve's inverse changes piece.
    EXPECT_NEAR(linear_to_srgb(0.0031308), 0.04045, 1e-6);

    // The parameters, as Little CMS reads them, undo the curve at every 8-bit level.
    cmsToneCurve* inverse = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve_parameters.data());
    // Parametric type 4 reads five numbers from the bare pointer, so the parameter array must hold
    // at least that many.
    ASSERT_NE(inverse, nullptr);
    for (int level = 0; level < 256; ++level) {
        const double encoded = level / 255.0;
        // The curve is evaluated in single precision, so the round trip is held to 1e-5, still far
        // below an 8-bit step of about 0.0039.
        const double linear = cmsEvalToneCurveFloat(inverse, static_cast<float>(encoded));
        EXPECT_NEAR(linear_to_srgb(linear), encoded, 1e-5) << "level " << level;
    }
    cmsFreeToneCurve(inverse);
}

TEST(ColourMath, SrgbLevelsEncodeClippedLinearLight) {
    // The pointer stays in use across later calls, so srgb_levels must hand out storage that
    // outlasts the call.
    const std::uint16_t* levels = srgb_levels().data();
    ASSERT_EQ(srgb_levels().size(), 65536u);
    EXPECT_EQ(encode_srgb(levels, 0.0f), 0);
    EXPECT_EQ(encode_srgb(levels, 1.0f), 65535);
    EXPECT_EQ(encode_srgb(levels, 0.5f), 48192);  // 0.73536 of 65535
    EXPECT_EQ(encode_srgb(levels, -0.5f), 0);
    EXPECT_EQ(encode_srgb(levels, 7.0f), 65535);
    // Comparisons with NaN are false, so the clipping must be written to send it to a bound before
    // it can become a table index.
    EXPECT_EQ(encode_srgb(levels, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(encode_srgb(levels, std::numeric_limits<float>::infinity()), 65535);
    for (std::size_t i = 1; i < srgb_levels().size(); ++i)
        ASSERT_LE(levels[i - 1], levels[i]) << "level " << i;
}

TEST(ColourMath, LabToXyz) {
    constexpr std::array<float, 3> d50{0.96422f, 1.0f, 0.82521f};
    struct Case {
        std::array<float, 3> lab;
        std::array<float, 3> xyz;
    };
    // For L* 50, fy = 66/116 = 0.56897 and Y = fy cubed = 0.18419. With a* 80, fx = fy + 80/500 =
    // 0.72897, whose cube times the white's 0.96422 gives 0.37351; b* is subtracted over 200, so
    // -60 raises Z.
    const Case cases[] = {
        {{100, 0, 0}, d50},                               // white is the reference white
        {{0, 0, 0}, {0, 0, 0}},                           // black
        {{50, 0, 0}, {0.17760f, 0.18419f, 0.15199f}},     // mid gray
        {{5, 0, 0}, {0.00534f, 0.00554f, 0.00457f}},      // the straight part near black
        {{50, 80, -60}, {0.37351f, 0.18419f, 0.54147f}},  // a* and b* both ways
    };
    for (const Case& c : cases) {
        const auto xyz = lab_to_xyz(c.lab[0], c.lab[1], c.lab[2], d50);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(xyz[i], c.xyz[i], 2e-4) << "L*a*b* " << c.lab[0] << ' ' << c.lab[1] << ' '
                                                << c.lab[2] << ", component " << i;
    }
}

TEST(ColourMath, HalfFloats) {
    struct Case {
        std::uint16_t half;
        float value;
    };
    const Case cases[] = {
        {0x0000, 0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7BFF, 65504.0f},
        {0x0400, 0x1p-14f},  // smallest normal
        {0x0001, 0x1p-24f},  // smallest subnormal
        {0x83FF, -0x3FFp-24f},
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    // Every half fits a float exactly, so equality is right. 0x3555 has exponent bits 13 and
    // fraction 341: 2^-2 * (1 + 341/1024) = 0.333251953125.
    for (const Case& c : cases)
        EXPECT_EQ(half_to_float(c.half), c.value) << std::hex << c.half;
    EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
    // Negative zero equals zero, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
}

}  // namespace
}  // namespace vantrell
