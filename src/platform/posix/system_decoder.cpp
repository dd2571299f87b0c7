#include "platform/system_decoder.hpp"

#include <array>
#include <cstring>

#include "platform/files.hpp"
#include "platform/posix/system_codecs.hpp"

namespace vantrell {

namespace {

enum class Container { Heif, Jxl, Ico, Other };

bool starts_with(std::span<const std::byte> bytes, std::initializer_list<unsigned> prefix,
                 std::size_t at = 0) {
    if (bytes.size() < at + prefix.size()) return false;
    for (unsigned expected : prefix)
        if (std::to_integer<unsigned>(bytes[at++]) != expected) return false;
    return true;
}

// Like Windows, the decoder is chosen by what the file holds, never by its name.
Container container_of(std::span<const std::byte> leading) {
    if (starts_with(leading, {'f', 't', 'y', 'p'}, 4)) return Container::Heif;
    if (starts_with(leading, {0xFF, 0x0A}) ||
        starts_with(leading, {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}))
        return Container::Jxl;
    // Reserved word 0, type 1 (icon), at least one picture.
    if (starts_with(leading, {0x00, 0x00, 0x01, 0x00}) && leading.size() >= 6 &&
        (leading[4] != std::byte{0} || leading[5] != std::byte{0}))
        return Container::Ico;
    return Container::Other;
}

bool decoded_by_codec_library(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
        case ImageFormat::Jpeg:
        case ImageFormat::Gif:
        case ImageFormat::Webp:
        case ImageFormat::Tiff:
        case ImageFormat::Bmp:
            return true;
        default:
            return false;
    }
}

}  // namespace

SystemDecodeResult decode_with_wic(const std::filesystem::path& path) {
    using namespace system_codecs;

    auto file = platform::InputFile::open(path);
    if (!file) return failure(file.error().text);

    std::array<std::byte, 32> leading_bytes{};
    std::size_t held = 0;
    while (held < leading_bytes.size()) {
        auto got = file->read(std::span(leading_bytes).subspan(held));
        if (!got) return failure(got.error().text);
        if (*got == 0) break;
        held += *got;
    }
    if (auto rewound = file->seek(0); !rewound) return failure(rewound.error().text);
    const std::span<const std::byte> leading(leading_bytes.data(), held);

    switch (container_of(leading)) {
        case Container::Heif:
            return decode_heif(std::move(*file), leading);
        case Container::Jxl:
            return decode_jxl(std::move(*file));
        case Container::Ico: {
            ByteSource source(std::move(*file));
            return decode_ico(source);
        }
        case Container::Other:
            break;
    }
    const auto format = sniff_image_format(leading.first(std::min<std::size_t>(held, 16)));
    if (!format || !decoded_by_codec_library(*format)) return failure(no_component_text, true);
    ByteSource source(std::move(*file));
    return decode_with_codec(*format, source);
}

}  // namespace vantrell
