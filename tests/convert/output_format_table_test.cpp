/*
 * Pins the settings name and command-line name of each output format by looking them up in both
 * tables and checking that near misses find nothing.
 */
#include "convert/output_format_table.hpp"

#include <gtest/gtest.h>

namespace vantrell {
namespace {

// The names are what settings files and scripts already hold: they never change.
TEST(OutputFormatTable, StoredNamesLeadBackToTheirFormat) {
    struct Case {
        OutputFormat format;
        const char* settings_name;
        const char* command_line_name;
    };
    const Case cases[] = {
        {OutputFormat::Jpg, "Jpg", "jpg"},
        {OutputFormat::Png, "Png", "png"},
        {OutputFormat::Webp, "Webp", "webp"},
    };
    // A format added to the table without a case here fails at this count.
    ASSERT_EQ(output_format_rows().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings_name);
        EXPECT_EQ(output_format_row(c.format).settings_name, c.settings_name);
        EXPECT_EQ(output_format_for_settings_name(c.settings_name), c.format);
        EXPECT_EQ(output_format_for_command_line_name(c.command_line_name), c.format);
    }
    // Lookup is exact in case and each kind of name has its own lookup: "jpg" is a command-line
    // name, yet finds nothing as a settings name.
    for (const char* other : {"jpg", "JPG", "jpeg", ""})
        EXPECT_EQ(output_format_for_settings_name(other), std::nullopt) << other;
    for (const char* other : {"Jpg", "JPG", "jpeg", ""})
        EXPECT_EQ(output_format_for_command_line_name(other), std::nullopt) << other;
}

}  // namespace
}  // namespace vantrell
