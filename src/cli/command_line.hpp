#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/records.hpp"

namespace vantrell {

// vantrell-convert's options and paths.
struct CommandLine {
    ConvertOptions options;
    std::optional<unsigned> jobs;
    std::vector<std::filesystem::path> paths;
};

// What vantrell-convert prints under a line it cannot run with, ending in a newline.
std::string usage_text();

// Arguments arrive as the system gave them (on Windows the UTF-16 command line, not the ANSI
// code page): paths are kept exactly, options read as UTF-8. None, with `problem` saying why,
// for a line the program cannot run with.
std::optional<CommandLine> parse_command_line(const std::vector<std::filesystem::path>& arguments,
                                              std::string& problem);

}  // namespace vantrell
