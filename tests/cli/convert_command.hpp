#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/test_paths.hpp"

namespace vantrell::test {

// Runs vantrell-convert. Standard output comes in lines ending in "\n": Windows' console
// programs end theirs in "\r\n".
inline CommandResult run_convert(const std::vector<std::string>& arguments) {
    auto result = run_program(test::convert_program, arguments);
    std::erase(result.out, '\r');
    return result;
}

// A path as the lines show it: on Windows its backslashes doubled.
inline std::string shown(const std::filesystem::path& path) {
    std::string text;
    for (const char c : path.string())
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

// The lines of a program's output, without their ends.
inline std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The tab-separated fields of one line.
inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');)
        fields.push_back(field);
    return fields;
}

// Whether the folder holds an output still being written (or left by a killed run).
inline bool holds_partial_file(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(".vantrell-partial-")) return true;
    return false;
}

}  // namespace vantrell::test
