/*
 * Tells image formats apart, by a file's leading bytes or by its extension, and gives each a
 * display name. Sniffing walks a constant table from the top and has a matcher compare each entry
 * byte by byte. The extension lookup is separate and knows fewer formats: a DDS picture can be
 * recognised by content but not by extension. Nothing here keeps state between calls.
 */
#include "convert/codecs/image_format.hpp"

#include <array>
#include <cstring>

namespace vantrell {

namespace {

// -1 stands for any byte.
struct Signature {
    // Ints rather than bytes, so that -1 can sit beside the values 0 to 255. Shorter signatures
    // leave the tail zero; `length` keeps those zeros out of the comparison.
    std::array<int, 12> bytes;
    std::size_t length;
    ImageFormat format;
};

constexpr int any = -1;

// Compared in this order; the first match wins.
constexpr Signature signatures[] = {
    {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8, ImageFormat::Png},
    {{0xFF, 0xD8, 0xFF}, 3, ImageFormat::Jpeg},
    {{'G', 'I', 'F', '8', '9', 'a'}, 6, ImageFormat::Gif},
    {{'G', 'I', 'F', '8', '7', 'a'}, 6, ImageFormat::Gif},
    {{'R', 'I', 'F', 'F', any, any, any, any, 'W', 'E', 'B', 'P'}, 12, ImageFormat::Webp},
    {{'M', 'M', 0x00, 0x2A}, 4, ImageFormat::Tiff},
    {{'I', 'I', 0x2A, 0x00}, 4, ImageFormat::Tiff},
    {{'D', 'D', 'S', ' '}, 4, ImageFormat::Dds},
    {{'B', 'M'}, 2, ImageFormat::Bmp},
    {{0x00, 0x00, 0x01, 0x00}, 4, ImageFormat::Ico},
    {{'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}, 10, ImageFormat::Hdr},
    {{0x00, 0x00, any, any, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, 12, ImageFormat::Avif},
    {{0x76, 0x2F, 0x31, 0x01}, 4, ImageFormat::OpenExr},
    {{'q', 'o', 'i', 'f'}, 4, ImageFormat::Qoi},
    {{'P', '1'}, 2, ImageFormat::Pnm},
    {{'P', '2'}, 2, ImageFormat::Pnm},
    {{'P', '3'}, 2, ImageFormat::Pnm},
    {{'P', '4'}, 2, ImageFormat::Pnm},
    {{'P', '5'}, 2, ImageFormat::Pnm},
    {{'P', '6'}, 2, ImageFormat::Pnm},
    {{'P', '7'}, 2, ImageFormat::Pnm},
    {{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}, 8, ImageFormat::Farbfeld},
};

bool matches(const Signature& signature, std::span<const std::byte> leading) {
    // Must come before the loop, which indexes `leading` unchecked. Eleven bytes of a WebP file
    // give no match, even if all of them fit.
    if (leading.size() < signature.length) return false;
    for (std::size_t i = 0; i < signature.length; ++i) {
        const int want = signature.bytes[i];
        // The wildcard skips bytes 4 to 7 of the RIFF entry, the chunk size, which differs between
        // files.
        if (want != any && std::to_integer<int>(leading[i]) != want) return false;
    }
    return true;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::byte> leading) {
    for (const auto& signature : signatures)
        if (matches(signature, leading)) return signature.format;
    return std::nullopt;
}

// Compares exactly and expects no dot: "JPG" and ".jpg" both give none.
std::optional<ImageFormat> image_format_for_extension(std::string_view ext) {
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
    if (ext == "png") return ImageFormat::Png;
    if (ext == "webp") return ImageFormat::Webp;
    if (ext == "bmp") return ImageFormat::Bmp;
    if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
    if (ext == "gif") return ImageFormat::Gif;
    return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Webp:
            return "WebP";
        case ImageFormat::Tiff:
            return "TIFF";
        case ImageFormat::Dds:
            return "DDS";
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::Ico:
            return "ICO";
        case ImageFormat::Hdr:
            return "Radiance HDR";
        case ImageFormat::Avif:
            return "AVIF";
        case ImageFormat::OpenExr:
            return "OpenEXR";
        case ImageFormat::Qoi:
            return "QOI";
        case ImageFormat::Pnm:
            return "PNM";
        case ImageFormat::Farbfeld:
            return "farbfeld";
    }
    // Reached only by a value outside the enumerators. With no default case above, compilers can
    // warn when a new format lacks its name.
    return "unknown";
}

}  // namespace vantrell
