#pragma once

// The one limit on a JPEG's scans, for every decoder that reads one: each scan costs a pass
// over the whole picture, so a file of thousands of tiny scans (its last one repeated) takes
// minutes whoever decodes it. No encoder writes more than a few dozen.

#include <expected>

#include "convert/codecs/byte_source.hpp"
#include "convert/decode_failure.hpp"

namespace vantrell {

inline constexpr int max_jpeg_scans = 100;

// The refusal of a file past that count, in the same words from every decoder.
DecodeFailure too_many_jpeg_scans();

// Counts the scans of the JPEG at the start of `source` by its markers alone, up to its end of
// image, decoding nothing, and refuses one with more than `max_jpeg_scans`. Everything else
// (another format, damage, a read that fails) passes: that is for the decoder to report.
std::expected<void, DecodeFailure> check_jpeg_scan_count(ByteSource& source);

}  // namespace vantrell
