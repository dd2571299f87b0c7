// Conversions in a world that gets in the way: folders that take no files, inputs that change
// under the batch, another program writing into the same folder. Each file gets its own clear
// failure; nothing is overwritten, nothing is left half-written and the rest goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch_list/add_paths.hpp"
#include "batch_run/start_batch.hpp"
#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "support/file_rights.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;

class ConversionFaults : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "in");
        // Widths 10, 11, 12: each output tells which input it came from.
        for (std::uint32_t i = 0; i < 3; ++i) {
            const auto path = dir / "in" / ("photo-" + std::to_string(i) + ".png");
            test::write_file(path, decoder_fixtures::encode_png(decoder_fixtures::pattern_image(
                                       10 + i, 8, PixelLayout::Rgb8)));
            inputs.push_back(path);
        }
    }

    std::vector<std::string> arguments(const fs::path& out) const {
        std::vector<std::string> words = {"--format", "png", "--out-dir", out.string()};
        for (const auto& input : inputs)
            words.push_back(input.string());
        return words;
    }

    // Every input as it was written.
    void expect_inputs_untouched() const {
        for (std::uint32_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(test::read_file(inputs[i]),
                      decoder_fixtures::encode_png(
                          decoder_fixtures::pattern_image(10 + i, 8, PixelLayout::Rgb8)));
    }

    // Each line of the run says "failed" for its input and ends in `code`.
    static void expect_each_failed(const test::CommandResult& result, std::size_t count,
                                   const std::string& code) {
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const auto lines = test::lines_of(result.out);
        ASSERT_EQ(lines.size(), count) << result.out;
        for (const auto& line : lines) {
            EXPECT_TRUE(line.starts_with("failed\t")) << line;
            EXPECT_TRUE(line.ends_with(code)) << line;
        }
    }

    test::TempDir dir;
    std::vector<fs::path> inputs;
};

TEST_F(ConversionFaults, AReadOnlyOutputFolderFailsEachFileAndTakesNothing) {
    if (!test::permissions_shut_folders(dir.path()))
        GTEST_SKIP() << "folders without permissions stay open to this process";
    const auto out = dir / "out";
    fs::create_directory(out);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    const auto result = test::run_convert(arguments(out));
    expect_each_failed(result, inputs.size(),
                       test::windows_paths() ? "(os error 5)" : "(os error 13)");
    EXPECT_TRUE(test::list_names(out).empty());
    expect_inputs_untouched();
}

TEST_F(ConversionFaults, AnOutputFolderThatIsAFileFailsEachFileAndStaysAsItWas) {
    const auto out = dir / "out";
    test::write_file(out, "not a folder");
    const auto result = test::run_convert(arguments(out));
    // A file stands where the folder should: ENOTDIR, or Windows' ERROR_ALREADY_EXISTS.
    expect_each_failed(result, inputs.size(),
                       test::windows_paths() ? "(os error 183)" : "(os error 20)");
    EXPECT_EQ(test::read_text(out), "not a folder");
    expect_inputs_untouched();
}

// Listed, then changed before the worker came to it: each converts what is there then, or
// fails alone with its own text.
TEST_F(ConversionFaults, InputsGoneOrReplacedAfterListingConvertWhatIsThereOrFailAlone) {
    BatchState state;
    add_paths(state, std::vector{dir / "in"});
    ASSERT_EQ(state.items.size(), 3u);
    fs::remove(inputs[0]);
    fs::remove(inputs[1]);
    fs::create_directory(inputs[1]);
    test::write_file(inputs[2], decoder_fixtures::encode_png(
                                    decoder_fixtures::pattern_image(30, 8, PixelLayout::Rgb8)));
    ConvertOptions options;
    options.format = OutputFormat::Png;
    options.out_dir = dir / "out";
    ASSERT_GT(start_batch(state, options, nullptr), 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (state.running()) {
        drain_events(state);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto failure_text = [&state](std::size_t i) {
        const auto* failed = std::get_if<Failed>(&state.items[i].status);
        return failed ? std::get<Message>(failed->failure).text : std::string("no failure");
    };
    EXPECT_TRUE(failure_text(0).ends_with("(os error 2)")) << failure_text(0);
    // A folder does not open as a file: EISDIR, or Windows' access denied.
    EXPECT_TRUE(failure_text(1).ends_with(test::windows_paths() ? "(os error 5)" : "(os error 21)"))
        << failure_text(1);
    const auto* done = std::get_if<Done>(&state.items[2].status);
    ASSERT_NE(done, nullptr) << failure_text(2);
    const auto written = decode_with_library(done->output);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->width, 30u);
    EXPECT_EQ(test::list_names(dir / "out"), std::vector<std::string>{"photo-2.png"});
}

// Two programs convert the same photos into one folder at once: each output takes a name of
// its own, every one is whole, and no photo is lost to another's name.
TEST_F(ConversionFaults, TwoProgramsIntoOneFolderEachKeepEveryOutputWhole) {
    // Six inputs of one name, so that every output competes for the same names.
    std::vector<std::string> words = {"--format", "png",       "--jobs",
                                      "3",        "--out-dir", (dir / "out").string()};
    for (std::uint32_t i = 0; i < 6; ++i) {
        const auto path = dir / "same" / std::to_string(i) / "photo.png";
        fs::create_directories(path.parent_path());
        test::write_file(path, decoder_fixtures::encode_png(
                                   decoder_fixtures::pattern_image(20 + i, 8, PixelLayout::Rgb8)));
        words.push_back(path.string());
    }
    test::CommandResult first;
    test::CommandResult second;
    {
        std::jthread other([&] { second = test::run_convert(words); });
        first = test::run_convert(words);
    }
    EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;

    std::map<std::uint32_t, int> widths;
    const auto names = test::list_names(dir / "out");
    EXPECT_EQ(names.size(), 12u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "photo.png" ||
                    (name.starts_with("photo (") && name.ends_with(").png")));
        const auto written = decode_with_library(dir / "out" / test::utf8_path(name));
        ASSERT_TRUE(written) << written.error();
        ++widths[written->width];
    }
    // Each input's picture twice: one from each program.
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(widths[20 + i], 2) << "width " << 20 + i;
}

}  // namespace
}  // namespace vantrell
