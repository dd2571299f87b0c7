#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls_test_support.hpp"
#include "app/headless_ui.hpp"
#include "batch_list/batch_list.hpp"
#include "fonts_theme/stand_in_glyphs.hpp"
#include "platform/text.hpp"

namespace vantrell::test {
namespace {

namespace fs = std::filesystem;

const UiText& en = texts(Language::En);

fs::path path_of(std::string_view utf8) {
    return platform::path_from_utf8(utf8);
}

// The characters the shell would rasterise next, or none when no rebuild was asked for.
std::optional<std::vector<char32_t>> requested(const HeadlessUi& ui) {
    if (!ui.app.font_request) return std::nullopt;
    return ui.app.font_request->user_characters;
}

bool has_all(const std::vector<char32_t>& set, std::initializer_list<char32_t> wanted) {
    return std::ranges::all_of(wanted,
                               [&](char32_t c) { return std::ranges::binary_search(set, c); });
}

// Files dropped in one frame ask for one rebuild with all their characters, at the frame's end;
// the next frame draws with it. Files whose characters are there already ask for none.
TEST(NameCharacters, FilesArrivingInOneFrameAskForOneRebuildAtItsEnd) {
    HeadlessUi ui;
    ui.settle();
    ASSERT_FALSE(ui.app.font_request);

    ui.input.dropped = {
        path_of("/in/\xe1\xba\xa2nh k\xe1\xbb\xb7 ni\xe1\xbb\x87m.jpg"),  // Ảnh kỷ niệm
        path_of("/in/\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\x9e.png"),          // ภาพ
        path_of("/in/\xd7\xaa\xd7\x9e\xd7\x95\xd7\xa0\xd7\x94.heic")};    // תמונה
    ui.frame();
    ASSERT_EQ(ui.app.batch.items.size(), 3u);
    const auto asked = requested(ui);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(has_all(*asked, {0x1EA2, 0x1EF7, 0x1EC7, 0x0E20, 0x0E32, 0x0E1E, 0x05EA}));
    EXPECT_TRUE(std::ranges::is_sorted(*asked));
    EXPECT_TRUE(std::ranges::none_of(*asked, [](char32_t c) { return c <= 0xFF; }))
        << "Latin-1 is always there";

    ui.frame();
    EXPECT_FALSE(ui.app.font_request) << "taken between the frames";
    EXPECT_EQ(ui.app.shown.texts.sorted(), *asked);

    ui.input.dropped = {path_of("/in/\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\x9e 2.png"),
                        path_of("/in/plain.jpg")};
    ui.frame();
    EXPECT_EQ(ui.app.batch.items.size(), 5u);
    EXPECT_FALSE(ui.app.font_request) << "nothing new to rasterise";
}

TEST(NameCharacters, ResultsAndTheChosenFolderBringTheirTextsAndRemovedFilesTakeTheirsAway) {
    HeadlessUi ui;
    ui.app.batch.items = {item("/in/a.jpg"), item("/in/b.jpg")};
    ui.settle();
    ui.app.services.runner = inline_runner([](const ConvertJob& job) -> ConvertOutcome {
        if (job.index == 0) return path_of("/out/\xd0\xb0.png");                      // а
        return std::unexpected(ConvertFailure{Message{"\xe5\xa4\xb1\xe6\x95\x97"}});  // 失敗
    });
    ui.press_and_release("Convert 2 photos", "button");
    ui.frame();  // takes the results in
    ASSERT_TRUE(ui.app.idle());
    const auto asked = requested(ui);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(has_all(*asked, {0x0430, 0x5931, 0x6557}));

    ui.settle();
    ui.next_folder =
        path_of("/\xe0\xa4\x9a\xe0\xa4\xbf\xe0\xa4\xa4\xe0\xa5\x8d\xe0\xa4\xb0");  // चित्र
    ui.press_and_release(en.another_folder, "radio");
    ASSERT_TRUE(requested(ui));
    EXPECT_TRUE(has_all(*requested(ui), {0x091A, 0x093F, 0x0924, 0x094D, 0x0930}));

    ui.settle();
    clear_items(ui.app.batch);
    ui.app.change_language(Language::De);
    ASSERT_TRUE(requested(ui));
    EXPECT_TRUE(has_all(*requested(ui), {0x091A}));
    EXPECT_FALSE(std::ranges::binary_search(*requested(ui), char32_t{0x0430}))
        << "the cleared list's characters leave with the next rebuild";
}

// Dear ImGui draws 16-bit characters: an emoji in a name is drawn through its stand-in, in the
// row and in its tooltip.
TEST(NameCharacters, AnEmojiInANameIsDrawnThroughItsStandIn) {
    HeadlessUi ui;
    ui.input.dropped = {path_of("/in/party \xf0\x9f\x98\x80.jpg")};  // 😀
    ui.settle();
    ASSERT_FALSE(ui.app.font_request);
    ASSERT_TRUE(ui.app.fonts.supplementary);
    EXPECT_EQ(*ui.app.fonts.supplementary, std::vector<char32_t>{0x1F600});
    EXPECT_TRUE(ui.has_text("party \xef\xa3\xbf.jpg")) << "U+F8FF in place of the emoji";
    EXPECT_FALSE(ui.has_text("party \xf0\x9f\x98\x80.jpg"));
}

}  // namespace
}  // namespace vantrell::test
