// Someone who may write into the output folder (a shared folder, /tmp) swaps the output's name
// for a link or a pipe the moment it appears.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;

constexpr time_t input_time = 1'500'000'000;
constexpr time_t victim_time = 1'650'000'000;

void set_modified(const fs::path& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

time_t modified(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec;
}

// Waits for `name` to be given in `folder` and at once moves it aside to `aside` and puts a
// link to `victim` (or a pipe, held open for reading so that nothing waits on it) in its place.
// Ends when told to, so every wait is bounded by the run it watches.
class NameSwapper {
  public:
    NameSwapper(const fs::path& folder, std::string name, fs::path aside, fs::path victim,
                bool pipe)
        : folder_(folder),
          name_(std::move(name)),
          aside_(std::move(aside)),
          victim_(std::move(victim)),
          pipe_(pipe),
          watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_GE(watch_, 0);
        EXPECT_GE(::inotify_add_watch(watch_, folder_.c_str(), IN_MOVED_TO | IN_CREATE), 0);
        thread_ = std::thread([this] { run(); });
    }
    ~NameSwapper() {
        stop();
        if (reader_ >= 0) ::close(reader_);
        ::close(watch_);
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool swapped() const { return swapped_; }

  private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        while (!done_ && !swapped_) {
            pollfd ready{watch_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::read(watch_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || name_ != event->name) continue;
                swap();
                return;
            }
        }
    }

    void swap() {
        const fs::path path = folder_ / name_;
        if (::rename(path.c_str(), aside_.c_str()) != 0) return;
        if (pipe_) {
            if (::mkfifo(path.c_str(), 0600) != 0) return;
            reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else if (::symlink(victim_.c_str(), path.c_str()) != 0) {
            return;
        }
        swapped_ = true;
    }

    fs::path folder_;
    std::string name_;
    fs::path aside_, victim_;
    bool pipe_;
    int watch_;
    int reader_ = -1;
    std::atomic<bool> done_{false}, swapped_{false};
    std::thread thread_;
};

// The input's time goes to the file written, by its handle: never to what a link at its name
// leads to, and never through a pipe there (which would hold the run until someone read it).
// The swap races the writer; whenever it wins in time, the old way failed here.
TEST(SwappedOutputName, TheTimeGoesToTheFileWrittenAndNothingElse) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        test::TempDir dir;
        fs::create_directories(dir / "out");
        test::write_file(dir / "a.png",
                         decoder_fixtures::encode_png(
                             decoder_fixtures::pattern_image(64, 64, PixelLayout::Rgb8)));
        set_modified(dir / "a.png", input_time);
        test::write_file(dir / "victim.txt", "the user's");
        set_modified(dir / "victim.txt", victim_time);

        NameSwapper swapper(dir / "out", "a.jpg", dir / "out" / "moved.jpg", dir / "victim.txt",
                            pipe);
        const auto result = test::run_convert(
            {"--format", "jpg", "--out-dir", (dir / "out").string(), (dir / "a.png").string()});
        swapper.stop();

        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(modified(dir / "victim.txt"), victim_time);
        if (!swapper.swapped()) continue;  // the system was too busy to watch in time
        EXPECT_EQ(modified(dir / "out" / "moved.jpg"), input_time);
        if (pipe) {
            EXPECT_NE(modified(dir / "out" / "a.jpg"), input_time);
        }
    }
}

}  // namespace
}  // namespace vantrell
