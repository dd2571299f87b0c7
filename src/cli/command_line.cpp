/*
 * Turns the command line into options, a job count and input paths, and builds the usage text.
 * Parsing is a single pass from left to right that stops at the first problem, describes it in
 * `problem` and returns nothing. Each option except "--" takes the argument after it as its value,
 * and a repeated option overwrites the earlier value.
 */
#include "cli/command_line.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "convert/output_format_table.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "80x" stops at the x and is refused, as are an empty text,
    // a leading space or plus sign, and a value too large for the type.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Every value the options' field holds: the encoder's scale takes the rest of the way.
constexpr unsigned quality_limit = std::numeric_limits<decltype(ConvertOptions::quality)>::max();

}  // namespace

std::string usage_text() {
    std::string formats;
    for (const OutputFormatRow& row : output_format_rows()) {
        // The bar goes before each name but the first, so names a and b give "a|b".
        if (!formats.empty()) formats += '|';
        formats += row.command_line_name;
    }
    return "usage: vantrell-convert [--format " + formats +
           "] [--quality N] [--max-edge N] [--out-dir DIR] [--jobs N] PATH...\n";
}

std::optional<CommandLine> parse_command_line(const std::vector<std::filesystem::path>& arguments,
                                              std::string& problem) {
    CommandLine line;
    bool options_done = false;
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = platform::path_to_utf8_lossy(arguments[i]);
        const std::string_view arg = text;
        // An empty argument and a lone "-" count as paths. After "--" so does everything else,
        // which is how a file whose name begins with a dash can be given.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            // Keeps the original argument; the UTF-8 text may have lost characters and serves for
            // recognising options.
            line.paths.push_back(arguments[i]);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Tested before the name is looked at, so an unknown option at the end of the line is
        // reported as needing a value.
        if (i + 1 >= count) {
            problem = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        // Steps past the value whatever it looks like: in "--out-dir --jobs" the folder is named
        // "--jobs".
        const std::filesystem::path& value_path = arguments[++i];
        const std::string value_text = platform::path_to_utf8_lossy(value_path);
        const std::string_view value = value_text;
        if (arg == "--format") {
            const auto format = output_format_for_command_line_name(value);
            if (!format) {
                problem = "unknown format: " + std::string(value);
                return std::nullopt;
            }
            line.options.format = *format;
        } else if (arg == "--quality") {
            const auto quality = parse_number<unsigned>(value);
            // Parsed as a wider type and compared first, since the cast below would silently turn
            // 300 into 44.
            if (!quality || *quality > quality_limit) {
                problem = "quality must be a number from 0 to " + std::to_string(quality_limit);
                return std::nullopt;
            }
            line.options.quality = static_cast<std::uint8_t>(*quality);
        } else if (arg == "--max-edge") {
            const auto edge = parse_number<std::uint32_t>(value);
            if (!edge) {
                problem = "max-edge must be a whole number of pixels";
                return std::nullopt;
            }
            // Giving an edge length also switches resizing on; 0 is accepted here as a number.
            line.options.resize = true;
            line.options.max_edge = *edge;
        } else if (arg == "--jobs") {
            const auto jobs = parse_number<unsigned>(value);
            if (!jobs || *jobs == 0) {
                problem = "jobs must be a whole number from 1 up";
                return std::nullopt;
            }
            line.jobs = *jobs;
        } else if (arg == "--out-dir") {
            line.options.out_dir = value_path;
        } else {
            problem = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
    }
    // Checked last, so a faulty option is reported ahead of missing paths.
    if (line.paths.empty()) {
        problem = "no input files";
        return std::nullopt;
    }
    return line;
}

}  // namespace vantrell
