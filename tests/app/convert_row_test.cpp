#include "app/convert_row.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "app/controls.hpp"
#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "batch_list/batch_list.hpp"
#include "convert/output_format_table.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell::test {
namespace {

const UiText& en = texts(Language::En);

// Matching on the start of the label finds the button in all its states: "Convert", "Convert 3
// photos" and "Converting… 2 left". The result points into the probe's list, which the next frame
// clears.
const ProbedItem* convert_button(const HeadlessUi& ui) {
    for (const ProbedItem* button : ui.find_all("button")) {
        if (button->label.starts_with("Convert")) return button;
    }
    return nullptr;
}

// One list and batch state with the button it must give. The one number pending fills both
// batch.pending and batch.batch_size, so a case stands for a batch of which nothing has arrived
// yet.
struct LabelCase {
    const char* name;
    std::vector<ItemStatus> statuses;
    std::size_t pending;
    std::string label;
    bool enabled;
};

// Keeps the test list readable: ctest shows a parameter's printout in the test's name.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class ConvertLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(ConvertLabel, FollowsTheListAndTheBatch) {
    const LabelCase& c = GetParam();
    HeadlessUi ui;
    int n = 0;
    for (const ItemStatus& status : c.statuses) {
        ui.app.batch.items.push_back(BatchItem{"/in/" + std::to_string(n++) + ".jpg", status});
    }
    ui.app.batch.pending = c.pending;
    ui.app.batch.batch_size = c.pending;
    // The label is checked twice: here from the function alone, and below as drawn, so a failure
    // tells whether the wording or the row is wrong.
    EXPECT_EQ(convert_button_label(ui.app.batch, en), c.label);

    ui.settle();
    const ProbedItem* button = convert_button(ui);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label, c.label);
    EXPECT_EQ(button->enabled, c.enabled);
    const Rgb text = c.enabled ? light_palette.text_on_accent : light_palette.text_secondary;
    EXPECT_EQ(button->colour, text.packed());
    EXPECT_GE(button->max.x - button->min.x, 230.0f);
    EXPECT_GE(button->max.y - button->min.y, 40.0f);
}

const ConvertFailure needs_heif = NeedsExtension{CodecFamily::Heif};
const ConvertFailure unreadable = Message{"bad"};

// Waiting files alone are counted: one among two done gives "Convert 1 photo" in the singular, and
// two failed ones give a plain, disabled "Convert". In Running the number comes from pending and
// not from the list, which holds three unfinished files while the label says 2 left.
INSTANTIATE_TEST_SUITE_P(
    States, ConvertLabel,
    testing::Values(
        LabelCase{"Empty", {}, 0, "Convert", false},
        LabelCase{"OneAmongDone",
                  {Done{"/out/a.jpg"}, Waiting{}, Done{"/out/b.jpg"}},
                  0,
                  "Convert 1 photo",
                  true},
        LabelCase{"Several", {Waiting{}, Waiting{}, Waiting{}}, 0, "Convert 3 photos", true},
        LabelCase{"OnlyFailed", {Failed{needs_heif}, Failed{unreadable}}, 0, "Convert", false},
        LabelCase{
            "Running", {Converting{}, Converting{}, Waiting{}}, 2, "Converting… 2 left", false}),
    [](const testing::TestParamInfo<LabelCase>& param) { return param.param.name; });

// Of the four files two are Done, which gives "2 converted"; the waiting and the failed one do not
// count. The statuses are set by hand and last_output_dir stays unset, so there is no folder to
// open even though files are done.
TEST(ConvertRow, CountsDoneItemsFromEveryBatchInSuccessColour) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.jpg", Done{"/out/a.jpg"}), item("/in/b.jpg"),
                          item("/in/c.jpg", Done{"/out/c.jpg"}),
                          item("/in/d.jpg", Failed{unreadable})};
    ui.settle();
    const ProbedItem* count = ui.find("2 converted", "text");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->colour, light_palette.success.packed());
    EXPECT_EQ(ui.find(en.open_folder, "button"), nullptr) << "no batch wrote a file in this run";

    // The row's items sit on the middle of the Convert button.
    const ProbedItem* button = convert_button(ui);
    EXPECT_NEAR(count->centre().y, button->centre().y, 1.5f);
}

// The count is taken from the list and goes with it, while the folder is kept in last_output_dir,
// which clear_items leaves alone. The space in the path shows that it reaches shell_open
// unchanged.
TEST(ConvertRow, OpenFolderOutlivesTheListAndOpensTheLastFolder) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.jpg", Done{"/out/a.jpg"})};
    ui.app.batch.last_output_dir = "/out/photos 2";
    ui.settle();
    ASSERT_NE(ui.find("1 converted", "text"), nullptr);

    clear_items(ui.app.batch);
    ui.settle();
    EXPECT_EQ(ui.find("1 converted", "text"), nullptr);
    ui.click(en.open_folder, "button");
    EXPECT_EQ(ui.opened, std::vector<std::string>{"/out/photos 2"});
}

// The fixed controls are pushed even when find gives nullptr, so that a missing one fails in
// expect_options_enabled. The list-changing buttons are pushed only when found, since not every
// state of the window draws them.
std::vector<const ProbedItem*> option_controls(const HeadlessUi& ui) {
    std::vector<const ProbedItem*> found;
    for (const OutputFormatRow& row : output_format_rows())
        found.push_back(ui.find(output_format_label(row.format, en), "radio"));
    found.push_back(ui.find(en.quality_label, "slider"));
    found.push_back(ui.find(en.shrink_label, "checkbox"));
    found.push_back(ui.find(en.same_folder, "radio"));
    found.push_back(ui.find(en.another_folder, "radio"));
    // The list-changing buttons of the other regions, where they are drawn.
    for (const std::string_view label : {en.add_photos, en.add_folder, en.clear}) {
        if (const ProbedItem* button = ui.find(label, "button")) found.push_back(button);
    }
    return found;
}

// A failed ASSERT_NE leaves this helper only; the calling test goes on with its next line.
void expect_options_enabled(const HeadlessUi& ui, bool enabled) {
    for (const ProbedItem* control : option_controls(ui)) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->enabled, enabled) << control->label;
    }
}

// One result is let through per turn of the loop, and every turn checks the button, bar, options,
// count and folder button against the number arrived. With two arrived, one failed and one
// written, the window shows "Converting… 3 left", 40% and "1 converted".
TEST(ConvertRow, ABatchOfFiveCountsDownAndFillsTheBarInFifths) {
    HeadlessUi ui;
    for (int i = 0; i < 5; ++i) {
        ui.app.batch.items.push_back(BatchItem{"/in/p" + std::to_string(i) + ".jpg"});
    }
    // The first file fails, the others are written into one folder.
    SteppedBatch batch([](const ConvertJob& job) -> ConvertOutcome {
        if (job.index == 0) return std::unexpected(Message{"bad"});
        return std::filesystem::path("/out/photos") / job.path.filename();
    });
    // The runner must be in place before the click that starts the batch. As batch is declared
    // after ui it is destroyed first, so its worker is joined while the window's state still
    // exists.
    batch.install(ui.app);
    ui.settle();
    ASSERT_EQ(convert_button(ui)->label, "Convert 5 photos");

    // The empty bar shows in the frame of the click; the options lock from the next one.
    ui.press_and_release("Convert 5 photos", "button");
    // press_and_release stops at the frame that handles the release, so the probe still holds that
    // frame. ui.click would draw further frames and lose it.
    ASSERT_EQ(ui.app.batch.pending, 5u);
    const ProbedItem* bar = ui.find("0%", "progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->max.y - bar->min.y, 4.0f);
    EXPECT_EQ(ui.find("0%", "progress_fill")->max.x - bar->min.x, 4.0f) << "at least 4 px";

    for (std::size_t arrived = 0; arrived <= 5; ++arrived) {
        SCOPED_TRACE(arrived);
        if (arrived > 0) {
            // finish_one returns only after the repaint hook has run, so the next frame finds the
            // result waiting. Without that wait the test would race the worker thread.
            ASSERT_TRUE(batch.finish_one());
        }
        ui.frame();
        const ProbedItem* button = convert_button(ui);
        ASSERT_NE(button, nullptr);
        // The button is disabled in every turn for two reasons: a batch is running, and after the
        // fifth result one failed and four done files leave nothing waiting.
        EXPECT_FALSE(button->enabled);
        if (arrived < 5) {
            EXPECT_EQ(button->label, "Converting… " + std::to_string(5 - arrived) + " left");
            const std::string percent = std::to_string(arrived * 20) + "%";
            const ProbedItem* strip = ui.find(percent, "progress");
            const ProbedItem* fill = ui.find(percent, "progress_fill");
            ASSERT_NE(strip, nullptr);
            ASSERT_NE(fill, nullptr);
            const float width = strip->max.x - strip->min.x;
            // The fill grows by a fifth of the strip per result but never drops below 4 px. On a
            // strip 400 px wide, none arrived gives 4 and two arrived give 160.
            EXPECT_NEAR(fill->max.x - fill->min.x, std::max(width * arrived / 5.0f, 4.0f), 0.01f);
            expect_options_enabled(ui, false);
        } else {
            // The frame that takes in the last result is idle again.
            EXPECT_EQ(button->label, "Convert");
            EXPECT_TRUE(ui.find_all("progress").empty());
            expect_options_enabled(ui, true);
        }
        const ProbedItem* open = ui.find(en.open_folder, "button");
        // The first file to arrive is the failed one, which writes nothing, so the folder is known
        // from the second result on.
        EXPECT_EQ(open != nullptr, arrived >= 2) << "from the first success on";
        if (open != nullptr) {
            EXPECT_TRUE(open->enabled);
        }
        if (arrived >= 2) {
            // One of the arrived files failed, hence arrived - 1: three arrived show "2
            // converted".
            const ProbedItem* count = ui.find(std::to_string(arrived - 1) + " converted", "text");
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->colour, light_palette.success.packed());
        }
        if (arrived == 3) {
            // click draws more frames in the middle of the batch. The count cannot move meanwhile,
            // because the worker waits for a permit that only finish_one gives here.
            ui.click(en.open_folder, "button");
            EXPECT_EQ(ui.opened, std::vector<std::string>{"/out/photos"});
        }
    }
}

// With inline_runner both files are converted before start_batch returns, yet the frame of the
// click still shows 0%, as results are taken in by a later frame. The single frame after it takes
// in both and goes straight from the bar to "2 converted".
TEST(ConvertRow, ResultsThatArriveAtOnceShowTheBarOnlyInTheFrameOfTheClick) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.jpg"), item("/in/b.jpg")};
    ui.app.services.runner = inline_runner([](const ConvertJob& job) -> ConvertOutcome {
        return std::filesystem::path("/out") / job.path.filename();
    });
    ui.settle();
    ui.press_and_release("Convert 2 photos", "button");
    EXPECT_NE(ui.find("0%", "progress"), nullptr);

    ui.frame();
    EXPECT_TRUE(ui.find_all("progress").empty());
    EXPECT_EQ(convert_button(ui)->label, "Convert");
    EXPECT_NE(ui.find("2 converted", "text"), nullptr);
}

// A fresh BatchState has a batch_size of 0 and must give 0 rather than a division by zero. After
// that the value is (batch_size - pending) / batch_size: with 5 and 2 it is 3/5.
TEST(ProgressFraction, IsWhatHasArrivedOfTheBatch) {
    BatchState batch;
    EXPECT_EQ(progress_fraction(batch), 0.0f);
    batch.batch_size = 5;
    batch.pending = 5;
    EXPECT_EQ(progress_fraction(batch), 0.0f);
    batch.pending = 2;
    EXPECT_EQ(progress_fraction(batch), 3.0f / 5.0f);
    batch.pending = 0;
    EXPECT_EQ(progress_fraction(batch), 1.0f);
}

}  // namespace
}  // namespace vantrell::test
