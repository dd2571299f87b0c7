#pragma once

#include "convert/records.hpp"
#include "convert/system_decoder.hpp"

namespace vantrell {

// The whole treatment of one file: decode, shrink, name, write, copy the modification time.
// An unexpected fault inside (an exception) leaves it: the worker's guard makes it `Panicked`
// for this file alone.
ConvertOutcome convert_file(const ConvertJob& job, const ConvertOptions& options,
                            SystemDecoder system = decode_with_wic);

// The same with the picture decoded whole before anything else happens to it, as every picture
// that cannot come in strips is; unguarded, without trying again.
ConvertOutcome convert_whole_picture(const ConvertJob& job, const ConvertOptions& options,
                                     SystemDecoder system = decode_with_wic);

}  // namespace vantrell
