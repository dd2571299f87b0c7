#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "convert/decoded_image.hpp"
#include "convert/output_failure.hpp"
#include "convert/output_path.hpp"
#include "convert/records.hpp"
#include "convert/row_source.hpp"

namespace vantrell {

// Encodes the picture into a file of its own beside `name` (".vantrell-partial-N.ext"), puts it
// on the disk and only then gives it `name`, never replacing anything: when another writer got
// there first, the next free number (and when the name would be too long for the file system,
// a shorter stem). Then gives it the last-write time of `time_from` (none when that cannot be
// read). Returns the path written. On failure nothing of ours is left behind and the error says
// whether the encoder or the system refused; a name is never seen with half a photo under it.
std::expected<std::filesystem::path, OutputFailure> write_output(
    const DecodedImage& image, OutputName name, OutputFormat format, std::uint8_t quality,
    const std::filesystem::path& time_from);

// The same for rows that arrive one after another, in `format`'s output layout; for a format
// whose encoder streams rows (its row says so); the others are refused.
std::expected<std::filesystem::path, OutputFailure> write_output(
    RowSource& rows, OutputName name, OutputFormat format, std::uint8_t quality,
    const std::filesystem::path& time_from);

}  // namespace vantrell
