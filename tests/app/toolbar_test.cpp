/*
 * Clicks the toolbar's buttons in a headless interface and checks what reaches the batch list and
 * the file dialogs. Dialog answers come from the test, either through the harness's next_files and
 * next_folder or through a replaced service. The tests fill the list, settle the interface, click
 * by label, then read the list or the probed buttons. The last test also holds back a batch's
 * worker, so that the buttons can be looked at while it is running.
 */
#include "app/toolbar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/headless_ui.hpp"
#include "batch_list/add_paths.hpp"
#include "i18n/texts.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::test {
namespace {

const UiText& en = texts(Language::En);

// Paths alone, in list order, so that the tests can compare order and duplicates without the
// statuses.
std::vector<std::filesystem::path> listed(const HeadlessUi& ui) {
    std::vector<std::filesystem::path> paths;
    for (const BatchItem& item : ui.app.batch.items)
        paths.push_back(item.path);
    return paths;
}

TEST(Toolbar, AddPhotosOffersTheImagesThenEveryFileAndAddsTheAcceptedChoice) {
    HeadlessUi ui;
    struct Seen {
        std::string name;
        std::vector<std::string> extensions;
    };
    std::vector<Seen> seen;
    // The span does not own its filters, so their names and extensions are copied into strings
    // that outlive the call.
    ui.app.services.pick_files = [&seen](std::string_view,
                                         std::span<const platform::FileFilter> filters) {
        for (const platform::FileFilter& filter : filters)
            seen.push_back(
                {std::string(filter.name), {filter.extensions.begin(), filter.extensions.end()}});
        // Four picks become two items: notes.txt is no image and the second b.HEIC is a duplicate.
        // The rest keep the order they were picked in, so b.HEIC stays ahead of a.jpg.
        return std::optional<std::vector<std::filesystem::path>>(
            {"/photos/b.HEIC", "/photos/notes.txt", "/photos/a.jpg", "/photos/b.HEIC"});
    };
    ui.settle();
    ui.click(en.add_photos, "button");

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, en.images_filter);
    // Compares order as well as content, so a format added to the filter has to be added here at
    // the same place.
    EXPECT_EQ(seen[0].extensions,
              (std::vector<std::string>{"heic", "heif", "hif", "avif", "jxl", "webp", "jpg", "jpeg",
                                        "jfif", "png", "bmp", "tif", "tiff", "gif"}));
    EXPECT_EQ(seen[1].name, en.all_files_filter);
    EXPECT_TRUE(seen[1].extensions.empty());
    EXPECT_EQ(listed(ui), (std::vector<std::filesystem::path>{"/photos/b.HEIC", "/photos/a.jpg"}));
}

// The list holds one photo beforehand, so that both an addition and a loss would show. First the
// dialogs open but give no choice, which the counters prove; then there is no dialog service at
// all.
TEST(Toolbar, CancelledOrMissingDialogsChangeNothing) {
    HeadlessUi ui;
    ui.app.batch.items.push_back({"/photos/a.jpg", Waiting{}});
    ui.settle();
    ui.click(en.add_photos, "button");
    ui.click(en.add_folder, "button");
    EXPECT_EQ(ui.file_dialogs, 1);
    EXPECT_EQ(ui.folder_dialogs, 1);
    // Each dialog is titled by what opened it: GTK's have no title of their own.
    EXPECT_EQ(ui.dialog_titles,
              (std::vector<std::string>{std::string(en.add_photos), std::string(en.add_folder)}));

    ui.app.services.pick_files = nullptr;
    ui.app.services.pick_folder = nullptr;
    ui.click(en.add_photos, "button");
    ui.click(en.add_folder, "button");
    EXPECT_EQ(listed(ui), std::vector<std::filesystem::path>{"/photos/a.jpg"});
}

TEST(Toolbar, AddFolderAddsTheFolderFilesInNameOrder) {
    TempDir dir;
    // Expected order follows the code points: A (0x41), b (0x62), then the folder sub (0x73),
    // whose file is listed in its place. The text file is left out.
    write_file(dir / "b.JPG", "x");
    write_file(dir / "A.png", "x");
    write_file(dir / "notes.txt", "x");
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub" / "x.gif", "x");

    HeadlessUi ui;
    ui.next_folder = dir.path();
    ui.settle();
    ui.click(en.add_folder, "button");
    EXPECT_EQ(listed(ui), (std::vector<std::filesystem::path>{dir / "A.png", dir / "b.JPG",
                                                              dir.path() / "sub" / "x.gif"}));
    // Adding it again finds nothing new.
    ui.click(en.add_folder, "button");
    EXPECT_EQ(ui.app.batch.items.size(), 3u);
}

TEST(Toolbar, ClearIsShownOnlyForAListAndEmptiesIt) {
    HeadlessUi ui;
    ui.settle();
    EXPECT_NE(ui.find(en.add_photos, "button"), nullptr);
    EXPECT_NE(ui.find(en.add_folder, "button"), nullptr);
    EXPECT_EQ(ui.find(en.clear, "button"), nullptr);

    // One waiting and one finished item, so that Clear is seen to remove both kinds.
    ui.app.batch.items = {{"/photos/a.jpg", Waiting{}}, {"/photos/b.jpg", Done{"/b.png"}}};
    ui.app.batch.last_output_dir = "/out";
    ui.settle();
    const ProbedItem* folder = ui.find(en.add_folder, "button");
    const ProbedItem* clear = ui.find(en.clear, "button");
    ASSERT_NE(clear, nullptr);
    // One row: Clear follows Add folder.
    EXPECT_NEAR(clear->min.y, folder->min.y, 0.5f);
    EXPECT_GT(clear->min.x, folder->max.x);

    ui.click(en.clear, "button");
    EXPECT_TRUE(ui.app.batch.items.empty());
    // Clearing takes the items but keeps the last output folder.
    EXPECT_EQ(ui.app.batch.last_output_dir, std::filesystem::path("/out"));
    EXPECT_EQ(ui.find(en.clear, "button"), nullptr);
    EXPECT_NE(ui.find(en.drop_hint, "text"), nullptr);
}

TEST(Toolbar, ButtonsAreDisabledUntilTheFrameOfTheLastResult) {
    HeadlessUi ui;
    ui.app.batch.items = {{"/photos/a.heic", Waiting{}}, {"/photos/b.heic", Waiting{}}};
    std::vector<std::function<void()>> held;
    BatchRunner runner;
    runner.max_workers = 1;
    runner.convert = [](const ConvertJob& job, const ConvertOptions&) -> ConvertOutcome {
        return std::filesystem::path(job.path).replace_extension("jpg");
    };
    // Stores the worker's body instead of running it and reports the thread as started. The batch
    // therefore counts as running until the test calls the body itself, with no timing involved.
    runner.start_thread = [&held](std::size_t, std::function<void()> body) {
        held.push_back(std::move(body));
        return true;
    };
    runner.gate = std::make_shared<WorkGate>();
    ASSERT_EQ(start_batch(ui.app.batch, convert_options_from_settings(ui.app.settings),
                          ui.app.services.repaint, runner),
              1u);
    ui.settle();

    const std::string_view labels[] = {en.add_photos, en.add_folder, en.clear};
    for (std::string_view label : labels) {
        const ProbedItem* button = ui.find(label, "button");
        ASSERT_NE(button, nullptr) << label;
        EXPECT_FALSE(button->enabled) << label;
    }
    // A choice is ready, so a click that got through the disabled button would open a dialog and
    // add a third item.
    ui.next_files = std::vector<std::filesystem::path>{"/photos/c.jpg"};
    ui.click(en.add_photos, "button");
    ui.click(en.clear, "button");
    EXPECT_EQ(ui.file_dialogs, 0);
    EXPECT_EQ(ui.app.batch.items.size(), 2u);

    // Runs the held work on the test's own thread, so both conversions are over when the loop
    // ends.
    for (auto& body : held)
        body();
    // A single frame has to do both: take the results in and draw the buttons enabled again.
    ui.frame();
    EXPECT_FALSE(ui.app.batch.running());
    for (std::string_view label : labels) {
        const ProbedItem* button = ui.find(label, "button");
        ASSERT_NE(button, nullptr) << label;
        EXPECT_TRUE(button->enabled) << label;
    }
}

}  // namespace
}  // namespace vantrell::test
