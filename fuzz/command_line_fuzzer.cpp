// vantrell-convert's command line: the input is its arguments, separated by NUL bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::filesystem::path> arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        arguments.emplace_back(std::string(rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    std::string problem;
    const auto line = vantrell::parse_command_line(arguments, problem);
    // A line runs with at least one path; a refused one says why.
    if (line ? line->paths.empty() : problem.empty()) std::abort();
    return 0;
}
