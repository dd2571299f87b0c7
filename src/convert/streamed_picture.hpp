#pragma once

// A big picture need not be held whole: a PNG, baseline JPEG, TIFF (in strips or tiles) or
// uncompressed BMP whose rows can come in order, that needs no turn, flows from its decoder
// through the colour conversion to a JPEG or PNG encoder a strip at a time, in memory
// proportional to its width; or, to be shrunk, through the shrink as its rows come, holding only
// the rows the filter's window reads, and then to any encoder at its new size. The file written
// is the one the whole picture would give.

#include <cstdint>
#include <optional>

#include "convert/records.hpp"

namespace vantrell {

// Whether the decoder may run on a thread of its own, ahead of the encoder, while a core of
// the machine is idle.
enum class StripThreads : std::uint8_t { SpareCore, One };

// The file converted in strips; none when it must be held whole, or when anything failed on
// the way (nothing of the output is then left): the whole-picture path then converts it and
// says why it could not.
std::optional<ConvertOutcome> convert_in_strips(const ConvertJob& job,
                                                const ConvertOptions& options,
                                                StripThreads threads = StripThreads::SpareCore);

}  // namespace vantrell
