#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {
namespace {

using access::Event;
using access::Node;
using access::Role;

const UiText& en = texts(Language::En);

std::string focused_name(const HeadlessUi& ui) {
    const Node* node = ui.focused();
    // A placeholder instead of a null access, so a lost focus shows up as a readable mismatch in
    // the compared lists.
    return node != nullptr ? node->name : "(none)";
}

std::vector<const Node*> children_of(const HeadlessUi& ui, const Node& parent) {
    std::vector<const Node*> children;
    for (const Node& node : ui.tree().nodes)
        if (node.parent != access::no_parent && &ui.tree().nodes[node.parent] == &parent)
            children.push_back(&node);
    return children;
}

std::vector<Event> events_of(const std::vector<Event>& events, Event::Kind kind) {
    std::vector<Event> found;
    for (const Event& event : events)
        if (event.kind == kind) found.push_back(event);
    return found;
}

// Tabs from the start until `name` has the focus.
void tab_to(HeadlessUi& ui, std::string_view name, Role role) {
    for (int i = 0; i < 40; ++i) {
        const Node* node = ui.focused();
        if (node != nullptr && node->name == name && node->role == role) return;
        ui.press_key(ImGuiKey_Tab);
    }
    FAIL() << "Tab never reached " << name;
}

TEST(Keyboard, TheFirstControlHasTheFocusFromTheStartAndTabStopsOncePerGroupAndList) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.jpg")};
    ui.want_tree();
    ui.settle();
    // The formats and the destinations are one stop each, at the chosen one; the list is one,
    // at its first row; a row's remove button is reached through the row.
    const std::vector<std::string> order = {std::string(en.add_photos),
                                            std::string(en.add_folder),
                                            std::string(en.clear),
                                            "a.jpg, Waiting",
                                            "JPG",
                                            std::string(en.quality_label),
                                            std::string(en.quality_label),
                                            std::string(en.shrink_label),
                                            std::string(en.same_folder),
                                            "Convert 2 photos",
                                            std::string(en.auto_update_label),
                                            std::string(en.language_label)};
    EXPECT_EQ(focused_name(ui), order.front()) << "before any key";

    std::vector<std::string> forward;
    for (std::size_t i = 0; i < order.size(); ++i) {
        ui.press_key(ImGuiKey_Tab);
        forward.push_back(focused_name(ui));
    }
    std::vector<std::string> expected(order.begin() + 1, order.end());
    expected.push_back(order.front());  // past the last control it starts again
    EXPECT_EQ(forward, expected);

    std::vector<std::string> backward;
    for (std::size_t i = 0; i < order.size(); ++i) {
        ui.press_key(ImGuiKey_Tab, true);
        backward.push_back(focused_name(ui));
    }
    expected.assign(order.rbegin(), order.rend());
    EXPECT_EQ(backward, expected);
}

TEST(Keyboard, TabWorksWithoutAClientToo) {
    HeadlessUi ui;
    ui.settle();
    // The first control has the focus before its ring shows: Space presses it.
    ui.press_key(ImGuiKey_Space);
    ui.settle();
    EXPECT_EQ(ui.file_dialogs, 1);
    ui.press_key(ImGuiKey_Tab);
    // The second control is "Add folder…": Enter presses it.
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_EQ(ui.folder_dialogs, 1);
    EXPECT_TRUE(ui.app.access.tree().nodes.empty());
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
    EXPECT_EQ(ui.saved.size(), 2u);
}

TEST(Keyboard, TheArrowsMoveInAGroupOfChoicesAndChoose) {
    HeadlessUi ui;
    ui.want_tree();
    ui.settle();
    tab_to(ui, "JPG", Role::RadioButton);
    ui.press_key(ImGuiKey_RightArrow);
    EXPECT_EQ(focused_name(ui), "PNG");
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Png);
    ASSERT_FALSE(ui.saved.empty());
    EXPECT_EQ(ui.saved.back().format, OutputFormat::Png);
    ui.press_key(ImGuiKey_DownArrow);
    ui.press_key(ImGuiKey_RightArrow);
    EXPECT_EQ(focused_name(ui), "JPG") << "round to the first";
    ui.press_key(ImGuiKey_LeftArrow);
    EXPECT_EQ(focused_name(ui), "WebP (lossless)");
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Webp);
    EXPECT_TRUE(ui.node(Role::RadioButton, "WebP (lossless)")->has(access::checked));

    // Tab leaves the group (no slider for WebP) and Shift+Tab comes back to the chosen one.
    ui.press_key(ImGuiKey_Tab);
    EXPECT_EQ(focused_name(ui), en.shrink_label);
    ui.press_key(ImGuiKey_Tab, true);
    EXPECT_EQ(focused_name(ui), "WebP (lossless)");

    // Choosing the other destination is opening the picker; cancelled, the choice stays.
    tab_to(ui, en.same_folder, Role::RadioButton);
    ui.press_key(ImGuiKey_DownArrow);
    ui.settle();
    EXPECT_EQ(ui.folder_dialogs, 1);
    EXPECT_FALSE(ui.app.settings.out_dir.has_value());
    ui.next_folder = "/exports";
    ui.press_key(ImGuiKey_UpArrow);
    ui.press_key(ImGuiKey_DownArrow);
    ui.settle();
    EXPECT_EQ(ui.folder_dialogs, 2);
    EXPECT_EQ(ui.app.settings.out_dir, std::filesystem::path("/exports"));
    EXPECT_EQ(focused_name(ui), "/exports");
}

TEST(Keyboard, TheToolkitsArrowsComeIntoAGroupAtItsChosenChoice) {
    HeadlessUi ui;
    ui.app.settings.format = OutputFormat::Webp;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.shrink_label, Role::CheckBox);
    // Up, from the check box below the formats, goes by the places of the controls.
    ui.press_key(ImGuiKey_UpArrow);
    ui.settle();
    EXPECT_EQ(focused_name(ui), "WebP (lossless)");
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Webp) << "coming in chooses nothing";
}

TEST(Keyboard, AFocusedSliderStepsWithTheArrowsAndPagesAndGoesToItsEnds) {
    HeadlessUi ui;
    ui.app.settings.resize = true;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.quality_label, Role::Slider);
    struct Step {
        ImGuiKey key;
        int quality;
    };
    for (const Step& step :
         {Step{ImGuiKey_RightArrow, 91}, Step{ImGuiKey_LeftArrow, 90}, Step{ImGuiKey_LeftArrow, 89},
          Step{ImGuiKey_PageUp, 99}, Step{ImGuiKey_PageUp, 100}, Step{ImGuiKey_Home, 40},
          Step{ImGuiKey_DownArrow, 40}, Step{ImGuiKey_End, 100}, Step{ImGuiKey_PageDown, 90},
          Step{ImGuiKey_UpArrow, 91}}) {
        ui.press_key(step.key);
        EXPECT_EQ(ui.app.settings.quality, step.quality) << "key " << step.key;
        // The focus stays on the slider.
        ASSERT_NE(ui.focused(), nullptr);
        EXPECT_EQ(ui.focused()->role, Role::Slider);
    }
    ui.settle();
    EXPECT_EQ(ui.node(Role::NumberField, en.quality_label)->value, "91");
    ASSERT_FALSE(ui.saved.empty());
    EXPECT_EQ(ui.saved.back().quality, 91);

    // A number field steps with Up and Down, and pages.
    tab_to(ui, en.shrink_label, Role::NumberField);
    ui.press_key(ImGuiKey_UpArrow);
    EXPECT_EQ(ui.app.settings.max_edge, 2049u);
    ui.press_key(ImGuiKey_PageDown);
    EXPECT_EQ(ui.app.settings.max_edge, 2039u);
    ui.press_key(ImGuiKey_Home);
    EXPECT_EQ(ui.app.settings.max_edge, 64u);
    EXPECT_EQ(ui.focused()->role, Role::NumberField);
}

TEST(Keyboard, ATypedNumberIsTakenOnlyOnceComplete) {
    HeadlessUi ui;
    ui.app.settings.resize = true;
    ui.want_tree();
    ui.settle();
    tab_to(ui, en.quality_label, Role::NumberField);
    ui.saved.clear();
    ui.app.access.take_events();
    // "7" of "75" is on its way: not clamped to 40, not saved, not announced.
    ui.type("7");
    ui.frame();
    EXPECT_EQ(ui.app.settings.quality, 90);
    EXPECT_TRUE(ui.saved.empty());
    EXPECT_TRUE(events_of(ui.app.access.take_events(), Event::Kind::ValueChanged).empty());
    // "75" can take no further digit: it is the value at once.
    ui.type("5");
    ui.frame();
    EXPECT_EQ(ui.app.settings.quality, 75);
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved.back().quality, 75);
    EXPECT_EQ(events_of(ui.app.access.take_events(), Event::Kind::ValueChanged).size(), 2u)
        << "the field and the slider, once each";
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    EXPECT_EQ(ui.app.settings.quality, 75);
    EXPECT_EQ(ui.saved.size(), 1u);

    // "512" could still grow: it waits, and leaving the field takes it.
    tab_to(ui, en.shrink_label, Role::NumberField);
    ui.type("512");
    ui.frame();
    EXPECT_EQ(ui.app.settings.max_edge, 2048u);
    ui.press_key(ImGuiKey_Tab);
    ui.settle();
    EXPECT_EQ(ui.app.settings.max_edge, 512u);
    EXPECT_EQ(ui.saved.back().max_edge, 512u);
    EXPECT_EQ(focused_name(ui), en.same_folder);
}

TEST(Keyboard, TheFocusStaysOnConvertThroughABatch) {
    HeadlessUi ui;
    ui.app.services.runner = inline_runner([](const ConvertJob& job) -> ConvertOutcome {
        return std::filesystem::path("/out") / job.path.filename();
    });
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.jpg")};
    ui.want_tree();
    ui.settle();
    tab_to(ui, "Convert 2 photos", Role::Button);
    ui.press_key(ImGuiKey_Enter);
    ui.settle();
    ASSERT_EQ(ui.app.batch.pending, 0u);
    ASSERT_NE(ui.focused(), nullptr);
    EXPECT_EQ(ui.focused()->name, en.convert_label);
    EXPECT_TRUE(ui.focused()->has(access::disabled));
    ui.press_key(ImGuiKey_Tab);
    EXPECT_EQ(focused_name(ui), en.open_folder);
    ui.press_key(ImGuiKey_Tab, true);
    EXPECT_EQ(focused_name(ui), en.same_folder) << "back past the disabled button";
}

TEST(Keyboard, TheListIsOneStopWhoseRowsTheArrowsGoThroughAndDeleteRemoves) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/photos/a.jpg"), item("/photos/b.jpg"), item("/photos/c.jpg")};
    ui.want_tree();
    ui.settle();
    tab_to(ui, "a.jpg, Waiting", Role::ListItem);
    const Node* row = ui.focused();
    EXPECT_EQ(row->description, "1 of 3");
    EXPECT_TRUE(row->has(access::selected)) << "the current row is the list's selection";
    const std::vector<std::pair<ImGuiKey, std::string>> moves = {
        {ImGuiKey_DownArrow, "b.jpg, Waiting"}, {ImGuiKey_End, "c.jpg, Waiting"},
        {ImGuiKey_DownArrow, "c.jpg, Waiting"}, {ImGuiKey_Home, "a.jpg, Waiting"},
        {ImGuiKey_UpArrow, "a.jpg, Waiting"},   {ImGuiKey_PageDown, "c.jpg, Waiting"},
        {ImGuiKey_UpArrow, "b.jpg, Waiting"}};
    for (const auto& [key, name] : moves) {
        ui.press_key(key);
        EXPECT_EQ(focused_name(ui), name) << "key " << key;
    }
    // Out of the list and back: to the row that had the focus.
    ui.press_key(ImGuiKey_Tab);
    EXPECT_EQ(focused_name(ui), "JPG");
    ui.press_key(ImGuiKey_Tab, true);
    EXPECT_EQ(focused_name(ui), "b.jpg, Waiting");
    EXPECT_FALSE(ui.node(Role::ListItem, "a.jpg, Waiting")->has(access::selected));

    // Delete takes the focused row out; the focus goes to the row in its place, else the one
    // before, and with the last row gone to the first control.
    ui.press_key(ImGuiKey_Delete);
    ui.settle();
    ASSERT_EQ(ui.app.batch.items.size(), 2u);
    EXPECT_EQ(focused_name(ui), "c.jpg, Waiting");
    EXPECT_EQ(ui.focused()->description, "2 of 2");
    ui.press_key(ImGuiKey_Delete);
    ui.settle();
    EXPECT_EQ(focused_name(ui), "a.jpg, Waiting");
    ui.press_key(ImGuiKey_Delete);
    ui.settle();
    EXPECT_TRUE(ui.app.batch.items.empty());
    EXPECT_EQ(focused_name(ui), en.add_photos);
}

TEST(Keyboard, ARowTheKeysReachIsScrolledIntoView) {
    HeadlessUi ui;
    for (int i = 0; i < 100; ++i)
        ui.app.batch.items.push_back(item(("/photos/" + std::to_string(i) + ".jpg").c_str()));
    ui.want_tree();
    ui.settle();
    const auto in_view = [&](const Node& row) {
        const Node& list = ui.tree().nodes[row.parent];
        return row.bounds.y >= list.bounds.y &&
               row.bounds.y + row.bounds.height <= list.bounds.y + list.bounds.height + 0.5f;
    };
    tab_to(ui, "0.jpg, Waiting", Role::ListItem);
    ui.press_key(ImGuiKey_End);
    ui.settle();
    ASSERT_EQ(focused_name(ui), "99.jpg, Waiting");
    EXPECT_TRUE(in_view(*ui.focused()));
    EXPECT_EQ(ui.focused()->description, "100 of 100") << "in view, the row tells its place";
    EXPECT_FALSE(ui.node(Role::ListItem, "0.jpg, Waiting") != nullptr &&
                 in_view(*ui.node(Role::ListItem, "0.jpg, Waiting")));
    ui.press_key(ImGuiKey_PageUp);
    ui.settle();
    const std::uint32_t place = ui.focused()->position;
    EXPECT_LT(place, 98u);
    EXPECT_GT(place, 80u);
    EXPECT_TRUE(in_view(*ui.focused()));
    ui.press_key(ImGuiKey_Home);
    ui.settle();
    EXPECT_EQ(focused_name(ui), "0.jpg, Waiting");
    EXPECT_TRUE(in_view(*ui.focused()));

    // A reader asks for rows out of view too: one into view, one to take the focus.
    const Node* far = ui.node(Role::ListItem, "80.jpg, Waiting");
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(children_of(ui, *far).empty()) << "out of view, a row is only itself";
    ui.app.access.request({access::Request::Kind::ScrollIntoView, far->id});
    // Taken in the next frame, scrolled in the one after.
    ui.frame();
    ui.settle();
    EXPECT_TRUE(in_view(*ui.node(Role::ListItem, "80.jpg, Waiting")));
    EXPECT_EQ(focused_name(ui), "0.jpg, Waiting") << "scrolling leaves the focus";
    ui.app.access.request(
        {access::Request::Kind::Focus, ui.node(Role::ListItem, "40.jpg, Waiting")->id});
    ui.frame();
    ui.settle();
    EXPECT_EQ(focused_name(ui), "40.jpg, Waiting");
    EXPECT_TRUE(in_view(*ui.focused()));

    // Delete on the last row: the focus goes to the one before, now the last.
    ui.press_key(ImGuiKey_End);
    ui.settle();
    ui.press_key(ImGuiKey_Delete);
    ui.settle();
    EXPECT_EQ(ui.app.batch.items.size(), 99u);
    EXPECT_EQ(focused_name(ui), "98.jpg, Waiting");
    EXPECT_EQ(ui.focused()->description, "99 of 99");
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
        tab_to(ui, en.shrink_label, Role::CheckBox);
        ui.press_key(ImGuiKey_Space);  // the ring shows once the keyboard is used
        const ImU32 ring = palette_for(theme).accent.packed();
        const access::Bounds at = ui.focused()->bounds;
        int inside = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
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
