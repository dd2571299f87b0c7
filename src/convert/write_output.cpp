#include "convert/write_output.hpp"

#include <utility>

#include "convert/buffered_writer.hpp"
#include "convert/codecs/encoders.hpp"
#include "platform/files.hpp"

namespace vantrell {

namespace {

EncodeResult encode(const DecodedImage& image, OutputFormat format, std::uint8_t quality,
                    BufferedWriter& out) {
    switch (format) {
        case OutputFormat::Jpg:
            return encode_jpeg(image, quality, out);
        case OutputFormat::Png:
            return encode_png(image, out);
        case OutputFormat::Webp:
            return encode_webp(image, out);
    }
    return encode_png(image, out);
}

EncodeResult encode_into(platform::OutputFile& file, const DecodedImage& image, OutputFormat format,
                         std::uint8_t quality) {
    BufferedWriter out(file);
    if (auto encoded = encode(image, format, quality, out); !encoded) return encoded;
    if (!out.flush()) return std::unexpected(out.error()->text);
    // A failing close can mean the data never reached the disk: as bad as a failed write.
    if (auto closed = file.close(); !closed) return std::unexpected(std::move(closed.error().text));
    return {};
}

// The stem less its last character (all bytes of it: the stem is UTF-8); false when nothing
// would be left.
bool drop_last_character(std::string& stem) {
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
        stem.pop_back();
    if (!stem.empty()) stem.pop_back();
    return !stem.empty();
}

}  // namespace

std::expected<std::filesystem::path, std::string> write_output(const DecodedImage& image,
                                                               OutputName name, OutputFormat format,
                                                               std::uint8_t quality) {
    for (;;) {
        std::filesystem::path path = name.path();
        // Claim the name by creating the file: another worker may have taken it since we looked.
        auto file = platform::OutputFile::create_new(path);
        if (!file) {
            if (file.error().already_exists) {
                name = name.next();
                continue;
            }
            // A photo whose name is at the file system's limit: a longer extension or a number
            // would not fit, so the stem gives up characters from its end.
            if (file.error().name_too_long && drop_last_character(name.stem)) continue;
            return std::unexpected(std::move(file.error().text));
        }
        if (auto written = encode_into(*file, image, format, quality); !written) {
            (void)file->close();
            platform::remove_file(path);
            return std::unexpected(std::move(written.error()));
        }
        return path;
    }
}

}  // namespace vantrell
