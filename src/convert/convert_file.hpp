#pragma once

#include "convert/records.hpp"
#include "convert/system_decoder.hpp"

namespace vantrell {

// The whole treatment of one file: decode, shrink, name, write, copy the modification time.
// Any unexpected fault inside becomes `Panicked` for this file alone.
ConvertOutcome convert_file(const ConvertJob& job, const ConvertOptions& options,
                            SystemDecoder system = decode_with_wic);

}  // namespace vantrell
