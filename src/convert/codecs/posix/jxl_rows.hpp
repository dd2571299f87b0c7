#pragma once

#include <memory>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/row_decoder.hpp"

namespace vantrell::system_codecs {

// A JPEG XL picture whose rows are taken from the top while libjxl's threads, on the cores the
// batch leaves idle, still decode the rows below: the rows decode_jxl gives the whole picture.
// None when no core is idle (the picture is then decoded whole, on this thread's core), and for
// animations, which are read whole.
std::unique_ptr<RowDecoder> jxl_rows(ByteSource source);

}  // namespace vantrell::system_codecs
