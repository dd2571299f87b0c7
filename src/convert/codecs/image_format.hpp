#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantrell {

// Formats the image library recognises by their leading bytes. Only some of them it decodes.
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
};

// The format whose signature the first bytes (up to 16) carry; the first match wins.
std::optional<ImageFormat> sniff_image_format(std::span<const std::byte> leading);

// "jpg"/"jpeg", "png", "webp", "bmp", "tif"/"tiff", "gif"; anything else gives none.
std::optional<ImageFormat> image_format_for_extension(std::string_view lowercase_ext);

std::string_view format_name(ImageFormat format);

}  // namespace vantrell
