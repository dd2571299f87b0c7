#pragma once

// What the program knows about each output format, one row per format: how the settings file
// and the command line name it, the extension it is written with, its button's label, the one
// pixel layout its encoder takes, its quality scale and the encoder. Everything else looks the
// formats up here.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "convert/buffered_writer.hpp"
#include "convert/decoded_image.hpp"
#include "convert/output_failure.hpp"
#include "convert/records.hpp"
#include "convert/row_source.hpp"

namespace vantrell {

// Writes one whole file into `out` (the caller flushes) from rows in the row's layout; formats
// without a quality scale ignore `quality`.
using Encoder = EncodeResult (*)(RowSource& rows, std::uint8_t quality, BufferedWriter& out);

// The qualities a format's encoder tells apart. Any quality setting is taken (the settings file
// and the command line hold 0 to 255); one outside the scale counts as its nearer end.
struct QualityScale {
    std::uint8_t lowest;
    std::uint8_t highest;

    constexpr std::uint8_t onto(std::uint8_t quality) const {
        return std::clamp(quality, lowest, highest);
    }
};

struct OutputFormatRow {
    OutputFormat format;
    // How settings.json writes the format (case matters).
    std::string_view settings_name;
    // Written after the dot, lower case.
    std::string_view extension;
    // The value of --format.
    std::string_view command_line_name;
    // The button's text, the same in every language, before its note.
    std::string_view label;
    // What the label adds in parentheses, in the current language: the name of its interface
    // text ("lossless"), which the window looks up (the engine knows no texts). Empty: nothing.
    std::string_view label_note = {};
    // Rgb8 (transparency flattened onto white) or Rgba8.
    PixelLayout layout = PixelLayout::Rgba8;
    // None: the quality setting changes nothing (the window shows its slider only for a scale).
    std::optional<QualityScale> quality = std::nullopt;
    Encoder encode = nullptr;
    // The encoder writes rows as they arrive, so a picture can be decoded strip by strip for it;
    // otherwise it gathers the whole picture first, and the picture is decoded whole.
    bool streams_rows = false;
};

// Every row, in the order of the formats' numeric codes, which is also the selector's order.
std::span<const OutputFormatRow> output_format_rows();

const OutputFormatRow& output_format_row(OutputFormat format);

// The format settings.json writes as `name`; none for any other text.
std::optional<OutputFormat> output_format_for_settings_name(std::string_view name);

// The format `--format name` asks for; none for any other text.
std::optional<OutputFormat> output_format_for_command_line_name(std::string_view name);

}  // namespace vantrell
