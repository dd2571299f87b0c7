/*
 * Drives the app headlessly through its language menu and checks what a switch changes: the drawn
 * texts, the saved settings and the font request. The texts are compared by elimination: English
 * entries are cut into literal pieces, those also found in German are dropped, and no remaining
 * piece may occur in a drawn label. Tests that look at the font request stop at the frame of the
 * click, because the next frame takes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/headless_ui.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {
namespace {

// The literal pieces of a text around its placeholders, such as "Convert " and " photos".
std::vector<std::string> literal_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t open = text.find('{', start);
        const std::size_t end = open == std::string_view::npos ? text.size() : open;
        // Empty pieces are dropped: "{n} photos" has its brace at 0, so end equals start and only
        // " photos" is kept.
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open);
        // An unclosed brace ends the scan, and the text from it on is left out.
        start = close == std::string_view::npos ? text.size() : close + 1;
    }
    return pieces;
}

// Pieces of English texts that the German texts do not have; none may be drawn in German.
std::vector<std::string> english_only_pieces() {
    const UiText& english = texts(Language::En);
    const UiText& german = texts(Language::De);
    std::vector<std::string> pieces;
    for (const UiTextEntry& entry : ui_text_entries) {
        for (std::string& piece : literal_pieces(english.*entry.field)) {
            // Short pieces ("(", " of ") say nothing about the language.
            if (piece.size() < 4) continue;
            // Looked up in every German text, not just the same entry, since a piece shared with
            // another entry may rightly be drawn in German.
            bool german_too = false;
            for (const UiTextEntry& other : ui_text_entries)
                german_too |=
                    std::string_view(german.*other.field).find(piece) != std::string_view::npos;
            if (!german_too) pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

void switch_to_german(HeadlessUi& ui) {
    // Each click settles, so the menu is open before its item is looked up. The UI must start in
    // English, the value the combo is found by.
    ui.click("English", "combo");
    ui.click("Deutsch", "menu item");
}

TEST(LanguageSwitch, PickingDeutschTurnsEveryTextGermanInTheNextFrameAndSavesIt) {
    HeadlessUi ui;
    // One waiting row brings up both the row's state and the singular Convert text checked below.
    ui.app.batch.items = {{"IMG_0001.jpg"}};
    ui.settle();
    switch_to_german(ui);

    const UiText& german = texts(Language::De);
    EXPECT_EQ(ui.app.language, Language::De);
    EXPECT_EQ(ui.app.text, &german);
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].language, Language::De);
    EXPECT_EQ(ui.app.settings.language, Language::De);

    // The footer, the toolbar, a row's state and the Convert button speak German.
    EXPECT_NE(ui.find(german.auto_update_label, "checkbox"), nullptr);
    EXPECT_NE(ui.find("Deutsch", "combo"), nullptr);
    EXPECT_NE(ui.find(german.add_photos, "button"), nullptr);
    EXPECT_NE(ui.find(german.waiting, "text"), nullptr);
    EXPECT_NE(ui.find(german.convert_one, "button"), nullptr);

    const std::vector<std::string> english = english_only_pieces();
    // Without these two checks the loops below would pass with nothing compared.
    ASSERT_FALSE(english.empty());
    ASSERT_GT(ui.probe.items.size(), 10u);
    for (const ProbedItem& item : ui.probe.items) {
        for (const std::string& piece : english)
            EXPECT_EQ(item.label.find(piece), std::string::npos)
                << item.kind << " \"" << item.label << "\" holds the English \"" << piece << "\"";
    }
}

TEST(LanguageSwitch, TheEmptyListsConvertButtonTurnsGermanToo) {
    HeadlessUi ui;
    ui.settle();
    ASSERT_NE(ui.find(texts(Language::En).convert_label, "button"), nullptr);
    switch_to_german(ui);
    EXPECT_NE(ui.find(texts(Language::De).convert_label, "button"), nullptr);
}

TEST(LanguageSwitch, FontsAreRequestedForTheNewLanguageAndTheSystemLanguage) {
    HeadlessUi ui;
    ui.system_language = Language::Ko;
    ui.settle();
    ui.click("English", "combo");
    // Not click: settling would draw further frames, and the first would take the request before
    // it could be checked.
    ui.press_and_release("Deutsch", "menu item");
    ASSERT_TRUE(ui.app.font_request.has_value());
    EXPECT_EQ(*ui.app.font_request, (FontRequest{Language::De, Language::Ko}));

    // The next frame installs them and draws with them.
    ui.frame();
    EXPECT_FALSE(ui.app.font_request.has_value());
    EXPECT_NE(ui.app.fonts.body, nullptr);
    EXPECT_NE(ui.find("Deutsch", "combo"), nullptr);
}

TEST(LanguageSwitch, PickingTheLanguageInForceChangesAndSavesNothing) {
    HeadlessUi ui(Language::Fr);
    ui.settle();
    ui.click("Français", "combo");
    // Stops at the frame of the pick, where a wrongly made request would still be visible.
    ui.press_and_release("Français", "menu item");
    EXPECT_FALSE(ui.app.font_request.has_value());
    ui.settle();
    EXPECT_TRUE(ui.saved.empty());
    EXPECT_EQ(ui.app.language, Language::Fr);
    // Picking the current language does not turn it into a stored choice.
    EXPECT_FALSE(ui.app.settings.language.has_value());
    EXPECT_EQ(ui.find_all("menu item").size(), 0u) << "the menu closed";
}

}  // namespace
}  // namespace vantrell::test
