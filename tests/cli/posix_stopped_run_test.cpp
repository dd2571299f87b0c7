// A run stopped while it writes never leaves a cut photo under an output's name: the output
// takes its name only once it is complete.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "convert/write_output_support.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StoppedRun, LeavesAtMostAPartialFileNeverACutPhoto) {
    test::TempDir dir;
    const auto input = dir / "noise.png";
    // Noise, so that writing the PNG takes a while.
    test::write_file(input, decoder_fixtures::encode_png(noise_picture(2400, 1600)));
    for (const auto delay : {30ms, 120ms, 250ms, 500ms, 900ms}) {
        SCOPED_TRACE(delay.count());
        const fs::path out = dir / ("out-" + std::to_string(delay.count()));
        std::vector<std::string> words = {VANTRELL_CONVERT_EXE, "--format",   "png",
                                          "--out-dir",          out.string(), input.string()};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        if (!fs::exists(out)) continue;
        for (const auto& name : test::list_names(out)) {
            if (name.starts_with(".vantrell-partial-")) continue;
            EXPECT_EQ(name, "noise.png");
            const auto decoded = decode_with_library(out / name);
            ASSERT_TRUE(decoded) << name << ": " << decoded.error();
            EXPECT_EQ(decoded->width, 2400u);
        }
    }
}

}  // namespace
}  // namespace vantrell
