/*
 * Decodes an image file into an upright picture. It opens the file, settles the format from its
 * first bytes or its extension, runs the matching decoder within the memory budget, then applies
 * the EXIF orientation the decoder reported. The first step that fails ends the run.
 */
#include <array>

#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/decode_input.hpp"
#include "convert/orientation.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

// `decoder` stays empty for failures before a format is settled; later ones carry the format that
// was tried.
std::unexpected<LibraryFailure> failure(DecodeFailure reason,
                                        std::optional<ImageFormat> decoder = std::nullopt) {
    return std::unexpected(LibraryFailure{std::move(reason), decoder});
}

}  // namespace

std::expected<DecodedImage, LibraryFailure> decode_with_library(const std::filesystem::path& path) {
    std::optional<ImageFormat> format;
    std::optional<LibraryPicture> picture;
    {
        // The file is closed before the orientation step may need a second picture's memory.
        auto file = platform::InputFile::open(path);
        if (!file) return failure(std::move(file.error().text));
        ByteSource source(std::move(*file));

        // The leading bytes settle the format; the extension only speaks when they say nothing.
        std::array<std::byte, 16> leading{};
        auto got = source.read(leading);
        if (!got) return failure(std::move(got.error()));
        // The decoder reads from the same source, so it has to start at the first byte again.
        if (auto back = source.seek(0); !back) return failure(std::move(back.error()));
        // Only the bytes actually read are examined, so the zero padding after a short file's
        // content cannot influence the result.
        format = sniff_image_format(std::span(leading).first(*got));
        if (!format) {
            const auto ext = lowercase_extension(path);
            if (ext) format = image_format_for_extension(*ext);
        }
        if (!format) return failure(std::string("The image format could not be determined"));
        auto decoded = decode_image(*format, source, decoder_memory_budget);
        if (!decoded) return failure(std::move(decoded.error()), format);
        picture = std::move(*decoded);
    }
    if (auto upright = apply_orientation(picture->image, picture->exif_orientation); !upright)
        return failure(std::move(upright.error()), format);
    return std::move(picture->image);
}

}  // namespace vantrell
