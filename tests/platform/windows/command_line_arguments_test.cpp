/*
 * Starts a small probe program with known arguments and checks that the list it reports back
 * equals the list it was sent. The report's path goes first, the tested arguments follow; the
 * probe writes all but the first into that file, and the test waits for it and compares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "probe_reader.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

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
    // The command takes UTF-8 bytes in plain char strings, so the path's UTF-8 text is
    // reinterpreted, not converted.
    std::vector<std::string> command{reinterpret_cast<const char*>(report.u8string().c_str())};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto launched = launch_detached(probe, command);
    ASSERT_TRUE(launched) << launched.error().text;
    EXPECT_EQ(test::wait_for_probe_report(report), arguments);
}

}  // namespace
}  // namespace vantrell::platform
