#pragma once

#include <memory>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace vantrell::system_codecs {

// A single AVIF picture, decoded whole by libheif into its RGB planes (and alpha) and handed
// out a few rows at a time, interleaved as the rows are taken: the bytes decode_heif gives,
// without libheif's interleaved copy of the whole picture or ours of it. None for a grid, a
// picture of more than 8 bits, or whatever libheif does not open: decode_heif reads those.
std::unique_ptr<RowDecoder> avif_rows(ByteSource& source);

}  // namespace vantrell::system_codecs
