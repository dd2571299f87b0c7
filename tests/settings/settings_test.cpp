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

// GoogleTest finds this through argument-dependent lookup, so it must stay in vantrell and out of
// the unnamed namespace. The int conversion keeps a byte-sized quality from being printed as a
// character.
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
        // Needs all 64 bits: a parser that went through double would round it up to
        // 18446744073709551616.
        s.last_update_check = std::numeric_limits<std::uint64_t>::max();
        s.format = OutputFormat::Webp;
        s.quality = 255;
        s.resize = true;
        s.max_edge = std::numeric_limits<std::uint32_t>::max();
        // UTF-8 bytes of É, t, é. The t is no hex digit and so ends the \x89 escape; a letter from
        // a to f would be swallowed.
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

// Backslashes are escaped twice, for C++ and for JSON: four in this source are two in the text and
// one in the path. The accented letters stay raw UTF-8.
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

// Absent keys keep their defaults, so an expected record names just what its text changes. An
// empty out_dir string gives a path that is present but empty, which differs from null.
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

// What a later version may write, or a hand may break: each value this version cannot read gives
// its own field's default and leaves every other field as read.
TEST(SettingsFromJson, AValueThisVersionCannotReadCostsOnlyItsOwnField) {
    const auto png_and = [](auto change) {
        return with([&](Settings& s) {
            s.format = OutputFormat::Png;
            change(s);
        });
    };
    const auto just_png = png_and([](Settings&) {});
    const auto off = [](Settings& s) { s.auto_update = false; };
    const struct {
        std::string_view text;
        Settings expected;
    } cases[] = {
        // Numbers out of range, signed, with a fraction or an exponent, or in another type.
        {R"({"format": "Png", "quality": 300})", just_png},
        {R"({"format": "Png", "quality": 256})", just_png},
        {R"({"format": "Png", "quality": -1})", just_png},
        {R"({"format": "Png", "quality": -0})", just_png},
        {R"({"format": "Png", "quality": 90.0})", just_png},
        {R"({"format": "Png", "quality": 1e2})", just_png},
        {R"({"format": "Png", "quality": 9E1})", just_png},
        {R"({"format": "Png", "quality": "75"})", just_png},
        {R"({"format": "Png", "quality": null})", just_png},
        {R"({"format": "Png", "max_edge": 4294967296})", just_png},
        {R"({"format": "Png", "last_update_check": 18446744073709551616})", just_png},
        {R"({"format": "Png", "last_update_check": -5})", just_png},
        // Booleans only as true or false; an update switch this version cannot read is off.
        {R"({"format": "Png", "resize": "true"})", just_png},
        {R"({"format": "Png", "auto_update": 1})", png_and(off)},
        {R"({"format": "Png", "auto_update": null})", png_and(off)},
        {R"({"format": "Png", "auto_update": "weekly"})", png_and(off)},
        {R"({"format": "Png", "auto_update": {"every": "week"}})", png_and(off)},
        // Variant names are exact: a later version's format or language is not guessed at.
        {R"({"format": "avif", "auto_update": false, "out_dir": "/photos/out"})",
         with([](Settings& s) {
             s.auto_update = false;
             s.out_dir = "/photos/out";
         })},
        {R"({"format": "jpg", "quality": 75})", with([](Settings& s) { s.quality = 75; })},
        {R"({"format": "JPG", "quality": 75})", with([](Settings& s) { s.quality = 75; })},
        {R"({"format": null, "quality": 75})", with([](Settings& s) { s.quality = 75; })},
        {R"({"format": "Png", "language": "de"})", just_png},
        {R"({"format": "Png", "language": "zhhant"})", just_png},
        {R"({"format": "Png", "language": ""})", just_png},
        {R"({"format": "Png", "language": 0})", just_png},
        // Other types where a string or null belongs; nested values are skipped whole.
        {R"({"format": "Png", "out_dir": 5})", just_png},
        {R"({"format": "Png", "out_dir": false})", just_png},
        {R"({"out_dir": ["C:\\", {"format": "Webp"}], "format": "Png"})", just_png},
        {R"({"language": {"quality": 5}, "format": "Png"})", just_png},
        {R"({"format": [], "quality": 75})", with([](Settings& s) { s.quality = 75; })},
        // The same key twice: which was meant cannot be told, so neither is taken.
        {R"({"format": "Png", "quality": 75, "quality": 80})", just_png},
        {R"({"format": "Png", "auto_update": true, "auto_update": true})", png_and(off)},
        {R"({"theme": 1, "format": "Png", "theme": 1})", just_png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settings_from_json(c.text), c.expected);
    }
}

TEST(SettingsFromJson, RefusesWhatIsNotOneJsonObject) {
    const std::string_view cases[] = {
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
        R"({"quality": 075})",
        R"({"quality": +75})",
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
        s.out_dir = platform::path_from_utf8(
            "a\"b\\c/d\n\t\b\f\r\x01\x0B\x1F\x7F \xE2\x80\xA8\xF0\x9F\x98\x80");
    });
    const auto text = settings_to_json(record);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("out_dir": "a\"b\\c/d\n\t\b\f\r\u0001\u000b\u001f)"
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
    // Order matters: members are initialised from top to bottom, and the variable and both paths
    // derive from base_. On destruction the variable goes first, then the folder.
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

TEST_F(SettingsStore, AFileReadInPartKeepsWhatItCouldReadAndStaysUntilTheNextSave) {
    std::filesystem::create_directories(folder_);
    const std::string later =
        R"({"auto_update": false, "format": "avif", "out_dir": "/photos/out"})";
    test::write_file(file_, later);
    const Settings read = with([](Settings& s) {
        s.auto_update = false;
        s.out_dir = "/photos/out";
    });
    EXPECT_EQ(Settings::load(), read);
    EXPECT_EQ(read_text(file_), later);
    // JSON this version reads in part is saved over, with what was read kept.
    read.save();
    EXPECT_EQ(Settings::load(), read);
    EXPECT_EQ(test::list_names(folder_), std::vector<std::string>{"settings.json"});
}

// A file that is no JSON may be what a later version wrote, or hold what the user would want
// back: it is kept under a name of its own, never saved over, and until then it switches no
// update on.
TEST_F(SettingsStore, AFileThatIsNoSettingsAtAllIsKeptAsideBeforeASave) {
    std::filesystem::create_directories(folder_);
    const Settings unreadable = with([](Settings& s) { s.auto_update = false; });
    const std::string bom = "\xEF\xBB\xBF{\"quality\": 75}", cut = "{\"quality\": 7";
    for (const std::string& text : {bom, cut}) {
        test::write_file(file_, text);
        EXPECT_EQ(Settings::load(), unreadable);
        EXPECT_EQ(read_text(file_), text);
    }
    // Each save keeps the file it finds under a name not taken yet.
    test::write_file(file_, bom);
    changed_record().save();
    EXPECT_EQ(read_text(file_), changed_text);
    test::write_file(file_, cut);
    Settings{}.save();
    EXPECT_EQ(read_text(file_), default_text);
    EXPECT_EQ(read_text(folder_ / "settings.json.unreadable"), bom);
    EXPECT_EQ(read_text(folder_ / "settings.json.unreadable-2"), cut);
    // A file it reads is saved over as before.
    changed_record().save();
    EXPECT_EQ(read_text(file_), changed_text);
    EXPECT_EQ(test::list_names(folder_).size(), 3u);
}

TEST_F(SettingsStore, AnUnreadableFileThatCannotBeKeptIsNotSavedOver) {
    std::filesystem::create_directories(folder_);
    test::write_file(file_, "not json");
    // Every name it could go under is taken.
    test::write_file(folder_ / "settings.json.unreadable", "1");
    for (int n = 2; n <= 100; ++n)
        test::write_file(folder_ / ("settings.json.unreadable-" + std::to_string(n)), "n");
    changed_record().save();
    EXPECT_EQ(read_text(file_), "not json");
    EXPECT_EQ(read_text(folder_ / "settings.json.unreadable"), "1");
}

TEST_F(SettingsStore, AFileLargerThanAnySettingsIsNotRead) {
    std::filesystem::create_directories(folder_);
    // Valid JSON all the same: the settings and then whitespace.
    test::write_file(file_, R"({"quality": 75})" + std::string(70 * 1024, ' '));
    EXPECT_EQ(Settings::load(), with([](Settings& s) { s.auto_update = false; }));
    test::write_file(file_, R"({"quality": 75})" + std::string(60 * 1024, ' '));
    EXPECT_EQ(Settings::load(), with([](Settings& s) { s.quality = 75; }));
}

TEST_F(SettingsStore, AFolderInPlaceOfTheFileGivesDefaults) {
    std::filesystem::create_directories(file_);
    EXPECT_EQ(Settings::load(), Settings{});
    changed_record().save();  // silently nothing
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// Save writes settings.json.tmp before it replaces the real file, so a failure on the way keeps
// the old content. Three causes follow: a taken temporary name, a record without JSON form, and a
// folder that cannot be made.
TEST_F(SettingsStore, AFailedSaveLeavesTheOldFile) {
    changed_record().save();
    // The temporary file cannot be made where a folder holds its name.
    std::filesystem::create_directories(folder_ / "settings.json.tmp");
    Settings{}.save();
    EXPECT_EQ(read_text(file_), changed_text);
    EXPECT_EQ(Settings::load(), changed_record());
    // Frees the temporary name; otherwise the next save would fail for this reason and show
    // nothing about the path that is not text.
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
    // Cut off in the middle of a record. If save appended to it or refused an existing temporary
    // file, the comparison below would fail.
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
