// Paths that name a pipe or a device instead of a file: opening one for reading could wait for a
// writer forever or never reach an end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>

#include "batch_list/add_paths.hpp"
#include "convert/convert_file.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `work`, which must not wait on the pipe at `fifo`. Should it block in an open, a writer
// appears after a while to let it go, and the test fails instead of hanging.
template <typename Work>
auto without_waiting(const fs::path& fifo, Work work) {
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "waited for a writer of " << fifo;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return result.get();
}

class SpecialFiles : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }

    test::TempDir dir;
    fs::path fifo = dir / "pipe.jpg";
};

TEST_F(SpecialFiles, APipeOrADeviceDoesNotOpenAsAnInput) {
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(path);
        const auto opened = without_waiting(fifo, [&] { return platform::InputFile::open(path); });
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text, platform::not_a_file_text);
    }
    test::write_file(dir / "real.jpg", "x");
    EXPECT_TRUE(platform::InputFile::open(dir / "real.jpg"));
}

TEST_F(SpecialFiles, ConvertingAPipeNamedLikeAPhotoFailsAtOnce) {
    fs::create_symlink("/dev/zero", dir / "zero.png");
    for (const fs::path& path : {fifo, dir / "zero.png"}) {
        SCOPED_TRACE(path);
        const auto outcome = without_waiting(fifo, [&] { return convert_file({0, path}, {}); });
        ASSERT_FALSE(outcome);
        const auto* message = std::get_if<Message>(&outcome.error());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text, platform::not_a_file_text);
    }
    EXPECT_EQ(test::list_names(dir.path()), (std::vector<std::string>{"pipe.jpg", "zero.png"}));
}

TEST_F(SpecialFiles, AFolderWalkSkipsPipesAndDevicesButANamedOneIsListed) {
    test::write_file(dir / "photo.jpg", "x");
    fs::create_symlink("/dev/null", dir / "null.png");
    BatchState walked;
    add_paths(walked, std::vector{dir.path()});
    ASSERT_EQ(walked.items.size(), 1u);
    EXPECT_EQ(walked.items[0].path, dir / "photo.jpg");

    BatchState named;
    add_paths(named, std::vector{fifo});
    ASSERT_EQ(named.items.size(), 1u);
    EXPECT_EQ(named.items[0].path, fifo);
}

TEST_F(SpecialFiles, SettingsFromAPipeOrAnEndlessDeviceAreTheDefaults) {
    const test::ScopedVariable local("LOCALAPPDATA", dir.path().c_str());
    fs::create_directories(dir / "Vantrell");
    for (const fs::path& target : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(target);
        fs::remove(dir / "Vantrell" / "settings.json");
        fs::create_symlink(target, dir / "Vantrell" / "settings.json");
        EXPECT_EQ(without_waiting(fifo, [] { return Settings::load(); }), Settings{});
    }
}

}  // namespace
}  // namespace vantrell
