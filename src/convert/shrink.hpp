#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "convert/decoded_image.hpp"
#include "convert/output_failure.hpp"

namespace vantrell {

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The size that makes the longest side at most `limit`, or none when nothing changes.
std::optional<ImageSize> shrink_size(std::uint32_t width, std::uint32_t height,
                                     std::optional<std::uint32_t> limit);

// Lanczos3 resampling to exactly width x height in the same layout. The source is released
// once the result exists. Fails only when memory runs out.
std::expected<DecodedImage, OutputFailure> shrink(DecodedImage&& image, std::uint32_t width,
                                                  std::uint32_t height);

// Reads the source's next row into the memory given (its row's bytes long); false when the row
// cannot be had.
using RowReader = std::function<bool(std::byte* row)>;

// The same shrink of a source_width x source_height picture in `layout` whose rows arrive from
// the top down, holding only the rows a band of output rows reads; every row is read, the last
// included. Fails when memory runs out or a row cannot be read.
std::expected<DecodedImage, OutputFailure> shrink_rows(std::uint32_t source_width,
                                                       std::uint32_t source_height,
                                                       PixelLayout layout, const RowReader& read,
                                                       std::uint32_t width, std::uint32_t height);

}  // namespace vantrell
