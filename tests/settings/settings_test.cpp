#include "settings/settings.hpp"
#include "support/scoped_variable.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <ostream>
#include <string>

#include "platform/environment.hpp"
#include "platform/text.hpp"
#include "settings/settings_json.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {

void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{auto_update " << s.auto_update << ", last_update_check " << s.last_update_check
         << ", format " << static_cast<int>(s.format) << ", quality " << int{s.quality}
         << ", resize " << s.resize << ", max_edge " << s.max_edge << ", out_dir "
         << (s.out_dir ? platform::path_to_utf8_lossy(*s.out_dir) : "none") << ", language "
         << (s.language ? variant_name(*s.language) : "none") << "}";
}

namespace {

using test::ScopedVariable;

using test::read_text;

Settings with(auto change) {
    Settings settings;
    change(settings);
    return settings;
}

// A record with every field away from its default.
Settings changed_record() {
    return with([](Settings& s) {
        s.auto_update = false;
        s.last_update_check = std::numeric_limits<std::uint64_t>::max();
        s.format = OutputFormat::Webp;
        s.quality = 255;
        s.resize = true;
        s.max_edge = std::numeric_limits<std::uint32_t>::max();
        s.out_dir = platform::path_from_utf8("C:\\Photos\\Out\\\xC3\x89t\xC3\xA9");
        s.language = Language::ZhHant;
    });
}

constexpr std::string_view default_text =
    "{\n"
    "  \"auto_update\": true,\n"
    "  \"last_update_check\": 0,\n"
    "  \"format\": \"Jpg\",\n"
    "  \"quality\": 90,\n"
    "  \"resize\": false,\n"
    "  \"max_edge\": 2048,\n"
    "  \"out_dir\": null,\n"
    "  \"language\": null\n"
    "}";

constexpr std::string_view changed_text =
    "{\n"
    "  \"auto_update\": false,\n"
    "  \"last_update_check\": 18446744073709551615,\n"
    "  \"format\": \"Webp\",\n"
    "  \"quality\": 255,\n"
    "  \"resize\": true,\n"
    "  \"max_edge\": 4294967295,\n"
    "  \"out_dir\": \"C:\\\\Photos\\\\Out\\\\\xC3\x89t\xC3\xA9\",\n"
    "  \"language\": \"ZhHant\"\n"
    "}";

TEST(SettingsFromJson, AcceptsWhatTheFileMayHold) {
    const struct {
        std::string_view text;
        Settings expected;
    } cases[] = {
        {"{}", Settings{}},
        {" \t\r\n{ \n}\r\n\t ", Settings{}},
        {default_text, Settings{}},
        {changed_text, changed_record()},
        {R"({"quality": 75})", with([](Settings& s) { s.quality = 75; })},
        // No range check beyond the types: the controls keep their own ranges.
        {R"({"quality": 5, "max_edge": 0})", with([](Settings& s) {
             s.quality = 5;
             s.max_edge = 0;
         })},
        {R"({"quality": 0, "last_update_check": 1700000000})", with([](Settings& s) {
             s.quality = 0;
             s.last_update_check = 1700000000;
         })},
        {R"({"format": "Png"})", with([](Settings& s) { s.format = OutputFormat::Png; })},
        {R"({"language": null, "out_dir": null})", Settings{}},
        {R"({"language": "ZhHant"})", with([](Settings& s) { s.language = Language::ZhHant; })},
        {R"({"language": "En"})", with([](Settings& s) { s.language = Language::En; })},
        {R"({"out_dir": ""})", with([](Settings& s) { s.out_dir = std::filesystem::path(); })},
        {R"({"out_dir": "\/photos\u0009\u00e9\ud83d\ude00"})", with([](Settings& s) {
             s.out_dir = platform::path_from_utf8("/photos\t\xC3\xA9\xF0\x9F\x98\x80");
         })},
        // A key is compared after its escapes are read.
        {R"({"qu\u0061lity": 75})", with([](Settings& s) { s.quality = 75; })},
        // Unknown keys are skipped whatever they hold, duplicates and known names inside too.
        {R"({"theme": "dark", "quality": 75})", with([](Settings& s) { s.quality = 75; })},
        {R"({"extra": {"quality": "x", "quality": [1.5, -1, {"format": "jpg"}]},
             "list": [[], {}, null, true, "s"], "resize": true})",
         with([](Settings& s) { s.resize = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settings_from_json(c.text), c.expected);
    }
}

TEST(SettingsFromJson, OneBadThingRefusesTheWholeFile) {
    const std::string_view cases[] = {
        // Numbers out of range, signed, with a fraction or an exponent, or in another type.
        R"({"format": "Png", "quality": 300})",
        R"({"format": "Png", "quality": 256})",
        R"({"format": "Png", "quality": -1})",
        R"({"quality": -0})",
        R"({"quality": 90.0})",
        R"({"quality": 1e2})",
        R"({"quality": 9E1})",
        R"({"quality": "90"})",
        R"({"quality": null})",
        R"({"quality": 075})",
        R"({"quality": +75})",
        R"({"max_edge": 4294967296})",
        R"({"last_update_check": 18446744073709551616})",
        R"({"last_update_check": -5})",
        // Booleans only as true or false.
        R"({"auto_update": 1})",
        R"({"resize": "true"})",
        R"({"auto_update": null})",
        // Variant names are exact.
        R"({"format": "jpg"})",
        R"({"format": "JPG"})",
        R"({"format": null})",
        R"({"language": "zhhant"})",
        R"({"language": ""})",
        R"({"language": 0})",
        // Other types where a string or null belongs.
        R"({"out_dir": 5})",
        R"({"out_dir": false})",
        R"({"out_dir": ["C:\\"]})",
        R"({"language": {}})",
        R"({"quality": []})",
        // The same key twice, known or not.
        R"({"quality": 75, "quality": 75})",
        R"({"theme": 1, "resize": true, "theme": 1})",
        // Not one object, or more after it.
        "",
        " \n",
        "[]",
        "null",
        "75",
        R"("quality")",
        "{} x",
        "{}{}",
        "{},",
        "{}\f",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF{\"quality\": 75}",
        // Broken syntax.
        "{",
        R"({"quality": 75,})",
        R"({"quality" 75})",
        R"({quality: 75})",
        "{/* note */}",
        "{\"out_dir\": \"\xFF\"}",
        "{\"out_dir\": \"\\ud800\"}",
        "{\"out_dir\": \"a\tb\"}",
    };
    for (const auto text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(settings_from_json(text), std::nullopt);
    }
}

TEST(SettingsToJson, WritesTheExactLayout) {
    EXPECT_EQ(settings_to_json(Settings{}), default_text);
    EXPECT_EQ(settings_to_json(changed_record()), changed_text);
}

TEST(SettingsToJson, EscapesOnlyWhatJsonRequiresAndReadsBackTheSame) {
    const Settings record = with([](Settings& s) {
        s.out_dir =
            platform::path_from_utf8("a\"b\\c/d\n\t\x01\x1F\x7F \xE2\x80\xA8\xF0\x9F\x98\x80");
    });
    const auto text = settings_to_json(record);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("out_dir": "a\"b\\c/d\n\t\u0001\u001f)"
                         "\x7F \xE2\x80\xA8\xF0\x9F\x98\x80\",\n"),
              std::string::npos)
        << *text;

    for (const Settings& each : {Settings{}, changed_record(), record}) {
        const auto written = settings_to_json(each);
        ASSERT_TRUE(written);
        EXPECT_EQ(settings_from_json(*written), each);
    }
}

TEST(SettingsToJson, RefusesAFolderThatIsNotText) {
    // Bytes that are no UTF-8: a POSIX path may hold them; the JSON text cannot.
    const Settings record =
        with([](Settings& s) { s.out_dir = test::not_unicode_path("/photos/"); });
    EXPECT_EQ(settings_to_json(record), std::nullopt);
}

TEST(SettingsDir, LocalAppDataFirstThenTheSystemsConfigFolderThenTheWorkingFolder) {
    // Windows' own folder, for where the variable names none: the shell's, not the environment's.
    const std::filesystem::path shells = platform::user_config_home().value_or("./") / "Vantrell";
    const struct {
        const char* local_app_data;
        const char* xdg_config_home;
        const char* home;
        std::filesystem::path expected;
        std::filesystem::path expected_on_windows;
    } cases[] = {
        {"/local", "/xdg", "/home/u", "/local/Vantrell", "/local/Vantrell"},
        {"C:\\Users\\u\\AppData\\Local", nullptr, nullptr, "./Vantrell",
         "C:\\Users\\u\\AppData\\Local/Vantrell"},
        {nullptr, "/xdg", "/home/u", "/xdg/Vantrell", shells},
        {nullptr, nullptr, "/home/u", "/home/u/.config/Vantrell", shells},
        {nullptr, "", "/home/u", "/home/u/.config/Vantrell", shells},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.config/Vantrell", shells},
        {nullptr, nullptr, nullptr, "./Vantrell", shells},
        {nullptr, nullptr, "", "./Vantrell", shells},
        // Set but empty, as a launcher may leave it, or relative: no folder of its own, so not
        // the folder the program was started in either.
        {"", "/xdg", "/home/u", "/xdg/Vantrell", shells},
        {"", nullptr, "/home/u", "/home/u/.config/Vantrell", shells},
        {"relative/local", "/xdg", nullptr, "/xdg/Vantrell", "relative/local/Vantrell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.string());
        SCOPED_TRACE(c.local_app_data ? c.local_app_data : "(unset)");
        ScopedVariable local("LOCALAPPDATA", c.local_app_data);
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg_config_home);
        ScopedVariable home("HOME", c.home);
        const auto& expected = test::windows_paths() ? c.expected_on_windows : c.expected;
        EXPECT_EQ(settings_dir(), expected);
        EXPECT_EQ(settings_path(), expected / "settings.json");
    }
    // Not valid Unicode counts as unset (a value this helper can set on POSIX only).
    if (!test::windows_paths()) {
        ScopedVariable local("LOCALAPPDATA", "/local/\xFF");
        ScopedVariable xdg("XDG_CONFIG_HOME", "/xdg");
        ScopedVariable home("HOME", nullptr);
        EXPECT_EQ(settings_dir(), "/xdg/Vantrell");
    }
}

// The settings folder inside a fresh temporary folder.
class SettingsStore : public testing::Test {
  protected:
    test::TempDir base_;
    ScopedVariable local_{"LOCALAPPDATA", base_.path().string().c_str()};
    std::filesystem::path folder_ = base_ / "Vantrell";
    std::filesystem::path file_ = folder_ / "settings.json";
};

TEST_F(SettingsStore, SavesIntoAMissingFolderAndLoadsItBack) {
    EXPECT_EQ(settings_path(), file_);
    EXPECT_EQ(Settings::load(), Settings{});

    Settings{}.save();
    EXPECT_EQ(read_text(file_), default_text);
    changed_record().save();
    EXPECT_EQ(read_text(file_), changed_text);
    EXPECT_EQ(Settings::load(), changed_record());
    // Nothing stays under a temporary name.
    EXPECT_EQ(test::list_names(folder_), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsStore, AnUnusableFileGivesDefaultsAndStaysUntilTheNextSave) {
    std::filesystem::create_directories(folder_);
    test::write_file(file_, R"({"format": "Png", "quality": 300})");
    EXPECT_EQ(Settings::load(), Settings{});
    EXPECT_EQ(read_text(file_), R"({"format": "Png", "quality": 300})");

    test::write_file(file_, "\xEF\xBB\xBF{\"quality\": 75}");
    EXPECT_EQ(Settings::load(), Settings{});

    test::write_file(file_, R"({"quality": 75})");
    EXPECT_EQ(Settings::load(), with([](Settings& s) { s.quality = 75; }));

    Settings{}.save();
    EXPECT_EQ(read_text(file_), default_text);
}

TEST_F(SettingsStore, AFileLargerThanAnySettingsGivesDefaults) {
    std::filesystem::create_directories(folder_);
    // Valid JSON all the same: the settings and then whitespace.
    test::write_file(file_, R"({"quality": 75})" + std::string(70 * 1024, ' '));
    EXPECT_EQ(Settings::load(), Settings{});
    test::write_file(file_, R"({"quality": 75})" + std::string(60 * 1024, ' '));
    EXPECT_EQ(Settings::load(), with([](Settings& s) { s.quality = 75; }));
}

TEST_F(SettingsStore, AFolderInPlaceOfTheFileGivesDefaults) {
    std::filesystem::create_directories(file_);
    EXPECT_EQ(Settings::load(), Settings{});
    changed_record().save();  // silently nothing
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(SettingsStore, AFailedSaveLeavesTheOldFile) {
    changed_record().save();
    // The temporary file cannot be made where a folder holds its name.
    std::filesystem::create_directories(folder_ / "settings.json.tmp");
    Settings{}.save();
    EXPECT_EQ(read_text(file_), changed_text);
    EXPECT_EQ(Settings::load(), changed_record());
    std::filesystem::remove(folder_ / "settings.json.tmp");

    // A folder that is not text leaves the file as it was too.
    with([](Settings& s) { s.out_dir = test::not_unicode_path("/photos/"); }).save();
    EXPECT_EQ(read_text(file_), changed_text);

    // The settings folder cannot be made where a file holds its name.
    std::filesystem::remove_all(folder_);
    test::write_file(folder_, "not a folder");
    Settings{}.save();
    EXPECT_EQ(read_text(folder_), "not a folder");
}

TEST_F(SettingsStore, ATemporaryFileLeftByAnInterruptedSaveIsReplaced) {
    std::filesystem::create_directories(folder_);
    test::write_file(folder_ / "settings.json.tmp", "{\"quality\": 7");
    changed_record().save();
    EXPECT_EQ(read_text(file_), changed_text);
    EXPECT_EQ(test::list_names(folder_), std::vector<std::string>{"settings.json"});
}

TEST(SettingsStoreWithoutVariables, UsesTheFolderUnderTheWorkingFolder) {
    // Windows has the shell's folder to fall back on (the user's own: not for a test to write).
    if (test::windows_paths()) GTEST_SKIP() << "the shell's folder stands in on Windows";
    test::TempDir dir;
    ScopedVariable local("LOCALAPPDATA", nullptr);
    ScopedVariable xdg("XDG_CONFIG_HOME", nullptr);
    ScopedVariable home("HOME", nullptr);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    changed_record().save();
    const Settings loaded = Settings::load();
    std::filesystem::current_path(previous);

    EXPECT_EQ(read_text(dir / "Vantrell" / "settings.json"), changed_text);
    EXPECT_EQ(loaded, changed_record());
}

// A launcher that leaves LOCALAPPDATA empty: the file goes where it would with the variable
// unset, and nothing is read from or written under the folder the program was started in.
TEST(SettingsStoreWithoutVariables, AnEmptyLocalAppDataLeavesTheWorkingFolderAlone) {
    if (test::windows_paths()) GTEST_SKIP() << "the shell's folder stands in on Windows";
    test::TempDir dir;
    std::filesystem::create_directories(dir / "started here" / "Vantrell");
    test::write_file(dir / "started here" / "Vantrell" / "settings.json", R"({"quality": 41})");
    ScopedVariable local("LOCALAPPDATA", "");
    ScopedVariable xdg("XDG_CONFIG_HOME", (dir / "config").string().c_str());
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir / "started here");
    const Settings before = Settings::load();
    changed_record().save();
    std::filesystem::current_path(previous);

    EXPECT_EQ(before, Settings{});
    EXPECT_EQ(read_text(dir / "config" / "Vantrell" / "settings.json"), changed_text);
    EXPECT_EQ(read_text(dir / "started here" / "Vantrell" / "settings.json"), R"({"quality": 41})");
}

}  // namespace
}  // namespace vantrell
