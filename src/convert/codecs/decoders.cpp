#include "convert/codecs/decoders.hpp"

#include <expected>
#include <string>

namespace vantrell {

LibraryDecodeResult decode_image(ImageFormat format, ByteSource& source,
                                 std::size_t memory_budget) {
    const FormatRow& row = format_row(format);
    if (row.decode == nullptr)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unsupported,
                          "The image format " + std::string(row.name) + " is not supported"});
    auto decoded = row.decode(source, memory_budget);
    // The codec's own memory went with the decode; the picture's stays reserved.
    if (decoded) decoded->image.pixels.give_back_extra();
    return decoded;
}

}  // namespace vantrell
