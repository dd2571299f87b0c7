/*
 * Sniffs a source's format from its first bytes and runs the decoder that a format's row names;
 * sniffing rewinds the source, so a decode can follow on it.
 */
#include "convert/codecs/decoders.hpp"

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace vantrell {

std::expected<LeadingBytes, std::string> read_leading(ByteSource& source) {
    LeadingBytes leading;
    auto got = source.read(leading.bytes);
    if (!got) return std::unexpected(std::move(got.error()));
    if (auto back = source.seek(0); !back) return std::unexpected(std::move(back.error()));
    // In a short file the rest of the array stays zero; the size keeps view() from showing that
    // filler to the signatures.
    leading.size = *got;
    return leading;
}

std::expected<std::optional<ImageFormat>, std::string> sniff_source(ByteSource& source) {
    auto leading = read_leading(source);
    if (!leading) return std::unexpected(std::move(leading.error()));
    return sniff_image_format(leading->view());
}

LibraryDecodeResult decode_image(ImageFormat format, ByteSource& source,
                                 std::size_t memory_budget) {
    const FormatRow& row = format_row(format);
    // DDS has no decoder here, and HEIF has only a system one; both end in this failure.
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
