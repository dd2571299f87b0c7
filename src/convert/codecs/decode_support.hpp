#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "convert/decoded_image.hpp"

namespace vantrell {

inline constexpr std::string_view memory_limit_text = "Memory limit exceeded";
inline constexpr std::string_view out_of_memory_text = "Out of memory";

// The output picture of one decode. Its bytes plus `extra_bytes` (what the codec holds beside
// it: the file, a coefficient buffer...) must fit the budget; the check comes before any
// allocation, so a header claiming a gigantic size fails at once.
std::expected<DecodedImage, std::string> allocate_picture(std::uint64_t width, std::uint64_t height,
                                                          PixelLayout layout,
                                                          std::size_t memory_budget,
                                                          std::uint64_t extra_bytes = 0);

// Whether width x height pixels of `bytes_per_pixel` plus `extra_bytes` fit the budget.
bool fits_budget(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                 std::uint64_t extra_bytes, std::size_t memory_budget);

}  // namespace vantrell
