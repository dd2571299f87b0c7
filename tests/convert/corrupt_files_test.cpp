#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/convert_file.hpp"
#include "support/paths.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vantrell {
namespace {

// What a file of tests/corrupt comes to when it is not a failure.
enum class Outcome { Fails, Converts };

// Files whose harm is all in the colour profile they carry: refused, it leaves a picture that
// converts as if it had none.
struct Row {
    std::string_view name;
    Outcome outcome;
};
constexpr Row not_failing[] = {
    {"png-icc-float-pipeline-of-64-elements-naming-one-curve.png", Outcome::Converts},
    {"png-icc-lut16-grid-claiming-490-mb.png", Outcome::Converts},
};

Outcome expected_outcome(const std::filesystem::path& file) {
    for (const Row& row : not_failing)
        if (file.filename() == row.name) return row.outcome;
    return Outcome::Fails;
}

// Inputs that once crashed, hung or overran a decoder (most found by scripts/fuzz), one file
// each in tests/corrupt: every one fails on its own, with a message, and leaves nothing behind,
// or converts as the table above says.
TEST(CorruptFiles, EachFailsWithAMessageAndWritesNothingUnlessItsRowSaysOtherwise) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(test::corrupt_files_folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        test::TempDir out;
        ConvertOptions options;
        options.out_dir = out.path();
        const auto outcome = convert_file({0, file}, options);
        if (expected_outcome(file) == Outcome::Converts) {
            ASSERT_TRUE(outcome.has_value()) << testing::PrintToString(outcome.error());
            EXPECT_EQ(test::list_names(out.path()).size(), 1u);
            continue;
        }
        ASSERT_FALSE(outcome.has_value()) << *outcome;
        EXPECT_TRUE(test::list_names(out.path()).empty());
        // Windows reads HEIF only with a codec of its own, which Wine has not: such a file asks
        // for it there, and nothing was decoded either.
        if (test::windows_paths() && std::holds_alternative<NeedsExtension>(outcome.error()))
            continue;
        // A message of the file's own: not a fault of ours (Panicked) caught at the top.
        const auto* message = std::get_if<Message>(&outcome.error());
        ASSERT_NE(message, nullptr) << testing::PrintToString(outcome.error());
        EXPECT_FALSE(message->text.empty());
    }
}

}  // namespace
}  // namespace vantrell
