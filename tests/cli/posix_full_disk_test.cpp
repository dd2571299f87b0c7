// A disk that fills up while the outputs are written: the files that fit are whole, the ones
// that do not fail with the system's text and leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/decode_input.hpp"
#include "convert/write_output_support.hpp"
#include "support/run_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using test::shell_quote;

// Runs `script` with a small file system of `size` mounted at `mount_point`, private to the
// script and gone with it. Needs the right to mount, or to make a user namespace.
test::CommandResult with_small_disk(const fs::path& mount_point, const std::string& size,
                                    const std::string& script) {
    return test::run_command("unshare --map-root-user --mount --propagation private sh -c " +
                             shell_quote("mount -t tmpfs -o size=" + size + " vantrell-full " +
                                         shell_quote(mount_point.string()) + " || exit 97\n" +
                                         script));
}

TEST(FullDisk, OutputsThatFitAreWholeAndTheRestFailLeavingNothing) {
    test::TempDir dir;
    const auto out = dir / "out";
    fs::create_directory(out);
    if (const auto probe = with_small_disk(out, "64k", "true"); probe.exit_code != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << probe.err;

    // Noise PNGs of about 240 KB each: two fit in 600 KB, the third runs out of room mid-write.
    std::string arguments = "--format png --jobs 1 --out-dir " + shell_quote(out.string());
    for (int i = 0; i < 4; ++i) {
        const auto input = dir / ("noise-" + std::to_string(i) + ".png");
        test::write_file(input, decoder_fixtures::encode_png(noise_picture(300, 200)));
        arguments += ' ';
        arguments += shell_quote(input.string());
    }
    const auto saved = dir / "saved";
    fs::create_directory(saved);
    // The outputs are copied out before the file system goes with the script.
    const std::string script = shell_quote(test::convert_program) + ' ' + arguments +
                               "; code=$?; cp -a " + shell_quote(out.string() + "/.") + ' ' +
                               shell_quote(saved.string()) + "; exit $code";
    const auto run = with_small_disk(out, "600k", script);
    EXPECT_EQ(run.exit_code, 1) << run.err;

    const auto lines = test::lines_of(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    std::size_t written = 0;
    for (const auto& line : lines) {
        const auto fields = test::fields_of(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        if (fields[0] == "ok") {
            ++written;
            const auto output = saved / fs::path(fields[2]).filename();
            const auto decoded = decode_with_library(output);
            ASSERT_TRUE(decoded) << output << ": " << decoded.error();
            EXPECT_EQ(decoded->width, 300u);
        } else {
            EXPECT_EQ(fields[0], "failed");
            EXPECT_EQ(fields[2], "No space left on device (os error 28)");
        }
    }
    EXPECT_GE(written, 1u);
    EXPECT_LT(written, 4u);
    // Only the whole outputs: no partial file is left behind.
    EXPECT_EQ(test::list_names(saved).size(), written);
}

}  // namespace
}  // namespace vantrell
