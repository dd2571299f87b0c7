#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>
#include <vector>

#include "convert/convert_file.hpp"
#include "support/paths.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

// Inputs that once crashed, hung or overran a decoder (most found by scripts/fuzz), one file
// each in tests/corrupt: every one fails on its own, with a message, and leaves nothing behind.
TEST(CorruptFiles, EachFailsWithAMessageAndWritesNothing) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VANTRELL_CORRUPT_FILES))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        test::TempDir out;
        ConvertOptions options;
        options.out_dir = out.path();
        const auto outcome = convert_file({0, file}, options);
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
