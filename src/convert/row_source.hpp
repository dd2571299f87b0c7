#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrell {

// The rows an encoder writes, in its format's output layout, asked for once each from the top
// down: a whole picture in memory, or one that arrives strip by strip as it is decoded.
// Rows an encoder may hold at once, from a multiple of it: JPEG's encoder hands libjpeg this
// many in one call.
inline constexpr std::uint32_t encoder_row_batch = 16;

class RowSource {
  public:
    virtual ~RowSource() = default;

    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // Bytes of one output row: 3 or 4 per pixel.
    virtual std::size_t row_bytes() const = 0;
    // The rows are already held in the output layout: next_row never writes into `scratch`.
    virtual bool passthrough() const = 0;

    // Row y, y = 0, 1, … in turn: memory of the source's own when passthrough(), otherwise
    // `scratch` (row_bytes() long) filled with it. A row of the source's own stays valid while
    // the rows asked for are of its batch (rows encoder_row_batch * k up to the next such row).
    // None when the rows cannot be had after all (the picture behind them turned out damaged):
    // the encoder then stops and fails.
    virtual const std::uint8_t* next_row(std::uint32_t y, std::uint8_t* scratch) = 0;
};

}  // namespace vantrell
