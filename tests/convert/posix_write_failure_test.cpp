/*
 * Checks that a conversion which runs out of room while writing reports the write's own error and
 * leaves no file behind. A guard object lowers the process's soft file size limit for the length
 * of one conversion, and the kernel then refuses with EFBIG the write that would cross it. The
 * first test hands a decoded picture straight to the writer; the second converts a PNG in strips,
 * under both thread settings. Results are examined once the guard's scope has closed and the old
 * limit is back.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <expected>
#include <filesystem>
#include <string>

#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/streamed_picture.hpp"
#include "convert/write_output.hpp"
#include "convert/write_output_support.hpp"
#include "platform/os_error.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;

// Lowers this process's file size limit, so that writes fail part way like on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
        // write return EFBIG instead, so this has to be in place before the limit drops.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Only the soft limit moves. An unprivileged process may raise that again up to the hard
        // limit, which the destructor relies on.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so that the low limit never meets the default
        // signal action.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(WriteOutput, WriteFailureRemovesTheHalfWrittenFile) {
    const DecodedImage image = noise_picture(200, 150);
    for (OutputFormat format : all_formats) {
        SCOPED_TRACE(std::string(extension(format)));
        test::TempDir dir;
        std::expected<fs::path, OutputFailure> written;
        {
            const FileSizeLimit limit(20000);
            written = write_output(image, name_in(dir.path(), "photo", format), format, 100, {});
        }
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(),
                  OutputFailure(OutputFailureKind::WriteFailed, platform::os_error_text(EFBIG)));
        EXPECT_TRUE(test::list_names(dir.path()).empty());
    }
}

// The encoder stops at the failing write while the decoder may be strips ahead of it on a
// thread of its own: the failure is the write's, the decoder stops, nothing is left.
TEST(WriteOutput, AWriteFailingPartWayThroughAPictureInStripsIsTheWritesFailure) {
    test::TempDir dir;
    const auto input = dir / "tall.png";
    test::write_file(input, decoder_fixtures::encode_png(noise_picture(200, 600)));
    for (const OutputFormat format : {OutputFormat::Jpg, OutputFormat::Png}) {
        for (const StripThreads threads : {StripThreads::SpareCore, StripThreads::One}) {
            SCOPED_TRACE(std::string(extension(format)));
            const test::TempDir out;
            ConvertOptions options;
            options.format = format;
            options.out_dir = out.path();
            std::optional<ConvertOutcome> converted;
            {
                const FileSizeLimit limit(20000);
                converted = convert_in_strips({0, input}, options, threads);
            }
            // Two layers: the outer value says that the strip path took the picture on, the inner
            // one whether a file came out of it.
            ASSERT_TRUE(converted.has_value());
            ASSERT_FALSE(converted->has_value());
            EXPECT_EQ(converted->error(),
                      ConvertFailure(OutputFailure{OutputFailureKind::WriteFailed,
                                                   platform::os_error_text(EFBIG)}));
            EXPECT_TRUE(test::list_names(out.path()).empty());
        }
    }
}

}  // namespace
}  // namespace vantrell
