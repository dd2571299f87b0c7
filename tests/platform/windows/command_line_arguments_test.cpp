#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

// The NUL-separated UTF-8 arguments the probe wrote, once it has written them.
std::vector<std::string> wait_for_report(const std::filesystem::path& report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> arguments;
    if (!std::filesystem::exists(report)) return arguments;
    std::string current;
    for (const std::byte b : test::read_file(report)) {
        if (b == std::byte{0}) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += std::to_integer<char>(b);
        }
    }
    return arguments;
}

TEST(CommandLineArguments, AreTheUtf16CommandLineAfterTheProgram) {
    const auto self = executable_path();
    ASSERT_TRUE(self);
    const auto probe = self->parent_path() / L"vantrell_arguments_probe.exe";
    ASSERT_TRUE(std::filesystem::exists(probe));
    test::TempDir dir;
    const auto report = dir.path() / L"r\u00E9port \u5199.bin";

    // Names no ANSI code page holds, and the splitting rules' blanks, quotes and backslashes.
    const std::vector<std::string> arguments{
        "--auto-update",
        "C:\\Photos\\\xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x93\xB7.heic",
        "two words",
        "",
        "say \"hi\"",
        "C:\\with space\\",
        "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg",
    };
    std::vector<std::string> command{reinterpret_cast<const char*>(report.u8string().c_str())};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto launched = launch_detached(probe, command);
    ASSERT_TRUE(launched) << launched.error().text;
    EXPECT_EQ(wait_for_report(report), arguments);
}

}  // namespace
}  // namespace vantrell::platform
