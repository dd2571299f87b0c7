#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "convert/codecs/byte_source.hpp"
#include "convert/colour_description.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// A picture read from the top down a few rows at a time, never held whole: for a file whose
// rows can be read in order (stored so, or at places the file gives), already upright. It says
// only whether the rows came; a file that fails here is read again whole, whose decoder gives
// the failure its words.
class RowDecoder {
  public:
    virtual ~RowDecoder() = default;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    PixelLayout layout() const { return layout_; }
    // How the file says its numbers are to be read.
    const ColourDescription& colour() const { return colour_; }

    // The next `count` rows, each `stride` bytes after the one before, from `first` on.
    virtual bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) = 0;
    // After the last row: whether the file's end holds nothing that would change the picture
    // (an orientation found after the rows, data missing from them).
    virtual bool finish() = 0;

  protected:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    PixelLayout layout_ = PixelLayout::Rgb8;
    ColourDescription colour_;
};

// None when the picture cannot come in rows (interlaced, progressive, CMYK, to be turned), or
// its header cannot be read.
std::unique_ptr<RowDecoder> png_row_decoder(ByteSource source);
std::unique_ptr<RowDecoder> jpeg_row_decoder(ByteSource source);
// Strips, or tiles a row of tiles at a time, whose samples are the picture's as stored (no
// palettes, inverted gray, premultiplied alpha or turn).
std::unique_ptr<RowDecoder> tiff_row_decoder(ByteSource source);
// Uncompressed, either way up (no RLE or unusual headers).
std::unique_ptr<RowDecoder> bmp_row_decoder(ByteSource source);
// The same over `source`, which must outlive it, for a BMP whose indices can name colours its
// palette lacks; none for any other.
std::unique_ptr<RowDecoder> bmp_short_palette_rows(ByteSource& source);
// A file for the system's decoder, chosen by content as it chooses: where that decoder can
// hand a picture over in rows (a HEIC grid, a single AVIF, a JPEG XL, outside Windows).
std::unique_ptr<RowDecoder> system_row_decoder(ByteSource source);

}  // namespace vantrell
