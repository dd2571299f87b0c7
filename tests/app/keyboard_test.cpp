/*
 * Operates the application by keyboard alone and checks where the focus goes, what the keys change
 * and how the focus is drawn. Most tests switch the accessibility tree on before the first frame,
 * because focused_name, reading_order and tab_to read the focus from it. One test leaves it off
 * and judges by the effect of a key instead. The last test uses no keys: it checks how a long
 * folder name is laid out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {
namespace {

using access::Node;
using access::Role;

const UiText& en = texts(Language::En);

std::string focused_name(const HeadlessUi& ui) {
    const Node* node = ui.focused();
    // A placeholder instead of a null access, so a lost focus shows up as a readable mismatch in
    // the compared lists.
    return node != nullptr ? node->name : "(none)";
}

// The controls Tab should reach, in the tree's order: every enabled focusable one.
std::vector<std::string> reading_order(const HeadlessUi& ui) {
    std::vector<std::string> names;
    for (const Node& node : ui.tree().nodes)
        if (node.has(access::focusable) && !node.has(access::disabled)) names.push_back(node.name);
    return names;
}

TEST(Keyboard, TabGoesThroughEveryControlInReadingOrderAndShiftTabBack) {
    HeadlessUi ui;
    // Two photos put list rows on the screen, so their controls take part in the tab order as
    // well.
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.jpg")};
    ui.want_tree();
    ui.settle();
    const std::vector<std::string> order = reading_order(ui);
    // Guards the comparisons below, which would also hold for an empty order.
    ASSERT_GT(order.size(), 15u);
    EXPECT_EQ(order.front(), en.add_photos);
    EXPECT_EQ(order.back(), en.language_label);

    std::vector<std::string> forward;
    for (std::size_t i = 0; i < order.size(); ++i) {
        ui.press_key(ImGuiKey_Tab);
        forward.push_back(focused_name(ui));
    }
    EXPECT_EQ(forward, order);
    // Past the last control it starts again.
    ui.press_key(ImGuiKey_Tab);
    EXPECT_EQ(focused_name(ui), order.front());

    // The focus is on the first control here, so the first step back wraps to the last. With
    // controls A, B, C the way back reads C, B, A, which is the order reversed.
    std::vector<std::string> backward;
    for (std::size_t i = 0; i < order.size(); ++i) {
        ui.press_key(ImGuiKey_Tab, true);
        backward.push_back(focused_name(ui));
    }
    EXPECT_EQ(backward, std::vector<std::string>(order.rbegin(), order.rend()));
}

TEST(Keyboard, TabWorksWithoutAClientToo) {
    // The tree is not requested here, so the focus cannot be read; the count of folder dialogs
    // shows where Enter landed.
    HeadlessUi ui;
    ui.settle();
    ui.press_key(ImGuiKey_Tab);
    ui.press_key(ImGuiKey_Tab);
    // The second control is "Add folder…": Enter presses it.
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_EQ(ui.folder_dialogs, 1);
    EXPECT_TRUE(ui.app.access.tree().nodes.empty());
}

// Tabs from the start until `name` has the focus.
void tab_to(HeadlessUi& ui, std::string_view name, Role role) {
    // The search goes on from the current focus, and the bound turns an unreachable control into a
    // failure instead of an endless loop.
    for (int i = 0; i < 40; ++i) {
        ui.press_key(ImGuiKey_Tab);
        const Node* node = ui.focused();
        // The name alone is not enough: the shrink checkbox and its number field share one label
        // and differ only by role.
        if (node != nullptr && node->name == name && node->role == role) return;
    }
    FAIL() << "Tab never reached " << name;
}

TEST(Keyboard, SpaceAndEnterPressAndToggle) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.shrink_label, Role::CheckBox);
    ui.press_key(ImGuiKey_Space);
    EXPECT_TRUE(ui.app.settings.resize);
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_FALSE(ui.app.settings.resize);
    // One save for Space and one for Enter, counted before the format is changed below.
    EXPECT_EQ(ui.saved.size(), 2u);

    tab_to(ui, "WebP (lossless)", Role::RadioButton);
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Webp);
}

TEST(Keyboard, TheArrowsStillMoveAsTheToolkitMovesThem) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    tab_to(ui, "JPG", Role::RadioButton);
    // Right moves along the row of formats, and Down then leaves the row for the checkbox.
    ui.press_key(ImGuiKey_RightArrow);
    EXPECT_EQ(focused_name(ui), "PNG");
    ui.press_key(ImGuiKey_DownArrow);
    EXPECT_EQ(focused_name(ui), en.shrink_label);
}

TEST(Keyboard, AFocusedNumberFieldTakesTypedDigitsAndEscapeLeavesIt) {
    HeadlessUi ui;
    // Set directly instead of by a click, so the saves checked below come from the number field.
    ui.app.settings.resize = true;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.shrink_label, Role::NumberField);
    // No key is needed to start editing: the digits go straight into the focused field and replace
    // its old value.
    ui.type("512");
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_EQ(ui.app.settings.max_edge, 512u);
    // ActiveId comes from Dear ImGui's internals and is 0 while no widget is being edited or held.
    EXPECT_EQ(GImGui->ActiveId, 0u) << "Enter ends the typing";
    ASSERT_FALSE(ui.saved.empty());
    EXPECT_EQ(ui.saved.back().max_edge, 512u);

    // Escape gives the field up and leaves the value as it was.
    ui.type("9");
    // Shows that typing had really begun; otherwise the checks after Escape would pass without
    // Escape doing anything.
    EXPECT_NE(GImGui->ActiveId, 0u);
    ui.press_key(ImGuiKey_Escape);
    ui.settle();
    EXPECT_EQ(GImGui->ActiveId, 0u);
    EXPECT_EQ(ui.app.settings.max_edge, 512u);
    // The focus stays on the field.
    EXPECT_EQ(focused_name(ui), en.shrink_label);
}

TEST(Keyboard, EscapeClosesTheLanguageMenu) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.language_label, Role::ComboBox);
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    ASSERT_TRUE(ui.node(Role::ComboBox, en.language_label)->has(access::expanded));
    // Moves within the open list first, so the test also shows that moving to an entry and leaving
    // with Escape does not choose it.
    ui.press_key(ImGuiKey_DownArrow);
    ui.press_key(ImGuiKey_Escape);
    ui.settle();
    EXPECT_FALSE(ui.node(Role::ComboBox, en.language_label)->has(access::expanded));
    EXPECT_EQ(ui.app.language, Language::En);

    // Tab from inside the open menu closes it and goes on after it, to the first control.
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    ASSERT_TRUE(ui.node(Role::ComboBox, en.language_label)->has(access::expanded));
    // The focus must be inside the list before Tab is pressed, or the test would only repeat
    // ordinary tabbing.
    ASSERT_EQ(ui.focused()->role, Role::MenuItem);
    ui.press_key(ImGuiKey_Tab);
    ui.settle();
    EXPECT_FALSE(ui.node(Role::ComboBox, en.language_label)->has(access::expanded));
    // The language menu is the last control in the tab order, so going on after it wraps round to
    // the first.
    EXPECT_EQ(focused_name(ui), en.add_photos);
}

// The focused control carries a ring in the theme's accent, in both themes.
TEST(Keyboard, TheFocusIsMarkedInBothThemes) {
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        SCOPED_TRACE(theme == Theme::Light ? "light" : "dark");
        HeadlessUi ui;
        ui.input.theme = theme;
        ui.want_tree();
        ui.settle();
        tab_to(ui, "PNG", Role::RadioButton);
        const ImU32 ring = palette_for(theme).accent.packed();
        // Copied, because the bounds are needed again after Tab has moved the focus and newer
        // frames have been drawn.
        const access::Bounds at = ui.focused()->bounds;
        int inside = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                // Only the exact colour counts. The transparent outer vertices of an anti-aliased
                // line have another alpha and are skipped.
                if (v.col != ring) continue;
                // The ring lies just around the button.
                if (v.pos.x >= at.x - 6 && v.pos.x <= at.x + at.width + 6 && v.pos.y >= at.y - 6 &&
                    v.pos.y <= at.y + at.height + 6)
                    ++inside;
            }
        }
        EXPECT_GT(inside, 8);
        // The same button without the focus shows no ring.
        ui.press_key(ImGuiKey_Tab);
        // This pass looks only at the left edge: for a button at x = 100 it covers 94 to 102. A
        // ring around a neighbour further right therefore does not count as this button's own.
        int after = 0;
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == ring && v.pos.x >= at.x - 6 && v.pos.x <= at.x + 2 &&
                    v.pos.y >= at.y - 6 && v.pos.y <= at.y + at.height + 6)
                    ++after;
        EXPECT_EQ(after, 0);
    }
}

TEST(Layout, ALongDestinationFolderWrapsInsideItsCard) {
    HeadlessUi ui;
    std::string folder = "/exports";
    // Twelve parts give a path of 346 characters, far too long for one line of a 720 pixel window,
    // with spaces where it can break.
    for (int i = 0; i < 12; ++i)
        folder += "/a rather long folder name " + std::to_string(i);
    ui.app.settings.out_dir = folder;
    ui.settle();
    const ProbedItem* choice = ui.find(folder, "radio");
    ASSERT_NE(choice, nullptr);
    // The card's content ends 16 + 14 px from the window's right edge.
    EXPECT_LE(choice->max.x, 720.0f - 30.0f + 0.5f);
    // Taller than three font sizes, so the text was really wrapped and not cut off at the card's
    // edge.
    EXPECT_GT(choice->max.y - choice->min.y, 3.0f * ImGui::GetFontSize());
    // The card, the convert row and the footer still fit in the window.
    const ProbedItem* convert = ui.find(en.convert_label, "button");
    ASSERT_NE(convert, nullptr);
    EXPECT_GT(convert->min.y, choice->max.y);
    EXPECT_LT(convert->max.y, 620.0f);
}

}  // namespace
}  // namespace vantrell::test
