// Without an imaging component in the system, its part is played by the format table: the
// decoder is chosen by what the file holds, never by its name, and held to that component's
// limits.
#include <array>

#include "convert/codecs/decoders.hpp"
#include "convert/codecs/format_table.hpp"
#include "convert/codecs/posix/avif_rows.hpp"
#include "convert/codecs/posix/heif_grid_rows.hpp"
#include "convert/codecs/posix/jxl_rows.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/system_decoder.hpp"
#include "platform/files.hpp"

namespace vantrell {

SystemDecodeResult decode_with_wic(const std::filesystem::path& path,
                                   std::optional<ImageFormat> failed_in_library) {
    using namespace system_codecs;

    auto file = platform::InputFile::open(path);
    if (!file) return failure(DecodeFailureKind::Unreadable, file.error().text);
    ByteSource source(std::move(*file));

    const auto leading_bytes = read_leading(source);
    if (!leading_bytes) return failure(DecodeFailureKind::Unreadable, leading_bytes.error());
    const std::span<const std::byte> leading = leading_bytes->view();

    if (const FormatRow* row = system_row_for(leading)) return row->system_decode(source);

    const auto format = sniff_image_format(leading);
    if (!format || format_row(*format).decode == nullptr)
        return failure(DecodeFailureKind::CodecMissing);
    // The library has had its say on this file's data (and found it bad); its own text is the
    // one kept.
    if (format == failed_in_library) return failure(DecodeFailureKind::Corrupt);
    return decode_with_library_decoder(*format, source);
}

std::unique_ptr<RowDecoder> system_row_decoder(ByteSource source) {
    const auto leading_bytes = read_leading(source);
    if (!leading_bytes) return nullptr;
    const FormatRow* row = system_row_for(leading_bytes->view());
    if (row == nullptr || !source.seek(0)) return nullptr;
    if (row->system_decode == system_codecs::decode_heif) {
        if (auto grid = system_codecs::heif_grid_rows(source)) return grid;
        if (!source.seek(0)) return nullptr;
        return system_codecs::avif_rows(source);
    }
    if (row->system_decode == system_codecs::decode_jxl)
        return system_codecs::jxl_rows(std::move(source));
    return nullptr;
}

}  // namespace vantrell
