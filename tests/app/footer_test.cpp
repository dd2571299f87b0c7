/*
 * These tests check the bottom row of the window: the automatic update checkbox, the language menu
 * and the version text. They act through the simulated mouse and then look at three places: the
 * probed items for what is drawn, ui.saved for the settings handed to the save service, and ui.app
 * for the state behind them. Positions are compared with the display size given to HeadlessUi, at
 * a scale where one logical unit is one pixel.
 */
#include <gtest/gtest.h>

#include <utility>

#include "app/headless_ui.hpp"
#include "convert/event_channel.hpp"
#include "fonts_theme/palette.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell::test {
namespace {

float centre_y(const ProbedItem& item) {
    return item.centre().y;
}

TEST(Footer, UntickingAutomaticUpdatesSavesFalseOnceAndTickingSavesTrue) {
    HeadlessUi ui;
    ui.settle();
    const std::string label(ui.app.text->auto_update_label);
    ASSERT_TRUE(ui.find(label, "checkbox")->selected);

    ui.click(label, "checkbox");
    // Every call of the save service adds an entry to ui.saved, so the size counts saves and a
    // second write for the same click would show.
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_FALSE(ui.saved[0].auto_update);
    EXPECT_FALSE(ui.saved[0].language.has_value()) << "nothing else changes";
    EXPECT_FALSE(ui.app.settings.auto_update);
    EXPECT_FALSE(ui.find(label, "checkbox")->selected);

    ui.settle();
    EXPECT_EQ(ui.saved.size(), 1u) << "frames without a change save nothing";

    ui.click(label, "checkbox");
    ASSERT_EQ(ui.saved.size(), 2u);
    EXPECT_TRUE(ui.saved[1].auto_update);
}

// Each hover also checks that the other tooltip is absent, so a hint shown for the whole row would
// fail.
TEST(Footer, HoveringShowsTheCheckboxHintAndTheMenuCaption) {
    HeadlessUi ui;
    ui.settle();
    const UiText& text = *ui.app.text;
    ui.hover(text.auto_update_label, "checkbox");
    EXPECT_NE(ui.find(text.auto_update_hint, "tooltip"), nullptr);
    EXPECT_EQ(ui.find(text.language_label, "tooltip"), nullptr);

    ui.hover(display_name(Language::En), "combo");
    EXPECT_NE(ui.find(text.language_label, "tooltip"), nullptr);
    EXPECT_EQ(ui.find(text.auto_update_hint, "tooltip"), nullptr);
}

// Working from the right in a 720 by 620 window: the version ends at 704, and the menu ends 8
// before the version starts. The menu's bottom is at 612 and it is 30 high, so its top is at 582.
// Text widths depend on the font, hence the half pixel of tolerance.
TEST(Footer, OneCentredRowWithTheVersionAtTheRightEdgeAndTheMenuBeforeIt) {
    HeadlessUi ui(Language::En, {720, 620});
    ui.settle();
    const ProbedItem* checkbox = ui.find(ui.app.text->auto_update_label, "checkbox");
    const ProbedItem* version = ui.find("v0.2.0 (dev)", "text");
    const ProbedItem* menu = ui.find("English", "combo");
    ASSERT_NE(checkbox, nullptr);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(menu, nullptr);

    EXPECT_EQ(checkbox->min.x, 16.0f);
    EXPECT_NEAR(version->max.x, 720.0f - 16.0f, 0.5f);
    EXPECT_NEAR(menu->max.x + 8.0f, version->min.x, 0.5f);
    EXPECT_EQ(menu->max.x - menu->min.x, combo_width);
    EXPECT_EQ(menu->max.y - menu->min.y, 30.0f);
    EXPECT_NEAR(centre_y(*checkbox), centre_y(*menu), 0.5f);
    EXPECT_NEAR(centre_y(*version), centre_y(*menu), 0.5f);
    // The footer's bottom margin is 8.
    EXPECT_NEAR(menu->max.y, 620.0f - 8.0f, 0.5f);
}

// combo_width is a minimum and not a fixed size. The extra width must not push the menu over the
// version text.
TEST(Footer, TheMenuGrowsToShowALongLanguageName) {
    HeadlessUi ui(Language::ZhHant);
    ui.settle();
    const ProbedItem* menu = ui.find("Chinese (Traditional)", "combo");
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(menu->max.x - menu->min.x, combo_width);
    const ProbedItem* version = ui.find("v0.2.0 (dev)", "text");
    ASSERT_NE(version, nullptr);
    EXPECT_LT(menu->max.x, version->min.x);
}

TEST(Footer, TheMenuListsTheFourteenLanguagesInOrderWithTheCurrentOneSelected) {
    HeadlessUi ui(Language::Pl);
    ui.settle();
    ui.click("Polski", "combo");
    // The entries exist only while the menu is open, so they are read after the click. That click
    // has drawn its last frame by then, which keeps the pointers valid for the loop.
    const auto entries = ui.find_all("menu item");
    ASSERT_EQ(entries.size(), all_languages.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->label, display_name(all_languages[i]));
        // Comparing against every index also proves that no second entry is selected. The others
        // record a colour of 0.
        EXPECT_EQ(entries[i]->selected, all_languages[i] == Language::Pl);
        // The chosen entry in the theme's selection colours: white on the accent.
        EXPECT_EQ(entries[i]->colour,
                  entries[i]->selected ? light_palette.text_on_accent.packed() : 0u);
    }
}

TEST(Footer, BothControlsStayUsableWhileABatchRuns) {
    HeadlessUi ui;
    ui.app.batch.items = {{"a.jpg"}};
    ui.app.batch.items.set_status(0, Converting{});
    // No worker sends anything on this channel, so pending stays at 1 and the batch counts as
    // running to the end of the test. The sending end lives just as long.
    auto [workers, results] = make_event_channel();
    ui.app.batch.events.emplace(std::move(results));
    ui.app.batch.pending = 1;
    ui.app.batch.batch_size = 1;
    ui.settle();
    EXPECT_TRUE(ui.find(ui.app.text->auto_update_label, "checkbox")->enabled);
    EXPECT_TRUE(ui.find("English", "combo")->enabled);

    ui.click("English", "combo");
    // The menu item can be found only because the click before it opened the menu; the order of
    // the two matters.
    ui.click("Deutsch", "menu item");
    EXPECT_EQ(ui.app.language, Language::De);
    EXPECT_EQ(ui.app.batch.pending, 1u);
}

}  // namespace
}  // namespace vantrell::test
