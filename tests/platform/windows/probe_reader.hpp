#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace vantrell::test {

// The NUL-separated UTF-8 arguments a probe program wrote, once it has written them (at most a
// minute: Wine starts slowly); none when it never did.
inline std::vector<std::string> wait_for_probe_report(const std::filesystem::path& report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> arguments;
    if (!std::filesystem::exists(report)) return arguments;
    std::string current;
    for (const std::byte b : read_file(report)) {
        if (b == std::byte{0}) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += std::to_integer<char>(b);
        }
    }
    return arguments;
}

}  // namespace vantrell::test
