// A run killed while it writes (a crash, a power cut) never leaves a cut photo under an
// output's name: an output takes its name only once it is complete and on the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "convert/write_output_support.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(KilledRun, LeavesAtMostAPartialFileNeverACutPhoto) {
    test::TempDir dir;
    // Noise, so that writing the PNG takes a while.
    const auto input = dir / "noise.png";
    test::write_file(input, decoder_fixtures::encode_png(noise_picture(2400, 1600)));
    for (const auto after : {0ms, 40ms, 150ms}) {
        SCOPED_TRACE(after.count());
        const fs::path out = dir / ("out-" + std::to_string(after.count()));
        auto run = test::StartedProgram::start(
            test::convert_program,
            {"--format", "png", "--jobs", "1", "--out-dir", out.string(), input.string()});
        ASSERT_TRUE(run);
        // Killed once the output is being written, a little later each time.
        bool writing = false;
        for (int i = 0; i < 3000 && !writing; ++i) {
            std::this_thread::sleep_for(5ms);
            writing = test::holds_partial_file(out);
        }
        std::this_thread::sleep_for(after);
        run->kill();
        run->wait();
        ASSERT_TRUE(writing) << "never saw the output being written";

        for (const auto& name : test::list_names(out)) {
            if (name.starts_with(".vantrell-partial-")) continue;
            EXPECT_EQ(name, "noise.png");
            const auto decoded = decode_with_library(out / name);
            ASSERT_TRUE(decoded) << name << ": " << decoded.error();
            EXPECT_EQ(decoded->width, 2400u);
        }
    }

    // What a killed run left is removed by a later run that writes into its folder.
    const fs::path out = dir / "out-150";
    for (const auto& name : test::list_names(out))
        fs::last_write_time(out / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto again = test::run_program(
        test::convert_program, {"--format", "jpg", "--out-dir", out.string(), input.string()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_FALSE(test::holds_partial_file(out));
}

}  // namespace
}  // namespace vantrell
