/*
 * Holds the fixed table of output formats and the lookups into it. A format's numeric code is its
 * index, which compile-time checks guarantee, while names from the settings file or command line
 * are found by a linear search over one chosen column. The small functions ahead of the table give
 * the encoders the one signature its encode column needs.
 */
#include "convert/output_format_table.hpp"

#include <algorithm>
#include <cstddef>

#include "convert/codecs/encoders.hpp"

namespace vantrell {

namespace {

EncodeResult encode_jpeg_rows(RowSource& rows, std::uint8_t quality, BufferedWriter& out) {
    return encode_jpeg(rows, quality, out);
}

// The quality is dropped here, in step with the table row, which leaves its quality scale empty.
EncodeResult encode_png_rows(RowSource& rows, std::uint8_t, BufferedWriter& out) {
    return encode_png(rows, out);
}

EncodeResult encode_webp_rows(RowSource& rows, std::uint8_t, BufferedWriter& out) {
    return encode_webp(rows, out);
}

constexpr OutputFormatRow rows[] = {
    // libjpeg's scale: its tables are scaled from 1 (coarsest) to 100 (every entry 1).
    {.format = OutputFormat::Jpg,
     .settings_name = "Jpg",
     .extension = "jpg",
     .command_line_name = "jpg",
     .label = "JPG",
     .layout = PixelLayout::Rgb8,
     .quality = QualityScale{.lowest = 1, .highest = 100},
     .encode = encode_jpeg_rows,
     .streams_rows = true},
    {.format = OutputFormat::Png,
     .settings_name = "Png",
     .extension = "png",
     .command_line_name = "png",
     .label = "PNG",
     .layout = PixelLayout::Rgba8,
     .encode = encode_png_rows,
     .streams_rows = true},
    // The lossless encoder takes the whole picture at once.
    {.format = OutputFormat::Webp,
     .settings_name = "Webp",
     .extension = "webp",
     .command_line_name = "webp",
     .label = "WebP",
     .label_note = "lossless",
     .layout = PixelLayout::Rgba8,
     .encode = encode_webp_rows,
     .streams_rows = false},
};

// A row's place is its format's code: the lookup below indexes by it.
constexpr bool rows_in_code_order() {
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (static_cast<std::size_t>(rows[i].format) != i) return false;
    return true;
}
static_assert(rows_in_code_order());
// The order check alone would still pass with the last row absent, and indexing by that format
// would then read past the end.
static_assert(std::size(rows) == output_format_count, "every output format has one row");

// `name` selects the member to compare, so both name lookups share this search. The match is
// exact, case included: "Jpg" is found among the settings names but not among the command line
// names.
std::optional<OutputFormat> find_format(std::string_view OutputFormatRow::*name,
                                        std::string_view wanted) {
    const auto row = std::ranges::find(rows, wanted, name);
    if (row == std::ranges::end(rows)) return std::nullopt;
    return row->format;
}

}  // namespace

std::span<const OutputFormatRow> output_format_rows() {
    return rows;
}

// No range check: `format` must be one of the enumerators, so numbers from outside have to be
// validated before they are cast to it.
const OutputFormatRow& output_format_row(OutputFormat format) {
    return rows[static_cast<std::size_t>(format)];
}

std::optional<OutputFormat> output_format_for_settings_name(std::string_view name) {
    return find_format(&OutputFormatRow::settings_name, name);
}

std::optional<OutputFormat> output_format_for_command_line_name(std::string_view name) {
    return find_format(&OutputFormatRow::command_line_name, name);
}

}  // namespace vantrell
