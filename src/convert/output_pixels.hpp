#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "convert/decoded_image.hpp"
#include "convert/output_failure.hpp"
#include "convert/records.hpp"
#include "convert/row_source.hpp"

namespace vantrell {

// The one layout a format is written in, from its row: Rgb8 or Rgba8.
PixelLayout output_layout(OutputFormat format);

// Brings a picture's rows into the output layout of a format one row at a time, so that
// streaming encoders never need a full-size 8-bit copy. The conversion is chosen once per
// picture; no per-pixel dispatch.
class OutputRows final : public RowSource {
  public:
    // `target`: Rgb8 (transparency flattened onto white) or Rgba8.
    OutputRows(const DecodedImage& image, PixelLayout target);
    OutputRows(const DecodedImage& image, OutputFormat format)
        : OutputRows(image, output_layout(format)) {}

    std::uint32_t width() const override { return image_->width; }
    std::uint32_t height() const override { return image_->height; }
    std::size_t row_bytes() const override { return row_bytes_; }
    // The stored rows already are the output layout and can be handed over as they are.
    bool passthrough() const override { return convert_ == nullptr; }
    const std::uint8_t* next_row(std::uint32_t y, std::uint8_t* scratch) override {
        return row(y, scratch);
    }

    // Writes row y in the output layout into `out` (row_bytes() long).
    void convert(std::uint32_t y, std::uint8_t* out) const;
    // Row y in the output layout: the stored row itself when no conversion is needed,
    // otherwise `scratch` after converting into it.
    const std::uint8_t* row(std::uint32_t y, std::uint8_t* scratch) const;

  private:
    using RowFunction = void (*)(const std::byte* in, std::uint8_t* out, std::uint32_t width);

    const DecodedImage* image_;
    RowFunction convert_;
    std::size_t row_bytes_;
};

// The whole picture as packed 8-bit RGB (transparency flattened onto white) or RGBA, as the
// format's row says. Fails only when the memory cannot be had.
std::expected<DecodedImage, OutputFailure> to_output_pixels(const DecodedImage& image,
                                                            OutputFormat format);

}  // namespace vantrell
