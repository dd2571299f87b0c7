#include <array>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/decode_input.hpp"
#include "convert/orientation.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

// The first picture of the file as the codec stored it; the file is closed on return, before
// the orientation step may need a second picture's worth of memory.
LibraryDecodeResult decode_stored(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(std::move(file.error().text));
    ByteSource source(std::move(*file));

    // The leading bytes settle the format; the extension only speaks when they say nothing.
    std::array<std::byte, 16> leading{};
    auto got = source.read(leading);
    if (!got) return std::unexpected(std::move(got.error()));
    if (auto back = source.seek(0); !back) return std::unexpected(std::move(back.error()));
    auto format = sniff_image_format(std::span(leading).first(*got));
    if (!format) {
        const auto ext = lowercase_extension(path);
        if (ext) format = image_format_for_extension(*ext);
    }
    if (!format) return std::unexpected(std::string("The image format could not be determined"));
    return decode_image(*format, source, decoder_memory_budget);
}

}  // namespace

std::expected<DecodedImage, std::string> decode_with_library(const std::filesystem::path& path) {
    auto picture = decode_stored(path);
    if (!picture) return std::unexpected(std::move(picture.error()));
    if (auto upright = apply_orientation(picture->image, picture->exif_orientation); !upright)
        return std::unexpected(std::move(upright.error()));
    return std::move(picture->image);
}

}  // namespace vantrell
