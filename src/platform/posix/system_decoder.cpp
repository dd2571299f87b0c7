/*
 * Decodes a picture after looking at its first bytes. decode_with_wic reads up to 32 of them,
 * rewinds the file and lets container_of choose: HEIF, JPEG XL and icons go to decoders of their
 * own, and the rest goes to the codec in the format's row. The open file is moved into whichever
 * branch is taken, so nothing here may use it afterwards.
 */
#include "platform/system_decoder.hpp"

#include <array>

#include "platform/files.hpp"
#include "platform/posix/system_codecs.hpp"

namespace vantrell {

namespace {

enum class Container { Heif, Jxl, Ico, Other };

// Like Windows, the decoder is chosen by what the file holds, never by its name.
Container container_of(std::span<const std::byte> leading) {
    // HEIF and AVIF share the ISO media container; libheif reads both.
    if (container_signature_holds(CodecFamily::Heif, leading)) return Container::Heif;
    if (container_signature_holds(CodecFamily::Jxl, leading)) return Container::Jxl;
    // An icon directory with at least one picture.
    if (sniff_image_format(leading) == ImageFormat::Ico && leading.size() >= 6 &&
        (leading[4] != std::byte{0} || leading[5] != std::byte{0}))
        return Container::Ico;
    return Container::Other;
}

}  // namespace

SystemDecodeResult decode_with_wic(const std::filesystem::path& path) {
    using namespace system_codecs;

    auto file = platform::InputFile::open(path);
    if (!file) return failure(file.error().text);

    std::array<std::byte, 32> leading_bytes{};
    std::size_t held = 0;
    // One read may return fewer bytes than asked for, so this repeats until all 32 are held or the
    // file ends.
    while (held < leading_bytes.size()) {
        auto got = file->read(std::span(leading_bytes).subspan(held));
        if (!got) return failure(got.error().text);
        if (*got == 0) break;
        held += *got;
    }
    if (auto rewound = file->seek(0); !rewound) return failure(rewound.error().text);
    // Only the bytes really read are judged, so the array's zero padding is not taken for content.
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
    const auto format = sniff_image_format(leading);
    // An unknown format and a known one without a decoder end the same way.
    if (!format || format_row(*format).decode == nullptr) return failure(no_component_text, true);
    ByteSource source(std::move(*file));
    return decode_with_codec(*format, source);
}

}  // namespace vantrell
