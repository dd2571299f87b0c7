#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/convert_row.hpp"
#include "app/headless_ui.hpp"
#include "batch_list/batch_list.hpp"
#include "convert/event_channel.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::test {
namespace {

namespace fs = std::filesystem;

// Puts every item into a running batch by hand; the test holds the workers' end of the channel.
EventSender start_manual_batch(BatchState& batch) {
    auto [sender, receiver] = make_event_channel();
    for (std::size_t index = 0; index < batch.items.size(); ++index)
        batch.items.set_status(index, Converting{});
    batch.events.emplace(std::move(receiver));
    batch.pending = batch.items.size();
    batch.batch_size = batch.items.size();
    return std::move(sender);
}

std::vector<fs::path> item_paths(const BatchState& batch) {
    std::vector<fs::path> paths;
    for (const BatchItem& item : batch.items)
        paths.push_back(item.path);
    return paths;
}

TEST(AppFrame, DrawsAnEmptyWindowAndSettles) {
    HeadlessUi ui;
    ui.settle();
    EXPECT_FALSE(ui.app.relayout);
    EXPECT_TRUE(ui.app.batch.items.empty());
}

class AppFrameAtScale : public testing::TestWithParam<float> {};

// The footer, the controls and the toolbar take the height their content asks for, measured in
// the previous frame: once settled, nothing they draw is cut off, whatever the controls hold and
// whatever the display's scale.
TEST_P(AppFrameAtScale, RegionsGrowToTheirContentAndStackWithoutOverlap) {
    const UiScale scale{GetParam()};
    HeadlessUi ui(Language::En, {720, 620}, scale.factor);
    ui.app.batch.items = {
        {"a.jxl", Failed{ConvertFailure{NeedsExtension{CodecFamily::Jxl}}}},
        {"b.heic", Failed{ConvertFailure{NeedsExtension{CodecFamily::Heif}}}},
        {"c.avif", Failed{ConvertFailure{NeedsExtension{CodecFamily::Avif}}}},
        {"d.jpg", Done{"d.png"}},
    };
    ui.settle();
    ASSERT_FALSE(ui.app.relayout);
    const ProbedItem* try_again = ui.find(ui.app.text->try_again, "button");
    const ProbedItem* convert = ui.find(ui.app.text->convert_label, "button");
    const ProbedItem* update = ui.find(ui.app.text->auto_update_label, "checkbox");
    const ProbedItem* add = ui.find(ui.app.text->add_photos, "button");
    ASSERT_TRUE(try_again && convert && update && add);
    EXPECT_LT(add->max.y, try_again->min.y);
    EXPECT_LT(try_again->max.y, convert->min.y);
    EXPECT_LT(convert->max.y, update->min.y);
    EXPECT_LE(update->max.y, scale(620.0f - 8.0f));
    EXPECT_GE(add->min.y, scale(14.0f));
    // The list keeps the room between toolbar and controls: its frame starts below the one and
    // ends above the other.
    const ProbedItem* list = ui.find("", "list frame");
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->min.y, add->max.y);
    EXPECT_LT(list->max.y, try_again->min.y);
    // Every text lies wholly inside the window.
    for (const ProbedItem& item : ui.probe.items) {
        if (item.kind == "tooltip") continue;
        SCOPED_TRACE(item.kind + " " + item.label);
        EXPECT_GE(item.min.x, 0.0f);
        EXPECT_LE(item.max.x, scale(720.0f));
        EXPECT_LE(item.max.y, scale(620.0f));
    }

    // Without the card the controls shrink again and the list takes the room.
    const float convert_top = convert->min.y;
    retry_failed(ui.app.batch);
    ui.settle();
    ASSERT_EQ(ui.find(ui.app.text->try_again, "button"), nullptr);
    const ProbedItem* shrunk = ui.find(convert_button_label(ui.app.batch, *ui.app.text), "button");
    ASSERT_NE(shrunk, nullptr);
    EXPECT_NEAR(shrunk->min.y, convert_top, 1.0f) << "the convert row stays put";
}

INSTANTIATE_TEST_SUITE_P(Scales, AppFrameAtScale, testing::Values(1.0f, 1.5f, 2.0f),
                         [](const testing::TestParamInfo<float>& scale_info) {
                             return "percent" + std::to_string(std::lround(scale_info.param * 100));
                         });

TEST(AppFrame, AppliesEveryWaitingResultAndEndsTheBatchInOneFrame) {
    HeadlessUi ui;
    ui.app.batch.items = {{"a.jpg"}, {"b.jpg"}, {"c.jpg"}};
    EventSender workers = start_manual_batch(ui.app.batch);
    ui.frame();
    ASSERT_EQ(ui.app.batch.pending, 3u);

    workers.send({0, fs::path("out/a.png")});
    workers.send({2, std::unexpected(ConvertFailure{Message{"broken"}})});
    ui.frame();
    EXPECT_EQ(ui.app.batch.pending, 1u);
    EXPECT_TRUE(ui.app.batch.events.has_value());

    workers.send({1, fs::path("out2/b.png")});
    ui.frame();
    EXPECT_EQ(ui.app.batch.pending, 0u);
    EXPECT_FALSE(ui.app.batch.events.has_value());
    EXPECT_EQ(ui.app.batch.items[1].status, ItemStatus{Done{"out2/b.png"}});
    EXPECT_EQ(ui.app.batch.last_output_dir, fs::path("out2"));
    EXPECT_EQ(ui.app.batch.batch_size, 3u);
}

TEST(AppFrame, AResultForAPositionOutsideTheListStillEndsTheBatch) {
    HeadlessUi ui;
    ui.app.batch.items = {{"a.jpg"}};
    EventSender workers = start_manual_batch(ui.app.batch);
    workers.send({7, fs::path("x.png")});
    ui.frame();
    EXPECT_EQ(ui.app.batch.pending, 0u);
    EXPECT_FALSE(ui.app.batch.events.has_value());
    EXPECT_EQ(ui.app.batch.items[0].status, ItemStatus{Converting{}});
}

TEST(AppFrame, DropsDuringABatchAreLostAndDropsInItsLastFrameAreTaken) {
    TempDir dir;
    HeadlessUi ui;
    ui.app.batch.items = {{"a.jpg"}};
    EventSender workers = start_manual_batch(ui.app.batch);

    ui.input.dropped = {dir.path() / "during.png"};
    ui.frame();
    EXPECT_EQ(ui.app.batch.items.size(), 1u);
    EXPECT_TRUE(ui.input.dropped.empty()) << "a drop during a batch is not queued";

    // The last result and a drop arrive before the same frame: the batch ends first.
    workers.send({0, fs::path("a.png")});
    ui.input.dropped = {dir.path() / "after.png"};
    ui.frame();
    EXPECT_EQ(item_paths(ui.app.batch), (std::vector<fs::path>{"a.jpg", dir.path() / "after.png"}));
}

TEST(AppFrame, ADroppedFolderAndAFileFromItAddTheFileOnce) {
    TempDir dir;
    write_file(dir.path() / "x.jpg", "");
    write_file(dir.path() / "y.txt", "");
    HeadlessUi ui;
    ui.input.dropped = {dir.path(), dir.path() / "x.jpg"};
    ui.frame();
    EXPECT_EQ(item_paths(ui.app.batch), (std::vector<fs::path>{dir.path() / "x.jpg"}));
}

}  // namespace
}  // namespace vantrell::test
