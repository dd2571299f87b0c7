#pragma once

// What the program knows about each output format, one row per format: how the settings file
// and the command line name it, the extension it is written with, its button's label, the one
// pixel layout its encoder takes and the encoder. Everything else looks the formats up here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "convert/buffered_writer.hpp"
#include "convert/codecs/encoders.hpp"
#include "convert/decoded_image.hpp"
#include "convert/records.hpp"

namespace vantrell {

// Writes one whole file into `out` (the caller flushes); formats without a quality ignore it.
using Encoder = EncodeResult (*)(const DecodedImage& image, std::uint8_t quality,
                                 BufferedWriter& out);

// The same for rows that arrive one after another; formats whose encoder takes the whole picture
// at once have none.
using RowEncoder = EncodeResult (*)(RowSource& rows, std::uint8_t quality, BufferedWriter& out);

// What a label adds in parentheses, in the current language: the engine knows no texts, so the
// row names the entry and the window looks it up.
enum class LabelNote : std::uint8_t { None, Lossless };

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
    LabelNote label_note = LabelNote::None;
    // Rgb8 (transparency flattened onto white) or Rgba8.
    PixelLayout layout = PixelLayout::Rgba8;
    // Whether the quality setting changes the file (the window shows its slider only then).
    bool uses_quality = false;
    Encoder encode = nullptr;
    RowEncoder encode_rows = nullptr;
};

// Every row, in the order of the formats' numeric codes, which is also the selector's order.
std::span<const OutputFormatRow> output_format_rows();

const OutputFormatRow& output_format_row(OutputFormat format);

// The format settings.json writes as `name`; none for any other text.
std::optional<OutputFormat> output_format_for_settings_name(std::string_view name);

// The format `--format name` asks for; none for any other text.
std::optional<OutputFormat> output_format_for_command_line_name(std::string_view name);

}  // namespace vantrell
