// vantrell-convert: the conversion engine from the command line, for scripts and benchmarks.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_file.hpp"
#include "convert/records.hpp"
#include "platform/startup.hpp"
#include "platform/system_info.hpp"

namespace {

using vantrell::CodecFamily;
using vantrell::ConvertOptions;
using vantrell::OutputFormat;

constexpr std::string_view usage =
    "usage: vantrell-convert [--format jpg|png|webp] [--quality N] [--max-edge N] "
    "[--out-dir DIR] PATH...\n";

struct CommandLine {
    ConvertOptions options;
    std::vector<std::filesystem::path> paths;
};

template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<CommandLine> parse(int argc, char** argv, std::string& problem) {
    CommandLine line;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            line.paths.emplace_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (i + 1 >= argc) {
            problem = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        if (arg == "--format") {
            if (value == "jpg") {
                line.options.format = OutputFormat::Jpg;
            } else if (value == "png") {
                line.options.format = OutputFormat::Png;
            } else if (value == "webp") {
                line.options.format = OutputFormat::Webp;
            } else {
                problem = "unknown format: " + std::string(value);
                return std::nullopt;
            }
        } else if (arg == "--quality") {
            const auto quality = parse_number<unsigned>(value);
            if (!quality || *quality > 255) {
                problem = "quality must be a number from 0 to 255";
                return std::nullopt;
            }
            line.options.quality = static_cast<std::uint8_t>(*quality);
        } else if (arg == "--max-edge") {
            const auto edge = parse_number<std::uint32_t>(value);
            if (!edge) {
                problem = "max-edge must be a whole number of pixels";
                return std::nullopt;
            }
            line.options.resize = true;
            line.options.max_edge = *edge;
        } else if (arg == "--out-dir") {
            line.options.out_dir = std::filesystem::path(value);
        } else {
            problem = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
    }
    if (line.paths.empty()) {
        problem = "no input files";
        return std::nullopt;
    }
    return line;
}

std::string_view family_name(CodecFamily family) {
    switch (family) {
        case CodecFamily::Heif:
            return "heif";
        case CodecFamily::Avif:
            return "avif";
        case CodecFamily::Jxl:
            return "jxl";
    }
    return "heif";
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

int main(int argc, char** argv) {
    vantrell::platform::tune_process_memory(argv);
    std::string problem;
    const auto line = parse(argc, argv, problem);
    if (!line) {
        std::fprintf(stderr, "vantrell-convert: %s\n%.*s", problem.c_str(),
                     static_cast<int>(usage.size()), usage.data());
        return 2;
    }

    const bool show_progress = vantrell::platform::stderr_is_terminal();
    const std::size_t total = line->paths.size();
    bool all_converted = true;
    for (std::size_t i = 0; i < total; ++i) {
        const auto& input = line->paths[i];
        const auto outcome = vantrell::convert_file({i, input}, line->options);
        const std::string shown = input.string();
        if (outcome) {
            std::printf("ok\t%s\t%s\n", shown.c_str(), outcome->string().c_str());
        } else {
            all_converted = false;
            if (const auto* needs = std::get_if<vantrell::NeedsExtension>(&outcome.error())) {
                const auto name = family_name(needs->family);
                std::printf("needs-extension\t%s\t%.*s\n", shown.c_str(),
                            static_cast<int>(name.size()), name.data());
            } else {
                const auto& message = std::get<vantrell::Message>(outcome.error());
                std::printf("failed\t%s\t%s\n", shown.c_str(), first_line(message.text).c_str());
            }
        }
        std::fflush(stdout);
        if (show_progress) std::fprintf(stderr, "\r%zu of %zu files done", i + 1, total);
    }
    if (show_progress) std::fputc('\n', stderr);
    return all_converted ? 0 : 1;
}
