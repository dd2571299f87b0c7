#pragma once

// The colour a HEIF or AVIF file's primary picture states inside its coded stream: HEVC's video
// usability information in the sequence parameter set of the hvcC box, AV1's colour
// configuration in the sequence header (of the av1C box, else of the picture's data). A file
// without a colour box is read by that, as the codecs' own players read it.

#include <optional>

#include "convert/codecs/byte_source.hpp"
#include "convert/colour_description.hpp"

namespace vantrell {

// None when the stream says nothing of its colours, or the file cannot be followed to it.
// Leaves `source` anywhere.
std::optional<CodePoints> stream_code_points(ByteSource& source);

}  // namespace vantrell
