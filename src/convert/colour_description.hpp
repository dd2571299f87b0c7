#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrell {

// Colour primaries and transfer function as ITU-T H.273 numbers them, the way HEIF and AVIF
// describe colour without a profile (an "nclx" colour box).
struct CodePoints {
    std::uint16_t primaries = 2;  // 2: unspecified
    std::uint16_t transfer = 2;

    bool operator==(const CodePoints&) const = default;
};

// How the numbers of a decoded picture are to be read, as its file says. Empty: sRGB, which is
// what a picture that says nothing is taken to be, and what every output is read as.
struct ColourDescription {
    std::vector<std::byte> icc;  // an ICC profile, as embedded
    // Read only when there is no profile.
    std::optional<CodePoints> code_points;

    bool empty() const { return icc.empty() && !code_points; }
    bool operator==(const ColourDescription&) const = default;
};

// Larger embedded profiles are passed over as if absent: the largest press profiles are a few
// megabytes, and a file must not make the decoder hold an arbitrary amount beside the picture.
inline constexpr std::size_t max_icc_profile_bytes = std::size_t{8} << 20;

// The smallest well-formed profile: a 128-byte header and a tag count.
inline constexpr std::size_t min_icc_profile_bytes = 132;

// A profile as a decoder found it, kept when its size is plausible and dropped otherwise.
inline ColourDescription described_by_profile(std::span<const std::byte> icc) {
    ColourDescription description;
    if (icc.size() >= min_icc_profile_bytes && icc.size() <= max_icc_profile_bytes)
        description.icc.assign(icc.begin(), icc.end());
    return description;
}

}  // namespace vantrell
