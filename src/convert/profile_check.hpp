#pragma once

// What an ICC profile may cost Little CMS, read from its bytes before Little CMS builds anything
// from them. Little CMS allocates a table as its header claims before it reads the table's
// data, parses every entry of a pipeline's element list even when they all point at the same
// bytes, and walks a segmented curve segment by segment for every colour it samples: a few
// kilobytes of profile could otherwise claim gigabytes or minutes.

#include <cstdint>
#include <expected>
#include <span>

namespace vantrell {

enum class ProfileRefusal : std::uint8_t {
    Malformed,        // a count, offset or signature that does not fit the bytes
    SharedData,       // pipeline elements or curves that point at the same bytes
    TooManyElements,  // a pipeline longer than any real profile's
    TooManySegments,  // a segmented curve with more pieces than any real profile's
    TableTooLarge,    // a table claiming more entries than its bytes hold, or than the limit
    TooCostly,        // more work per colour than the limit
};

struct ProfileCost {
    // The work of taking one colour through the costliest of the profile's pipelines, in units
    // of about one multiply-add (a curve lookup, one term of a matrix, one corner of a table).
    std::uint32_t per_colour = 0;
};

// Limits, far above what the profiles of cameras, phones, editors and presses hold.
inline constexpr std::uint32_t max_tag_count = 100;  // Little CMS's own
inline constexpr std::uint32_t max_pipeline_elements = 16;
inline constexpr std::uint32_t max_curve_segments = 64;
inline constexpr std::uint64_t max_table_entries = std::uint64_t{1} << 24;
inline constexpr std::uint32_t max_colour_cost = 1024;
// Float pipelines (D2Bx, B2Dx) are read in preference to the others and evaluated as they
// stand, without the tables Little CMS otherwise precomputes: they must be small.
inline constexpr std::uint32_t max_float_pipeline_cost = 256;
// A float picture is taken through the pipeline pixel by pixel.
inline constexpr std::uint32_t max_float_pixel_cost = 64;

// Walks the header, the tag table and every tag whose type Little CMS would build a curve or a
// pipeline from; tags Little CMS would skip (past the end) are skipped too.
std::expected<ProfileCost, ProfileRefusal> check_profile(std::span<const std::byte> icc);

}  // namespace vantrell
