#pragma once

// A HEIF file read into picture memory, where libheif reads it in place (on each thread, for a
// grid's tiles): how the row paths open a file. A phone's grid or a still AVIF is a few
// megabytes; a larger file is left to the whole path, which reads it as it goes.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/posix/libheif_api.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell::system_codecs {

using Context = std::unique_ptr<heif_context, ContextDeleter>;

// The file's first bytes, where its meta box lies as cameras and encoders write it, to tell its
// kind before it is read whole; the source is left at its start. None when they cannot be read
// or the file is too large to hold.
std::optional<std::vector<std::byte>> read_leading_boxes(ByteSource& source);

// The whole file, from its start; none when it cannot be read or had.
std::optional<PixelBuffer> read_into_memory(ByteSource& source);

// libheif reading `file` in place, on the caller's thread alone, its pictures held to the side
// any HEIF picture is held to; HEVC by libavcodec when `hevc_by_libavcodec` and it is there.
Context open_in_memory(const PixelBuffer& file, bool hevc_by_libavcodec);

}  // namespace vantrell::system_codecs
