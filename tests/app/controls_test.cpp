/*
 * Exercises the options controls by drawing frames of a HeadlessUi under simulated mouse and
 * keyboard input. Input goes in through the UI helpers or ImGui's IO state, and the results are
 * read from three places: the items probed from the drawn frame, the settings held by the app, and
 * the list of settings saved so far. Items are found by visible label and kind, so a control whose
 * label carries its value or folder must be looked up again under its new label after a change.
 * Tests that draw build their own window, so their counts of saves and folder dialogs start at
 * zero.
 */
#include "app/controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "app/widgets/control_widgets.hpp"
#include "app/widgets/widgets.hpp"
#include "convert/output_format_table.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/texts.hpp"

namespace vantrell::test {
namespace {

// The expected captions come from the same text table the window draws from, so rewording a
// caption does not break the lookups.
const UiText& en = texts(Language::En);

// Content of the controls region starts 16 px (region margin) + 14 px (card margin) in.
constexpr float card_content_left = 30.0f;

// Finds the quality slider by the caption of the language the window is using, so it also works in
// the translated windows. Tests that draw more frames afterwards keep a copy of the item, not the
// reference.
const ProbedItem& slider(const HeadlessUi& ui) {
    const ProbedItem* found = ui.find(ui.app.text->quality_label, "slider");
    EXPECT_NE(found, nullptr);
    // A missing slider is recorded as a failure, but the caller still needs something to refer to.
    // The empty item is static so that the returned reference outlives the call.
    static const ProbedItem missing{};
    return found != nullptr ? *found : missing;
}

// Presses at `from`, moves through `path` one frame per point, then releases.
void drag(HeadlessUi& ui, ImVec2 from, std::initializer_list<ImVec2> path) {
    // The pointer gets a frame over the widget with the button still up, so the press that follows
    // lands on a widget already under the pointer.
    ui.move_mouse(from);
    ui.frame();
    // The button state stays set until it is cleared below, so every frame drawn along the path
    // sees it held.
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    for (const ImVec2 point : path) {
        ui.move_mouse(point);
        ui.frame();
    }
    // The release comes in a frame of its own, at the last point of the path. With an empty path
    // this makes a plain press and release at the starting point.
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame();
    // Let the double-click time pass: a second press on a number field would start typing.
    for (int i = 0; i < 30; ++i)
        ui.frame();
}

TEST(Controls, FormatButtonsShowTheSelectionAndSaveOnlyRealChanges) {
    HeadlessUi ui;
    ui.settle();
    // Settling a second time shows that redrawing a window already at rest saves nothing either.
    ui.settle();
    EXPECT_TRUE(ui.saved.empty()) << "drawing alone saves nothing";

    const ProbedItem* jpg = ui.find("JPG", "radio");
    ASSERT_NE(jpg, nullptr);
    EXPECT_TRUE(jpg->selected);
    EXPECT_EQ(jpg->colour, light_palette.text_on_accent.packed());
    EXPECT_FALSE(ui.find("WebP (lossless)", "radio")->selected);
    EXPECT_NE(ui.find(en.quality_label, "slider"), nullptr);
    // The slider draws no caption of its own: the trailing label is ours, in secondary text.
    const ProbedItem* label = ui.find(en.quality_label, "text");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->colour, light_palette.text_secondary.packed());
    EXPECT_EQ(ui.find(en.convert_to, "text")->min.x, card_content_left);

    // Switching away from JPG hides the slider in the frame of the click.
    ui.press_and_release("PNG", "radio");
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Png);
    EXPECT_EQ(ui.find(en.quality_label, "slider"), nullptr);
    // The slider is gone in the frame of the click itself, whereas the button's selected state is
    // checked one frame later.
    ui.frame();
    EXPECT_TRUE(ui.find("PNG", "radio")->selected);
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].format, OutputFormat::Png);

    ui.click("PNG", "radio");
    EXPECT_EQ(ui.saved.size(), 1u) << "the selected format was clicked again";

    ui.press_and_release("JPG", "radio");
    EXPECT_NE(ui.find(en.quality_label, "slider"), nullptr);
    ASSERT_EQ(ui.saved.size(), 2u);
    EXPECT_EQ(ui.saved[1].format, OutputFormat::Jpg);
}

TEST(Controls, QualitySliderSavesInEveryFrameThatChangesIt) {
    HeadlessUi ui;
    ui.settle();
    const ProbedItem quality = slider(ui);
    const ImVec2 centre = quality.centre();

    // Press in the middle (a change), run past the right end (another), hold still (none).
    drag(ui, centre, {{quality.max.x + 200.0f, centre.y}, {quality.max.x + 200.0f, centre.y}});
    // The pointer ends 200 px beyond the rail, so the value must stop at the upper end of its
    // range. The two saves are the press and the first move; the second move repeats the same
    // point and adds none.
    EXPECT_EQ(ui.app.settings.quality, 100);
    ASSERT_EQ(ui.saved.size(), 2u);
    // The middle of the 40 to 100 range is 70; the bounds allow 10 on either side, so the exact
    // pixel-to-value rounding does not matter.
    EXPECT_GE(ui.saved[0].quality, 60);
    EXPECT_LE(ui.saved[0].quality, 80);
    EXPECT_EQ(ui.saved[1].quality, 100);

    // The press at the centre changes the value again before the move does, so only the last save
    // is compared with the lower limit.
    drag(ui, centre, {{quality.min.x - 200.0f, centre.y}});
    EXPECT_EQ(ui.app.settings.quality, 40);
    EXPECT_EQ(ui.saved.back().quality, 40);
}

TEST(Controls, ValuesLoadedOutOfRangeStayUntilTheUserChangesThem) {
    HeadlessUi ui;
    // Both values lie outside what the controls offer: 7 is below 40, and 30000 is above 20000.
    // They are set before the first frame, as loaded settings would be.
    ui.app.settings.quality = 7;
    ui.app.settings.resize = true;
    ui.app.settings.max_edge = 30000;
    ui.settle();
    EXPECT_EQ(ui.app.settings.quality, 7);
    EXPECT_NE(ui.find("30000 px", "number"), nullptr);
    EXPECT_TRUE(ui.saved.empty());

    const ProbedItem quality = slider(ui);
    // A press one pixel inside the left edge, with no movement, is enough to bring the quality
    // back into range.
    drag(ui, {quality.min.x + 1.0f, quality.centre().y}, {});
    EXPECT_GE(ui.app.settings.quality, 40);
    EXPECT_LE(ui.app.settings.quality, 100);

    const ProbedItem* field = ui.find("30000 px", "number");
    ASSERT_NE(field, nullptr);
    const ImVec2 start = field->centre();
    // At 8 per pixel, 10 px to the left takes off at most 80, which would leave at least 29920.
    // Ending at 20000 or less therefore shows that the first change also pulls the value into
    // range.
    drag(ui, start, {{start.x - 5.0f, start.y}, {start.x - 10.0f, start.y}});
    EXPECT_LE(ui.app.settings.max_edge, 20000u);
    EXPECT_GE(ui.app.settings.max_edge, 64u);
    EXPECT_EQ(ui.saved.back().max_edge, ui.app.settings.max_edge);
}

TEST(Controls, ShrinkCheckboxEnablesTheFieldInTheSameFrameAndSaves) {
    HeadlessUi ui;
    ui.settle();
    const ProbedItem* field = ui.find("2048 px", "number");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->enabled);

    // No frame is drawn between this click and the check of the field, which is what proves that
    // both change in the same frame.
    ui.press_and_release(en.shrink_label, "checkbox");
    EXPECT_TRUE(ui.app.settings.resize);
    EXPECT_TRUE(ui.find("2048 px", "number")->enabled);
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_TRUE(ui.saved[0].resize);

    // Dragging moves in steps of 8 per pixel and stays within range.
    const ImVec2 start = ui.find("2048 px", "number")->centre();
    // 15 px at 8 per pixel adds at most 120 to 2048, far below the limit of 20000, so clamping
    // cannot disturb the check for multiples of 8.
    drag(ui, start, {{start.x + 5.0f, start.y}, {start.x + 15.0f, start.y}});
    EXPECT_GT(ui.app.settings.max_edge, 2048u);
    EXPECT_EQ((ui.app.settings.max_edge - 2048u) % 8u, 0u);
    // 3000 px at 8 per pixel is 24000, more than the whole range, so the value must stop at 64.
    // The starting point is still the centre measured before the first drag.
    drag(ui, start, {{start.x - 5.0f, start.y}, {start.x - 3000.0f, start.y}});
    EXPECT_EQ(ui.app.settings.max_edge, 64u);
    EXPECT_EQ(ui.saved.back().max_edge, 64u);

    // How many saves the drags caused depends on their frames, so the checkbox is measured against
    // the count at this point.
    const std::size_t saves = ui.saved.size();
    ui.press_and_release(en.shrink_label, "checkbox");
    EXPECT_FALSE(ui.app.settings.resize);
    // Clearing the checkbox only disables the limit: the number is kept and stays visible in the
    // disabled field.
    EXPECT_EQ(ui.app.settings.max_edge, 64u);
    EXPECT_FALSE(ui.find("64 px", "number")->enabled);
    ASSERT_EQ(ui.saved.size(), saves + 1);
    EXPECT_FALSE(ui.saved.back().resize);
}

TEST(Controls, SaveToChoosesAFolderThroughThePicker) {
    HeadlessUi ui;
    ui.settle();
    EXPECT_TRUE(ui.find(en.same_folder, "radio")->selected);

    ui.click(en.same_folder, "radio");
    EXPECT_TRUE(ui.saved.empty()) << "already selected";

    // No folder has been set for the dialog to return yet, so this click opens the picker and
    // comes back without a choice.
    ui.click(en.another_folder, "radio");
    EXPECT_EQ(ui.folder_dialogs, 1);
    EXPECT_EQ(ui.dialog_titles, std::vector<std::string>{std::string(en.another_folder)});
    EXPECT_TRUE(ui.saved.empty()) << "the picker was cancelled";
    EXPECT_TRUE(ui.find(en.same_folder, "radio")->selected);
    EXPECT_FALSE(ui.find(en.another_folder, "radio")->selected);

    const std::filesystem::path folder = "/home/someone/Pictures/converted";
    // The answer stays in place for later dialogs, so the repeated pick below gets the same folder
    // without setting it again.
    ui.next_folder = folder;
    ui.click(en.another_folder, "radio");
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].out_dir, folder);
    EXPECT_FALSE(ui.find(en.same_folder, "radio")->selected);
    const ProbedItem* chosen = ui.find(folder.string(), "radio");
    ASSERT_NE(chosen, nullptr) << "the second choice shows the folder";
    EXPECT_TRUE(chosen->selected);

    // Picking the same folder again still saves.
    ui.click(folder.string(), "radio");
    // Three dialogs, one cancelled and two answered, but only the answered ones saved.
    EXPECT_EQ(ui.folder_dialogs, 3);
    ASSERT_EQ(ui.saved.size(), 2u);
    EXPECT_EQ(ui.saved[1].out_dir, folder);

    // Returning to the first choice clears the stored folder and saves at once, and the second
    // choice gets its general caption back.
    ui.click(en.same_folder, "radio");
    EXPECT_FALSE(ui.app.settings.out_dir.has_value());
    ASSERT_EQ(ui.saved.size(), 3u);
    EXPECT_FALSE(ui.saved[2].out_dir.has_value());
    EXPECT_TRUE(ui.find(en.another_folder, "radio") != nullptr);
}

// Dear ImGui reads "##" and "###" in a label as identifiers and "%" in a format: a folder's name
// is shown whole, as wide as its text, and still opens the picker.
TEST(Controls, AFolderNameWithLabelOrFormatSyntaxIsShownWhole) {
    HeadlessUi ui;
    const std::string folder = "/dest/Trip ## 2 ### %s %d%%";
    ui.app.settings.out_dir = folder;
    ui.settle();
    const ProbedItem* chosen = ui.find(folder, "radio");
    ASSERT_NE(chosen, nullptr);
    EXPECT_NEAR(chosen->max.x - chosen->min.x, ui::toggle_width(folder, ui.app.scale), 1.0f);
    // Guards the width check above: if the measuring function itself cut the text at the marker,
    // the drawn and the measured width could agree on a shortened name.
    EXPECT_GT(ui::toggle_width(folder, ui.app.scale),
              ui::toggle_width("/dest/Trip ## 2 ###", ui.app.scale));

    ui.click(folder, "radio");
    EXPECT_EQ(ui.folder_dialogs, 1);
}

TEST(Controls, SaveToRowWrapsALongFolderOntoItsOwnLine) {
    // With 30 px of margins on each side, a 560 px window leaves 500 px for the row, too little
    // for the first choice and a 74-character path side by side.
    HeadlessUi ui(Language::En, {560, 620});
    const std::string folder = "/home/someone/" + std::string(60, 'x');
    ui.app.settings.out_dir = folder;
    ui.settle();
    const ProbedItem* same = ui.find(en.same_folder, "radio");
    const ProbedItem* chosen = ui.find(folder, "radio");
    ASSERT_NE(same, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_GE(chosen->min.y, same->max.y);
    EXPECT_EQ(chosen->min.x, card_content_left);
}

TEST(Controls, OptionsAreDisabledWhileABatchRuns) {
    HeadlessUi ui;
    // The running state is written straight into the batch, with one converting item still
    // pending, so no conversion has to be started.
    ui.app.batch.items.push_back(item("/in/a.jpg", Converting{}));
    ui.app.batch.pending = 1;
    ui.app.batch.batch_size = 1;
    ui.settle();
    for (const OutputFormatRow& row : output_format_rows()) {
        const std::string label = output_format_label(row.format, en);
        ASSERT_NE(ui.find(label, "radio"), nullptr) << label;
        EXPECT_FALSE(ui.find(label, "radio")->enabled) << label;
    }
    EXPECT_FALSE(slider(ui).enabled);
    EXPECT_FALSE(ui.find(en.shrink_label, "checkbox")->enabled);
    EXPECT_FALSE(ui.find(en.same_folder, "radio")->enabled);
    EXPECT_FALSE(ui.find(en.another_folder, "radio")->enabled);

    // Being drawn as disabled is not enough: clicks must also leave the settings alone, open no
    // dialog and save nothing.
    ui.click("PNG", "radio");
    EXPECT_EQ(ui.app.settings.format, OutputFormat::Jpg);
    ui.click(en.another_folder, "radio");
    EXPECT_EQ(ui.folder_dialogs, 0);
    EXPECT_TRUE(ui.saved.empty());
}

// Finds an item by kind alone and returns null unless exactly one was drawn, so a duplicate fails
// the test just as a missing shape does.
const ProbedItem* shape(const HeadlessUi& ui, std::string_view kind) {
    const auto found = ui.find_all(kind);
    return found.size() == 1 ? found.front() : nullptr;
}

// The rail is filled from its start to the centre of a round handle, which stands at the value's
// place; the value's number box beside it takes typing.
TEST(QualitySlider, FillsTheRailUpToARoundHandleAndTakesTypedValues) {
    HeadlessUi ui;
    // The two ends and the middle of the range, which should put the handle at 0, 0.5 and 1 of its
    // travel.
    for (const std::uint8_t quality : {40, 70, 100}) {
        SCOPED_TRACE(int(quality));
        ui.app.settings.quality = quality;
        ui.settle();
        const ProbedItem& rail = slider(ui);
        const ProbedItem* handle = shape(ui, "slider handle");
        const ProbedItem* fill = shape(ui, "slider fill");
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(fill, nullptr);
        EXPECT_FLOAT_EQ(handle->max.x - handle->min.x, 18.0f);
        EXPECT_FLOAT_EQ(handle->max.y - handle->min.y, 18.0f);
        // The handle's centre is expected on a whole pixel vertically, even where the rail's own
        // centre falls between two.
        EXPECT_FLOAT_EQ(handle->centre().y, std::round(rail.centre().y));
        EXPECT_FLOAT_EQ(fill->max.x, handle->centre().x);
        EXPECT_EQ(fill->colour, light_palette.accent.packed());
        // The handle's centre travels from 11 px inside the left end to 11 px inside the right
        // end, so the travel is the rail's width less 22. On a 150 px rail that is 128 px, and
        // quality 70 puts the centre 11 + 64 = 75 px from the left edge.
        const float along =
            (handle->centre().x - rail.min.x - 11.0f) / (rail.max.x - rail.min.x - 22.0f);
        EXPECT_NEAR(along, (quality - 40) / 60.0f, 0.02f);
        EXPECT_NE(ui.find(std::to_string(quality), "number"), nullptr);
    }

    // A double click opens the box for typing; each typed digit takes effect and is saved.
    const ImVec2 box = ui.find("100", "number")->centre();
    // The loop above ended at quality 100, which is why the box was looked up under that label.
    ui.move_mouse(box);
    ui.frame();
    // Each press and each release gets its own frame, and nothing waits between the clicks, so
    // ImGui counts them as a double click.
    for (int click = 0; click < 2; ++click) {
        ImGui::GetIO().MouseDown[0] = true;
        ui.frame();
        ImGui::GetIO().MouseDown[0] = false;
        ui.frame();
    }
    // The first digit alone gives 5, which is outside the range, so only the value after both
    // digits is checked.
    ImGui::GetIO().AddInputCharacter('5');
    ui.frame();
    ImGui::GetIO().AddInputCharacter('5');
    ui.frame();
    EXPECT_EQ(ui.app.settings.quality, 55);
    ASSERT_FALSE(ui.saved.empty());
    EXPECT_EQ(ui.saved.back().quality, 55);
}

struct SliderCase {
    Language language;
    float window_width;
};

// GoogleTest finds this function by its name and the argument's type, and uses it to print the
// parameter readably when a case fails.
void PrintTo(const SliderCase& c, std::ostream* out) {
    *out << variant_name(c.language) << ' ' << c.window_width;
}

class SliderWidth : public testing::TestWithParam<SliderCase> {};

// The slider's width follows the room left in the card after its trailing label and 84 px,
// never below 70 nor above 150.
TEST_P(SliderWidth, FollowsTheRoomLeftWithinItsLimits) {
    const SliderCase c = GetParam();
    HeadlessUi ui(c.language, {c.window_width, 620});
    ui.settle();
    const ProbedItem quality = slider(ui);
    const float card_right = c.window_width - 16.0f - 14.0f;
    const float label = ui::text_width(ui.app.text->quality_label, ui.app.fonts.body);
    // For example, with the card ending at 530, a slider starting at 250 and a label 60 px wide,
    // the room is 530 - 250 - 60 - 84 = 136 and is used as it is. A room of 40 would give 70, and
    // one of 400 would give 150.
    const float expected = std::clamp(card_right - quality.min.x - label - 84.0f, 70.0f, 150.0f);
    EXPECT_NEAR(quality.max.x - quality.min.x, expected, 1.0f);
    // At the lower limit the slider may be wider than the room the rule leaves, so the label is
    // only required to fit above that limit.
    if (expected > 70.0f) {
        // The number box and the label fit in the room the rule keeps after the slider.
        EXPECT_LE(ui.find(ui.app.text->quality_label, "text")->max.x, card_right + 0.5f);
    }
}

// Label lengths differ between languages, so the same window width leaves different room for the
// slider.
INSTANTIATE_TEST_SUITE_P(
    Windows, SliderWidth,
    testing::Values(SliderCase{Language::En, 560}, SliderCase{Language::De, 560},
                    SliderCase{Language::Ru, 560}, SliderCase{Language::En, 1200},
                    SliderCase{Language::De, 1200}, SliderCase{Language::En, 380}));

// The parameterised test computes its expectation with the same clamp and would pass even if no
// case met a limit. The fixed numbers here show that both limits really occur.
TEST(SliderWidth, ReachesBothLimits) {
    HeadlessUi narrow(Language::De, {560, 620});
    narrow.settle();
    EXPECT_NEAR(slider(narrow).max.x - slider(narrow).min.x, 70.0f, 0.5f);

    HeadlessUi wide(Language::Ru, {1200, 620});
    wide.settle();
    EXPECT_NEAR(slider(wide).max.x - slider(wide).min.x, 150.0f, 0.5f);
}

TEST(OutputFormatLabel, OnlyWebpIsTranslated) {
    const UiText& de = texts(Language::De);
    EXPECT_EQ(output_format_label(OutputFormat::Jpg, de), "JPG");
    EXPECT_EQ(output_format_label(OutputFormat::Png, de), "PNG");
    EXPECT_EQ(output_format_label(OutputFormat::Webp, en), "WebP (lossless)");
    EXPECT_EQ(output_format_label(OutputFormat::Webp, de),
              "WebP (" + std::string(de.lossless) + ")");
}

// A row names its note's text by the entry's name: a name that is no entry would lose the note.
TEST(OutputFormatLabel, EveryNoteNamesAnInterfaceText) {
    for (const OutputFormatRow& row : output_format_rows()) {
        // A row without a note has nothing to look up; its label is shown alone.
        if (row.label_note.empty()) continue;
        SCOPED_TRACE(std::string(row.label));
        EXPECT_TRUE(std::ranges::any_of(ui_text_entries, [&](const UiTextEntry& entry) {
            return entry.name == row.label_note;
        }));
        // The space and the two brackets around a note account for the 3, so the label must be
        // longer than that for the note to have any text. "WebP (lossless)" has 15 characters
        // against 4 + 3 = 7.
        EXPECT_GT(output_format_label(row.format, en).size(), row.label.size() + 3);
    }
}

}  // namespace
}  // namespace vantrell::test
