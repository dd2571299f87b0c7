#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/output_format_table.hpp"

namespace vantrell {
namespace {

std::optional<CommandLine> parse(std::vector<std::filesystem::path> arguments,
                                 std::string& problem) {
    return parse_command_line(arguments, problem);
}

// Scripts read the usage; it stays as it was, and --format's values are the rows' names.
TEST(CommandLine, UsageOffersEveryFormatByItsRowsName) {
    EXPECT_EQ(usage_text(),
              "usage: vantrell-convert [--format jpg|png|webp] [--quality N] [--max-edge N] "
              "[--out-dir DIR] [--jobs N] PATH...\n");
    const std::string usage = usage_text();
    const std::string offered =
        usage.substr(usage.find("--format ") + 9, usage.find(']') - usage.find("--format ") - 9);
    std::string named;
    for (const OutputFormatRow& row : output_format_rows()) {
        SCOPED_TRACE(std::string(row.command_line_name));
        named += (named.empty() ? "" : "|") + std::string(row.command_line_name);
        std::string problem;
        const auto line = parse({"--format", std::string(row.command_line_name), "a.png"}, problem);
        ASSERT_TRUE(line.has_value()) << problem;
        EXPECT_EQ(line->options.format, row.format);
    }
    EXPECT_EQ(offered, named);
}

// Any value the settings file could hold is taken as given: the encoder's scale maps it (0 counts
// as 1, above 100 as 100). Past the field's range the line is refused, never wrapped.
TEST(CommandLine, QualityTakesTheFieldsWholeRangeAndRefusesTheRest) {
    for (const unsigned quality : {0u, 1u, 100u, 101u, 255u}) {
        std::string problem;
        const auto line = parse({"--quality", std::to_string(quality), "a.png"}, problem);
        ASSERT_TRUE(line.has_value()) << quality << ": " << problem;
        EXPECT_EQ(line->options.quality, quality);
    }
    for (const char* quality : {"256", "-1", "65536", "ten", "", "9 "}) {
        std::string problem;
        EXPECT_FALSE(parse({"--quality", quality, "a.png"}, problem).has_value()) << quality;
        EXPECT_EQ(problem, "quality must be a number from 0 to 255") << quality;
    }
}

}  // namespace
}  // namespace vantrell
