#pragma once

#include <memory>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace vantrell::system_codecs {

// A HEIC grid as phones write it, a row of tiles at a time, the tiles of a row decoded side by
// side on the cores the batch leaves idle (and one after another on this thread when none is)
// while the rows before them are taken. The rows are the ones decode_heif gives the whole
// picture. None for a single picture, a grid that is turned, mirrored, cropped or has alpha,
// tiles of more than 8 bits or of unequal sizes, or whatever libheif does not open: decode_heif
// reads those whole.
std::unique_ptr<RowDecoder> heif_grid_rows(ByteSource& source);

}  // namespace vantrell::system_codecs
