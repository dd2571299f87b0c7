/*
 * These tests cover the card that appears when files failed for want of a Windows codec extension.
 * Each puts failed items straight into the batch, draws the window, and reads the explanations and
 * buttons from the probe. Clicks on Store buttons end up in ui.opened, so no Store page is really
 * opened, and Try again is judged by the statuses it leaves in the list. The last two tests walk
 * codec_family_rows itself, so a family added there is checked too.
 */
#include "app/extension_card.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"

namespace vantrell::test {
namespace {

const UiText& en = texts(Language::En);

const ConvertFailure heif = NeedsExtension{CodecFamily::Heif};
const ConvertFailure avif = NeedsExtension{CodecFamily::Avif};
const ConvertFailure jxl = NeedsExtension{CodecFamily::Jxl};
// A failure that no extension can cure; it must neither raise the card nor add a block to it.
const ConvertFailure unreadable = Message{"Not a valid HEIC file"};

// Position of the first probed item with `label`, or -1.
int position(const HeadlessUi& ui, std::string_view label) {
    for (std::size_t i = 0; i < ui.probe.items.size(); ++i) {
        if (ui.probe.items[i].label == label) return static_cast<int>(i);
    }
    return -1;
}

TEST(ExtensionCard, HeicNeedsTwoExtensionsWithTheirStorePages) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/IMG_1.HEIC", Failed{heif})};
    ui.settle();
    EXPECT_TRUE(ui.has_text(en.heic_needs));
    const ProbedItem* heif_button = ui.find("Get HEIF Image Extension (free)", "button");
    const ProbedItem* hevc_button = ui.find("Get HEVC Video Extensions", "button");
    ASSERT_NE(heif_button, nullptr);
    ASSERT_NE(hevc_button, nullptr);
    // Both texts are known to be present by now. That matters because position gives -1 for a
    // missing label, which would count as coming first.
    EXPECT_LT(position(ui, en.heic_needs), position(ui, "Get HEIF Image Extension (free)"));
    EXPECT_EQ(ui.find(en.install_then, "text")->colour, light_palette.text_secondary.packed());
    EXPECT_TRUE(ui.find(en.try_again, "button")->enabled);

    ui.click("Get HEIF Image Extension (free)", "button");
    ui.click("Get HEVC Video Extensions", "button");
    EXPECT_EQ(ui.opened,
              (std::vector<std::string>{"ms-windows-store://pdp/?ProductId=9PMMSR1CGPWG",
                                        "ms-windows-store://pdp/?ProductId=9NMZLZ57R3T7"}));
}

// One Converting item with pending at 1 makes the window treat a batch as running, with no worker
// thread behind it, so the state holds for as many frames as the test draws.
TEST(ExtensionCard, StoreButtonsWorkWhileABatchRunsButTryAgainDoesNot) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.avif", Failed{avif}), item("/in/b.jpg", Converting{})};
    ui.app.batch.pending = 1;
    ui.app.batch.batch_size = 1;
    ui.settle();
    const ProbedItem* store = ui.find("Get AV1 Video Extension (free)", "button");
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->enabled);
    EXPECT_FALSE(ui.find(en.try_again, "button")->enabled);

    ui.click("Get AV1 Video Extension (free)", "button");
    EXPECT_EQ(ui.opened,
              std::vector<std::string>{"ms-windows-store://pdp/?ProductId=9MVZQVXJBQ9V"});
    // click needs the button to be drawn but not to be enabled, so the mouse really is pressed on
    // the disabled button. The unchanged status proves that the press had no effect.
    ui.click(en.try_again, "button");
    EXPECT_EQ(ui.app.batch.items[0].status, ItemStatus{Failed{avif}});
}

// The first file of each family sets the order: JPEG XL at index 1, HEIC at 2 and AVIF at 5. The
// second .jxl and the .hif repeat a family and add nothing, and the unreadable file at index 0
// gets no block.
TEST(ExtensionCard, OneBlockPerFamilyInTheOrderTheyFirstFail) {
    HeadlessUi ui(Language::En, {720, 800});
    ui.app.batch.items = {
        item("/in/a.jpg", Failed{unreadable}), item("/in/b.jxl", Failed{jxl}),
        item("/in/c.heic", Failed{heif}),      item("/in/d.hif", Failed{heif}),
        item("/in/e.jxl", Failed{jxl}),        item("/in/f.avif", Failed{avif}),
    };
    ui.settle();
    std::vector<int> blocks;
    for (const std::string_view text : {en.jxl_needs, en.heic_needs, en.avif_needs}) {
        blocks.push_back(position(ui, text));
        // The order checks below mean something only when all three were found, as a missing block
        // would give -1 and pass as the earliest.
        EXPECT_NE(blocks.back(), -1) << text;
    }
    EXPECT_LT(blocks[0], blocks[1]);
    EXPECT_LT(blocks[1], blocks[2]);
    int heic_blocks = 0;
    for (const ProbedItem& probed : ui.probe.items)
        heic_blocks += probed.label == en.heic_needs;
    EXPECT_EQ(heic_blocks, 1);
    EXPECT_NE(ui.find("Get JPEG XL Image Extension (free)", "button"), nullptr);
}

// Try again is not limited to the family on the card: the unreadable file goes back to Waiting as
// well, while the Done file keeps its output path. That leaves two waiting files for the Convert
// button.
TEST(ExtensionCard, TryAgainPutsEveryFailedFileBackAndTheCardGoes) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.heic", Failed{heif}), item("/in/b.jpg", Failed{unreadable}),
                          item("/in/c.jpg", Done{"/out/c.jpg"})};
    ui.settle();

    // press_and_release is used so that the frame of the click can be looked at; click would go on
    // to frames where the card is gone.
    ui.press_and_release(en.try_again, "button");
    EXPECT_TRUE(ui.has_text(en.heic_needs)) << "the frame of the click still shows the card";
    EXPECT_EQ(ui.app.batch.items[0].status, ItemStatus{Waiting{}});
    EXPECT_EQ(ui.app.batch.items[1].status, ItemStatus{Waiting{}});
    EXPECT_EQ(ui.app.batch.items[2].status, ItemStatus{Done{"/out/c.jpg"}});

    ui.frame();
    EXPECT_FALSE(ui.has_text(en.heic_needs));
    EXPECT_EQ(ui.find(en.try_again, "button"), nullptr);
    EXPECT_NE(ui.find("Convert 2 photos", "button"), nullptr);
}

TEST(ExtensionCard, MessageFailuresAloneShowNoCard) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.heic", Failed{unreadable}),
                          item("/in/b.jpg", Failed{Panicked{}})};
    ui.settle();
    EXPECT_EQ(ui.find(en.try_again, "button"), nullptr);
    EXPECT_EQ(ui.find(en.install_then, "text"), nullptr);
}

// Every family's row reaches the card: its explanation and no other, and one button per Store
// extension that opens that extension's page.
TEST(ExtensionCard, EachFamilysRowGivesItsExplanationAndItsStoreButtons) {
    const std::string_view explanations[] = {en.heic_needs, en.avif_needs, en.jxl_needs};
    // The array is indexed by the family's numeric value, so its order must follow the enum, and a
    // new family without an explanation here has to stop the test before the lookup.
    ASSERT_EQ(std::size(explanations), codec_family_rows.size());
    for (const CodecFamilyRow& row : codec_family_rows) {
        SCOPED_TRACE(row.name);
        HeadlessUi ui(Language::En, {720, 800});
        ui.app.batch.items = {item("/in/a", Failed{NeedsExtension{row.family}})};
        ui.settle();
        const std::string_view explanation = explanations[static_cast<int>(row.family)];
        EXPECT_TRUE(ui.has_text(explanation));
        // Passes for the family's own explanation and otherwise requires that the text is not on
        // screen.
        for (const std::string_view other : explanations)
            EXPECT_TRUE(other == explanation || !ui.has_text(other)) << other;
        std::vector<std::string> links;
        for (const WindowsExtension& extension : row.store_extensions) {
            // The button's wording depends on whether the extension is free. Buttons are found by
            // label each time, because every click redraws the window and replaces the probed
            // items.
            ui.click(fill_placeholders(extension.free ? en.get_name_free : en.get_name,
                                       {{"name", extension.name}}),
                     "button");
            links.push_back(store_link(extension.product_id));
        }
        // Comparing whole lists checks the order and the number of pages as well: HEIF must give
        // two links, the other families one each.
        EXPECT_EQ(ui.opened, links);
    }
}

// Pins the table's content without drawing anything. Names are gathered across all families in
// table order, so moving, adding or dropping an extension changes the list.
TEST(ExtensionCard, TableNamesEachFamilysExtensions) {
    std::vector<std::string_view> names;
    for (const CodecFamilyRow& row : codec_family_rows) {
        for (const WindowsExtension& extension : extensions_for(row.family)) {
            names.push_back(extension.name);
            EXPECT_EQ(extension.product_id.size(), 12u) << extension.name;
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"HEIF Image Extension", "HEVC Video Extensions",
                                             "AV1 Video Extension", "JPEG XL Image Extension"}));
    EXPECT_EQ(store_link("9MZPRTH5C0TB"), "ms-windows-store://pdp/?ProductId=9MZPRTH5C0TB");
}

}  // namespace
}  // namespace vantrell::test
