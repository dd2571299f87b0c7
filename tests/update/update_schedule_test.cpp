/*
 * Checks when an automatic update check is due and what schedule_check does to the saved settings
 * around a launch. The first test gives update_due settings held in memory and a time. The
 * Schedule tests go through the settings file instead: they save or write one, call schedule_check
 * with a fixed time and a launch callback, and load the file again to see what is left. The last
 * two tests look at the clock and the version text.
 */
#include "update/update.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/settings.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"
#include "version.h"

namespace vantrell::update {
namespace {

using test::ScopedVariable;

constexpr std::uint64_t now = 1'700'000'000;

TEST(UpdateDue, AFullDaySinceTheLastStampWithUpdatesOn) {
    // A stamp of 0 needs no case of its own: now - 0 is far more than 86400 seconds. With the
    // clock at 0 as well, nothing has passed and nothing is due. The times are unsigned, so
    // subtracting a stamp of now + 1000 from now would wrap to a huge number and look long
    // overdue.
    const struct {
        const char* name;
        bool auto_update;
        std::uint64_t last_check;
        std::uint64_t now;
        bool due;
    } cases[] = {
        {"never checked", true, 0, now, true},
        {"exactly a day ago", true, now - 86400, now, true},
        {"a second short of a day", true, now - 86399, now, false},
        {"just now", true, now, now, false},
        {"stamp in the future (clock set back)", true, now + 1000, now, false},
        {"... until a day after that stamp", true, now + 1000, now + 1000 + 86400, true},
        {"... a second before", true, now + 1000, now + 1000 + 86399, false},
        {"updates off, never checked", false, 0, now, false},
        {"updates off, long ago", false, 1, now, false},
        {"clock before 1970", true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.auto_update = c.auto_update;
        settings.last_update_check = c.last_check;
        EXPECT_EQ(update_due(settings, c.now), c.due);
    }
}

// Settings in a folder of the test's own.
class Schedule : public testing::Test {
  protected:
    // Declared before the variable, whose initializer reads its path; members are destroyed in
    // reverse, so the variable goes first and the folder after it.
    test::TempDir dir;
    ScopedVariable local_app_data{"LOCALAPPDATA", dir.path().string().c_str()};

    // Goes through the file because schedule_check is given only a time and a callback, not the
    // settings.
    static void store(bool auto_update, std::uint64_t last_check) {
        Settings settings;
        settings.auto_update = auto_update;
        settings.last_update_check = last_check;
        settings.save();
    }
};

TEST_F(Schedule, StampsTheSettingsBeforeItLaunches) {
    store(true, 0);
    std::uint64_t stamp_seen_by_launch = 0;
    int launches = 0;
    // The callback loads the file in the middle of the call, which is what shows the order: a
    // stamp saved after the launch would be seen here as 0.
    EXPECT_TRUE(schedule_check(now, [&] {
        ++launches;
        stamp_seen_by_launch = Settings::load().last_update_check;
    }));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(stamp_seen_by_launch, now);
    EXPECT_EQ(Settings::load().last_update_check, now);
}

TEST_F(Schedule, TwoStartsWithinADayLaunchOnce) {
    store(true, 0);
    int launches = 0;
    schedule_check(now, [&] { ++launches; });
    // One second short of a day after the stamp of the first call; the third call comes at exactly
    // 86400 seconds and launches.
    schedule_check(now + 86399, [&] { ++launches; });
    EXPECT_EQ(launches, 1);
    schedule_check(now + 86400, [&] { ++launches; });
    EXPECT_EQ(launches, 2);
}

TEST_F(Schedule, UpdatesOffNeitherLaunchesNorTouchesTheStamp) {
    // With updates on, the first two stamps would be due, so only the switch holds the launch
    // back.
    for (const std::uint64_t last_check : {std::uint64_t{0}, now - 86400 * 30, now + 5}) {
        store(false, last_check);
        EXPECT_FALSE(schedule_check(now, [] { FAIL() << "launched"; }));
        EXPECT_EQ(Settings::load().last_update_check, last_check);
        EXPECT_FALSE(Settings::load().auto_update);
    }
}

TEST_F(Schedule, AStampInTheFutureIsKept) {
    store(true, now + 5000);
    EXPECT_FALSE(schedule_check(now, [] { FAIL() << "launched"; }));
    EXPECT_EQ(Settings::load().last_update_check, now + 5000);
}

// A later version's file, or one this version cannot read at all: the start neither launches
// an update the user had switched off nor saves defaults over the file.
TEST_F(Schedule, AFileThisVersionCannotFullyReadSwitchesNoUpdateOn) {
    // An unknown format, an unknown language, a switch that is no boolean, and a text that is no
    // JSON. The last two give no usable value for the switch, and it still has to load as off.
    const std::string texts[] = {
        R"({"auto_update": false, "format": "avif", "out_dir": "/photos/out"})",
        R"({"auto_update": false, "language": "de", "out_dir": "/photos/out"})",
        R"({"auto_update": "never", "out_dir": "/photos/out"})",
        "auto_update = false",
    };
    const auto file = settings_path();
    std::filesystem::create_directories(file.parent_path());
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        test::write_file(file, text);
        EXPECT_FALSE(schedule_check(now, [] { FAIL() << "launched"; }));
        // Compares the whole text, so even a new stamp written into the file would fail.
        EXPECT_EQ(test::read_text(file), text);
        EXPECT_FALSE(Settings::load().auto_update);
        // Only the JSON objects hold an out_dir, which has to survive beside a value that cannot
        // be read.
        if (text.starts_with('{')) {
            EXPECT_EQ(Settings::load().out_dir, "/photos/out");
        }
    }
}

TEST(SecondsNow, IsTheSystemClock) {
    const auto seconds = seconds_now();
    // The bounds lie in 2020 and 2128, so a count in milliseconds would fail the upper one.
    EXPECT_GT(seconds, 1'600'000'000u);
    EXPECT_LT(seconds, 5'000'000'000u);
}

TEST(VersionText, OutsideAnInstallationNamesTheDevelopmentBuild) {
    // The test program runs from the build folder, where no installer left its record.
    EXPECT_EQ(version_text(Installation::of_this_program()), VANTRELL_VERSION " (dev)");
}

}  // namespace
}  // namespace vantrell::update
