#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "convert/codec_families.hpp"
#include "convert/output_failure.hpp"

namespace vantrell {

// Every output format, in the order of its numeric code (0, 1, 2…), which is fixed: settings and
// the format selector rely on it. Each has its row in output_format_table.cpp, which does not
// compile with a row too few or too many.
#define VANTRELL_OUTPUT_FORMATS(row) row(Jpg) row(Png) row(Webp)

enum class OutputFormat : std::uint8_t {
#define VANTRELL_VARIANT(variant) variant,
    VANTRELL_OUTPUT_FORMATS(VANTRELL_VARIANT)
#undef VANTRELL_VARIANT
};

inline constexpr std::size_t output_format_count = 0
#define VANTRELL_ONE(variant) +1
    VANTRELL_OUTPUT_FORMATS(VANTRELL_ONE)
#undef VANTRELL_ONE
    ;

// File extension written for a format, always lower case (its row in output_format_table).
std::string_view extension(OutputFormat format);

class TakenNames;
class AbandonedPartials;

// The options one batch runs with, copied from the settings when the batch starts.
struct ConvertOptions {
    OutputFormat format = OutputFormat::Jpg;
    std::uint8_t quality = 90;
    bool resize = false;
    std::uint32_t max_edge = 2048;
    std::optional<std::filesystem::path> out_dir;
    // Shared by the batch's files; none: each output name is looked for from the first.
    std::shared_ptr<TakenNames> taken_names;
    // Shared by the batch's files; none: stopped runs' partial outputs are left where they are.
    std::shared_ptr<AbandonedPartials> abandoned_partials;

    // The longest-side limit in force: only when resizing is on and the limit is not 0.
    std::optional<std::uint32_t> shrink_limit() const;
};

struct ConvertJob {
    std::size_t index = 0;
    std::filesystem::path path;
};

struct NeedsExtension {
    CodecFamily family;
    bool operator==(const NeedsExtension&) const = default;
};

struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};

// An unexpected fault inside one file's conversion (an exception out of a library, an allocation
// that threw): it ends that file alone.
struct Panicked {
    bool operator==(const Panicked&) const = default;
};

// No worker could be started, so the file was never tried.
struct NotStarted {
    bool operator==(const NotStarted&) const = default;
};

// `Message`: the picture could not be read; `OutputFailure`: it was read but not written.
using ConvertFailure = std::variant<NeedsExtension, Message, OutputFailure, Panicked, NotStarted>;

inline constexpr std::string_view panicked_text = "decoder panicked";
inline constexpr std::string_view not_started_text = "No worker could be started for this file";

// The failure as one text: a message's own, the fixed text of the other kinds, the name of the
// family a missing codec belongs to ("heif"…, from its row).
std::string failure_text(const ConvertFailure& failure);

// The text a reader or a writer gave for this file, none for the kinds whose text is fixed.
const std::string* failure_detail(const ConvertFailure& failure);

// The written file's path, or why the file was not converted.
using ConvertOutcome = std::expected<std::filesystem::path, ConvertFailure>;

struct ConvertEvent {
    std::size_t index = 0;
    ConvertOutcome result;
};

}  // namespace vantrell
