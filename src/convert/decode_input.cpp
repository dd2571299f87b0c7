#include "convert/decode_input.hpp"

#include <algorithm>
#include <array>

#include "base/ascii_case.hpp"
#include "convert/codecs/byte_source.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/orientation.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

bool goes_to_library_first(const std::optional<std::string>& ext) {
    return ext && library_first(*ext);
}

std::unexpected<LibraryFailure> failure(DecodeFailure reason,
                                        std::optional<ImageFormat> decoder = std::nullopt) {
    return std::unexpected(LibraryFailure{std::move(reason), decoder});
}

}  // namespace

bool sniff_signature(const std::filesystem::path& path, CodecFamily family) {
    auto file = platform::InputFile::open(path);
    if (!file) return false;
    std::array<std::byte, 12> bytes{};
    // One read request, as the file gives it: a short read is judged on what arrived.
    auto got = file->read(bytes);
    if (!got) return false;
    return container_signature_holds(family, std::span(bytes).first(*got));
}

std::expected<DecodedImage, LibraryFailure> decode_with_library(const std::filesystem::path& path) {
    std::optional<ImageFormat> format;
    std::optional<LibraryPicture> picture;
    {
        // The file is closed before the orientation step may need a second picture's memory.
        auto file = platform::InputFile::open(path);
        if (!file) return failure({DecodeFailureKind::Unreadable, std::move(file.error().text)});
        ByteSource source(std::move(*file));

        // The leading bytes settle the format; the extension only speaks when they say nothing.
        auto sniffed = sniff_source(source);
        if (!sniffed) return failure({DecodeFailureKind::Unreadable, std::move(sniffed.error())});
        format = *sniffed;
        if (!format) {
            const auto ext = lowercase_extension(path);
            if (ext) format = image_format_for_extension(*ext);
        }
        if (!format)
            return failure(
                {DecodeFailureKind::NotAnImage, "The image format could not be determined"});
        auto decoded = decode_image(*format, source, decoder_memory_budget);
        if (!decoded) return failure(std::move(decoded.error()), format);
        picture = std::move(*decoded);
    }
    if (auto upright = apply_orientation(picture->image, picture->exif_orientation); !upright)
        return failure(std::move(upright.error()), format);
    return std::move(picture->image);
}

std::expected<DecodedImage, DecodeFailure> decode_past_library_budget(
    const std::filesystem::path& path, ImageFormat format) {
    auto file = platform::InputFile::open(path);
    if (!file)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Unreadable, std::move(file.error().text)});
    ByteSource source(std::move(*file));
    return system_codecs::decode_past_library_budget(format, source);
}

DecodeResult decode_input(const std::filesystem::path& path, SystemDecoder system) {
    const auto ext = lowercase_extension(path);

    if (goes_to_library_first(ext)) {
        auto library = decode_with_library(path);
        if (library) return std::move(*library);
        LibraryFailure& refused = library.error();
        // Refused for the work it takes: the system decoder would only take as long.
        if (refused.reason.kind == DecodeFailureKind::TooCostly)
            return std::unexpected(Message{std::move(refused.reason.text)});
        if (refused.reason.kind == DecodeFailureKind::OverBudget && refused.decoder) {
            // Refused for its budget alone: the same decoder reads it under the process's
            // picture memory, on every system alike.
            auto larger = decode_past_library_budget(path, *refused.decoder);
            if (larger) return std::move(*larger);
            // Its size, or the memory, is then the true reason, not the library's budget.
            const DecodeFailureKind kind = larger.error().kind;
            if (kind == DecodeFailureKind::TooLarge || kind == DecodeFailureKind::OutOfMemory)
                return std::unexpected(Message{std::move(larger.error().text)});
            // Otherwise the decoder has now read the data, and its account of it stands.
            refused.reason = std::move(larger.error());
        }
        auto fallback = system(path, refused.decoder);
        if (fallback) return std::move(*fallback);
        // The library's account of the file is the one the user sees on this path.
        return std::unexpected(Message{std::move(refused.reason.text)});
    }

    auto decoded = system(path, std::nullopt);
    if (decoded) return std::move(*decoded);
    DecodeFailure& failure = decoded.error();
    if (!failure.codec_missing()) return std::unexpected(Message{std::move(failure.text)});
    const auto family = ext ? codec_family_for_extension(*ext) : std::nullopt;
    if (!family) return std::unexpected(Message{std::move(failure.text)});
    // A missing codec and an unreadable file look alike to the system decoder: the file's
    // leading bytes tell them apart.
    if (sniff_signature(path, *family)) return std::unexpected(NeedsExtension{*family});
    return std::unexpected(Message{"Not a valid " + ascii_upper(*ext) + " file"});
}

}  // namespace vantrell
