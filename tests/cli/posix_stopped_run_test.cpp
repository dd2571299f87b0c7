// A run asked to stop takes the outputs it was writing with it; a run whose reader left ends
// without a cut file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "convert/write_output_support.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts vantrell-convert writing PNGs of `inputs` into `out`, one at a time; its standard
// output goes where `actions` say.
pid_t start_convert(const fs::path& out, const std::vector<fs::path>& inputs,
                    const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<std::string> words = {test::convert_program, "--format",  "png", "--jobs", "1",
                                      "--out-dir",           out.string()};
    for (const auto& input : inputs)
        words.push_back(input.string());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

class StoppedRun : public testing::Test {
  protected:
    void SetUp() override {
        // Noise, so that writing the PNG takes a while.
        test::write_file(input, decoder_fixtures::encode_png(noise_picture(2400, 1600)));
    }

    test::TempDir dir;
    fs::path input = dir / "noise.png";
};

// Asked to stop (Ctrl+C, a terminal closing, the system shutting down), the run takes the
// outputs it was writing with it.
TEST_F(StoppedRun, AStopRequestRemovesTheOutputsBeingWritten) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const fs::path out = dir / ("out-" + std::to_string(signal_number));
        // Three photos, one at a time: the run is still busy when the signal comes, however
        // late a loaded machine lets this test send it.
        std::vector<fs::path> inputs = {input};
        for (const char* name : {"second.png", "third.png"}) {
            inputs.push_back(dir / name);
            fs::copy_file(input, inputs.back(), fs::copy_options::skip_existing);
        }
        const pid_t pid = start_convert(out, inputs);
        ASSERT_GT(pid, 0);
        bool writing = false;
        for (int i = 0; i < 1000 && !writing; ++i) {
            std::this_thread::sleep_for(10ms);
            writing = test::holds_partial_file(out);
        }
        ::kill(pid, signal_number);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(writing) << "never saw the output being written";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_FALSE(test::holds_partial_file(out));
        // Outputs finished before the signal came are whole.
        for (const auto& name : test::list_names(out))
            EXPECT_TRUE(decode_with_library(out / name)) << name;
    }
}

// A reader that goes away (`vantrell-convert … | head -1`) ends the run without killing it in
// the middle of a write: the file in hand is finished, no further one is started.
TEST_F(StoppedRun, AClosedStandardOutputEndsTheRunCleanly) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);  // no reader at all
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    const fs::path out = dir / "out";
    std::vector<fs::path> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(dir / ("copy" + std::to_string(i) + ".png"));
        fs::copy_file(input, inputs.back());
    }
    const pid_t pid = start_convert(out, inputs, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(test::holds_partial_file(out));
    const auto written = test::list_names(out);
    EXPECT_LT(written.size(), inputs.size()) << "the run went on after its reader left";
    for (const auto& name : written)
        EXPECT_TRUE(decode_with_library(out / name)) << name;
}

}  // namespace
}  // namespace vantrell
