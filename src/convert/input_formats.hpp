#pragma once

// The image formats the program reads, as the layers above the engine see them: which files the
// list and the file dialog take, and how a file's first bytes or extension name its format. The
// rows behind these, with their decoders, are the codec glue's (codecs/format_table.hpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/records.hpp"

namespace vantrell {

enum class ImageFormat : std::uint8_t {
    Png,
    Jpeg,
    Gif,
    Webp,
    Tiff,
    Dds,
    Bmp,
    Ico,
    Hdr,
    Avif,
    OpenExr,
    Qoi,
    Pnm,
    Farbfeld,
    Heif,
    Jxl,
};

// How many first bytes the image library's signatures look at.
inline constexpr std::size_t signature_bytes = 16;

// The format whose library signature the first bytes (up to `signature_bytes`) carry.
std::optional<ImageFormat> sniff_image_format(std::span<const std::byte> leading);

// A path's extension as the lookups below take it: lower-cased (only ASCII A-Z), and empty when
// it is not valid Unicode; none when the path has none (path_extension).
std::optional<std::string> lowercase_extension(const std::filesystem::path& path);

// The format of a lower-cased extension that goes to the image library first ("jpg", "png",
// "tif"…); none for every other extension.
std::optional<ImageFormat> image_format_for_extension(std::string_view lowercase_ext);

// Whether a lower-cased extension goes to the image library first.
bool library_first(std::string_view lowercase_ext);

// Whether the list takes files of this lower-cased extension.
bool accepted_extension(std::string_view lowercase_ext);

// The family of a lower-cased extension ("heic", "avif", "jxl"…); none for the others.
std::optional<CodecFamily> codec_family_for_extension(std::string_view lowercase_ext);

// Whether the first bytes look like a container of the family.
bool container_signature_holds(CodecFamily family, std::span<const std::byte> leading);

// The extensions of the file dialog's filter, in its order: the formats people convert most
// first, each with its own extensions.
std::span<const std::string_view> dialog_extensions();

// How the drop zone's line names the formats the list takes ("HEIC", "WebP"…), in its order.
std::span<const std::string_view> drop_zone_names();

}  // namespace vantrell
