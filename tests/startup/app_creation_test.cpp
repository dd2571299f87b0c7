/*
 * Runs app creation and checks the shell that comes back: the batch list, language, version text,
 * fonts and forced theme. The fixture sets up the environment and the ImGui context before each
 * test body, because creation reads saved settings and the theme variable and may build fonts.
 * Most tests go through the fixture's helper, which varies only the arguments and the system
 * language; the two that pass a content scale build their services themselves. No frame is drawn,
 * so the checks see the state as creation left it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <imgui.h>

#include "startup/app_creation.hpp"
#include "support/scoped_variable.hpp"
#include "support/temp_dir.hpp"
#include "version.h"

namespace vantrell::test {
namespace {

namespace fs = std::filesystem;

// A settings folder of the test's own and an ImGui context for the fonts.
class AppCreation : public ::testing::Test {
  protected:
    // The context lives from this body to the destructor's, so a shell held by a test body is
    // destroyed while the context still exists.
    AppCreation() { ImGui::CreateContext(); }
    ~AppCreation() override { ImGui::DestroyContext(); }

    // The language is captured by value, since the callback is moved into the app and may outlive
    // this call.
    std::unique_ptr<AppShell> create(const std::vector<fs::path>& arguments,
                                     Language system = Language::En) {
        AppServices services;
        services.system_language = [system] { return system; };
        return create_app(arguments, update::Installation::of_this_program(), std::move(services));
    }

    // Declared before the variable below, whose initialiser takes its path; members are destroyed
    // in reverse, so the folder goes last.
    TempDir config;
    // LOCALAPPDATA comes first on every system: the settings live in the temporary folder.
    ScopedVariable local_app_data{"LOCALAPPDATA", config.path().string().c_str()};
    // Null unsets the variable, so a theme set in the developer's own environment cannot reach the
    // tests.
    ScopedVariable no_theme{"VTL_THEME", nullptr};
};

TEST_F(AppCreation, AddsTheArgumentsInOrderThroughTheOneAddingRoute) {
    TempDir photos;
    write_file(photos / "b.png", "");
    write_file(photos / "a.jpg", "");
    write_file(photos / "notes.txt", "");
    // Six arguments leave three items: the text file, the switch and the second b.png drop out,
    // while missing.heic is listed although no such file exists. b.png before a.jpg shows that
    // nothing is sorted.
    const auto shell = create({photos / "b.png", photos / "a.jpg", photos / "notes.txt",
                               photos / "missing.heic", "--auto-update", photos / "b.png"});
    std::vector<fs::path> listed;
    for (const BatchItem& item : shell->app.batch.items) {
        listed.push_back(item.path);
        EXPECT_EQ(item.status, ItemStatus{Waiting{}});
    }
    EXPECT_EQ(listed,
              (std::vector<fs::path>{photos / "b.png", photos / "a.jpg", photos / "missing.heic"}));
    EXPECT_TRUE(shell->app.idle());
}

TEST_F(AppCreation, FollowsTheSystemLanguageUntilOneIsChosen) {
    const auto following = create({}, Language::Ja);
    EXPECT_EQ(following->app.language, Language::Ja);
    // Compares addresses: the app must point at the shared table for the language, not at a copy.
    EXPECT_EQ(following->app.text, &texts(Language::Ja));
    // The system's language is used without being stored as a choice.
    EXPECT_FALSE(following->app.settings.language.has_value());

    Settings chosen;
    chosen.language = Language::Pl;
    chosen.format = OutputFormat::Webp;
    chosen.save();
    const auto settled = create({}, Language::Ja);
    EXPECT_EQ(settled->app.language, Language::Pl);
    EXPECT_EQ(settled->app.text, &texts(Language::Pl));
    // Comparing the whole record, with its Webp format, shows that more than the language was
    // loaded.
    EXPECT_EQ(settled->app.settings, chosen);
}

TEST_F(AppCreation, ADevelopmentBuildShowsItsVersionAndNoBatchRuns) {
    const auto shell = create({});
    EXPECT_EQ(shell->app.version_text, VANTRELL_VERSION " (dev)");
    EXPECT_TRUE(shell->app.batch.items.empty());
    EXPECT_FALSE(shell->app.batch.events.has_value());
    EXPECT_NE(shell->app.fonts.body, nullptr);
}

// The window's content scale is known before the first frame: the fonts are rasterised at it
// once, and the first frame needs no second installation.
TEST_F(AppCreation, InstallsTheFontsAtTheWindowsContentScale) {
    AppServices services;
    services.system_language = [] { return Language::En; };
    const auto shell =
        create_app({}, update::Installation::of_this_program(), std::move(services), 1.5f);
    EXPECT_EQ(shell->app.scale, UiScale{1.5f});
    ASSERT_NE(shell->app.fonts.body, nullptr);
    // 14.5 at scale 1.5 gives 21.75.
    EXPECT_FLOAT_EQ(shell->app.fonts.body->FontSize, 14.5f * 1.5f);
    EXPECT_FALSE(shell->app.font_request.has_value());
}

// Before the window: everything but the fonts, whose request carries the expected scale and the
// characters of the arguments' names, so that the first atlas can be built apart.
TEST_F(AppCreation, WithoutFontsTheRequestHoldsTheScaleAndTheNamesCharacters) {
    TempDir photos;
    const fs::path named = photos.path() / u8"\u0416\u0443\u043a.png";
    write_file(named, "");
    AppServices services;
    services.system_language = [] { return Language::Ja; };
    const auto shell = create_app_without_fonts(std::vector<fs::path>{named},
                                                update::Installation::of_this_program(),
                                                std::move(services), 2.0f);
    EXPECT_EQ(shell->app.fonts.body, nullptr);
    const FontRequest request = shell->app.fonts_needed();
    EXPECT_EQ(request.interface_language, Language::Ja);
    EXPECT_EQ(request.scale, UiScale{2.0f});
    // The binary search needs the request's characters in ascending order; the order of this list
    // does not matter.
    for (const char32_t c : {U'\u0416', U'\u0443', U'\u043a'})
        EXPECT_TRUE(std::ranges::binary_search(request.user_characters, c));
}

TEST_F(AppCreation, ThemeOverrideIsReadAtCreation) {
    {
        ScopedVariable dark{"VTL_THEME", "dark"};
        EXPECT_EQ(create({})->styles.forced, Theme::Dark);
    }
    {
        // The match is case-sensitive: "Dark" forces no theme, just as if the variable were unset.
        ScopedVariable capital{"VTL_THEME", "Dark"};
        EXPECT_EQ(create({})->styles.forced, std::nullopt);
    }
}

}  // namespace
}  // namespace vantrell::test
