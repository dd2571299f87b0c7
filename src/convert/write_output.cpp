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

}  // namespace

std::expected<std::filesystem::path, std::string> write_output(const DecodedImage& image,
                                                               OutputName name, OutputFormat format,
                                                               std::uint8_t quality) {
    for (;; name = name.next()) {
        std::filesystem::path path = name.path();
        // Claim the name by creating the file: another worker may have taken it since we looked.
        auto file = platform::OutputFile::create_new(path);
        if (!file) {
            if (file.error().already_exists) continue;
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
