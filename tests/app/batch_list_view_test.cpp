/*
 * Checks the list of photos and the empty drop zone through what the probe recorded as drawn:
 * labels, colours and rectangles in pixels. The pure functions behind a row, which shorten a
 * message, make a badge and find the rows in view, are tested by tables of cases without a window.
 * The view tests put items into the batch by hand, draw until the window settles and then look the
 * pieces up by label and kind. Where a batch has to run, its workers are held back so that the
 * test decides when the results arrive.
 */
#include "app/batch_list_view.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/headless_ui.hpp"
#include "app/widgets/widgets.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/texts.hpp"
#include "support/paths.hpp"

namespace vantrell::test {
namespace {

const UiText& en = texts(Language::En);
// The expected colours are taken from the light palette by role, so a changed shade does not break
// the tests but a wrong role does.
const Palette& light = palette_for(Theme::Light);
constexpr std::string_view remove_symbol = "\u2716";

// Joins that many copies of the piece end to end; zero or fewer give an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The last probed item with this label: the list is drawn after every other region.
const ProbedItem* in_list(const HeadlessUi& ui, std::string_view label,
                          std::string_view kind = "text") {
    // There is no early return, so a later match replaces an earlier one. Null if nothing matches,
    // which is why callers assert before they read the result.
    const ProbedItem* found = nullptr;
    for (const ProbedItem& item : ui.probe.items) {
        if (item.label == label && item.kind == kind) found = &item;
    }
    return found;
}

// Worker threads that only start when the test says so.
struct HeldWorkers {
    std::vector<std::function<void()>> bodies;

    // Builds a runner whose threads are only noted down. The runner holds a pointer to this
    // object, so the object must stay in place for as long as the runner may start a thread.
    BatchRunner runner() {
        BatchRunner made;
        made.max_workers = 1;
        // Every job succeeds without touching the disk: the output is the input's path with the
        // extension jpg.
        made.convert = [](const ConvertJob& job, const ConvertOptions&) -> ConvertOutcome {
            return std::filesystem::path(job.path).replace_extension("jpg");
        };
        // Returning true reports the thread as started, although its body does nothing until run
        // is called.
        made.start_thread = [this](std::size_t, std::function<void()> body) {
            bodies.push_back(std::move(body));
            return true;
        };
        made.gate = std::make_shared<WorkGate>();
        return made;
    }
    // Runs the bodies one after the other on the calling thread, so all their results have been
    // sent when it returns. Clearing them keeps a second call from running the same work again.
    void run() {
        for (auto& body : bodies)
            body();
        bodies.clear();
    }
};

// The limit counts characters, not bytes. The text of sixty characters takes 15 + 30 + 20 + 30 +
// 40 = 135 bytes, so a limit in bytes would cut it, and perhaps in the middle of a character.
TEST(ShortenMessage, ShowsTheFirstTrimmedLineOfAtMostSixtyCharacters) {
    // 60 scalar values of one, two, three and four bytes.
    const std::string sixty = repeat("a", 15) + repeat("\u00e9", 15) + repeat("\u0436", 10) +
                              repeat("\u20ac", 10) + repeat("\U0001F600", 10);
    const std::string cannot = std::string(en.cannot_read);
    // Cutting keeps sixty characters and adds the ellipsis after them. With an emoji in front
    // there are 61, so the last one, an emoji of four bytes, goes. A carriage return inside a line
    // is kept and one at its end is trimmed. If nothing is left of the first line the fallback is
    // shown, even when a second line has text.
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"First line\nsecond line", "First line"},
        {"  Access is denied. (os error 5)\r\nmore", "Access is denied. (os error 5)"},
        {"\u00a0\tspaced\u3000 ", "spaced"},
        {"inner\rreturn\n", "inner\rreturn"},
        {sixty, sixty},
        {sixty + "x", sixty + "\u2026"},
        {"\U0001F600" + sixty, "\U0001F600" + sixty.substr(0, sixty.size() - 4) + "\u2026"},
        {sixty + "\nsecond line", sixty},
        // A library's text that happens to read like our own fault is still its text.
        {"  decoder panicked  ", "decoder panicked"},
        {"decoder panicked\nat somewhere", "decoder panicked"},
        {"decoder panicked twice", "decoder panicked twice"},
        {"Decoder panicked", "Decoder panicked"},
        {"", cannot},
        {" \r\nsecond line", cannot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shorten_message(c.message, cannot), c.shown) << c.message;
    }
}

// A file name whose extension is not valid Unicode. Its badge is expected to show the replacement
// character instead of failing.
std::filesystem::path with_invalid_extension() {
    return test::not_unicode_path("photo.");
}

// The extension is what std::filesystem takes it to be: only the part after the last dot of the
// file name. A dot in a folder's name does not count, and a name that only begins with a dot, such
// as .jpg, has no extension.
TEST(BadgeText, IsTheExtensionAsGivenUpperCased) {
    const struct {
        std::filesystem::path path;
        std::string badge;
    } cases[] = {
        {"/photos/photo.heic", "HEIC"},
        {"x.Jpeg", "JPEG"},
        {"a.tar.hif", "HIF"},
        {"/photos/README", ""},
        {"/photos.d/README", ""},
        {".jpg", ""},
        {"photo.", ""},
        {with_invalid_extension(), "\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(badge_text(c.path), c.badge) << c.path;
    }
}

// The sharp s becomes two letters, so the badge can be longer than the extension and cannot be
// made by replacing one character with one other.
TEST(BadgeText, UpperCasesBeyondAscii) {
    EXPECT_EQ(badge_text(test::utf8_path("x.\u00df")), "SS");
    EXPECT_EQ(badge_text(test::utf8_path("x.\u00e9t\u00e9")), "\u00c9T\u00c9");
}

TEST(DropZone, ShowsTheHintAndTheFormatsWhileTheListIsEmpty) {
    HeadlessUi ui;
    ui.settle();
    const ProbedItem* hint = ui.find(en.drop_hint, "text");
    const ProbedItem* formats = ui.find(
        "HEIC \u00b7 WebP \u00b7 AVIF \u00b7 JXL \u00b7 JPG \u00b7 PNG \u00b7 BMP \u00b7 "
        "TIFF \u00b7 GIF",
        "text");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(hint->colour, ui::colour(light.text_primary));
    EXPECT_EQ(formats->colour, ui::colour(light.text_secondary));
    // Centred across the window (the side margins are equal), the formats below the hint.
    EXPECT_NEAR(hint->centre().x, 360.0f, 1.0f);
    // The window is 720 px wide, so its middle is at 360.
    EXPECT_NEAR(formats->centre().x, 360.0f, 1.0f);
    EXPECT_NEAR(formats->centre().y - hint->centre().y, 32.0f, 1.0f);
    // An empty list has nothing to clear and no rows, so neither the button nor a badge may be
    // drawn.
    EXPECT_EQ(ui.find(en.clear, "button"), nullptr);
    EXPECT_TRUE(ui.find_all("badge").empty());

    // One item is enough to replace the hint with the list.
    ui.app.batch.items.push_back({"/photos/a.heic", Waiting{}});
    ui.settle();
    EXPECT_EQ(ui.find(en.drop_hint), nullptr);
    EXPECT_NE(in_list(ui, "a.heic"), nullptr);
}

TEST(DropZone, TakesTheAccentLookWhileFilesHoverAndNoBatchRuns) {
    HeadlessUi ui;
    // Hovering files change the look only while nothing is pending, because a drop during a batch
    // is not taken. The empty zone shows it by its fill and the list by its border.
    const struct {
        bool has_items;
        bool hovering;
        std::size_t pending;
        std::string_view kind;
        Rgb colour;
    } cases[] = {
        {false, false, 0, "drop zone", light.surface},
        {false, true, 0, "drop zone", light.accent_tint},
        {false, true, 1, "drop zone", light.surface},
        {true, false, 0, "list frame", light.border},
        {true, true, 0, "list frame", light.accent},
        {true, true, 1, "list frame", light.border},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " hovering " << c.hovering << " pending " << c.pending);
        // One window serves all the cases, so each sets the items, the pending count and the
        // hovering anew. The count is set directly, without a batch behind it.
        ui.app.batch.items.clear();
        if (c.has_items) ui.app.batch.items.push_back({"/photos/a.heic", Waiting{}});
        ui.app.batch.pending = c.pending;
        ui.input.files_hovering = c.hovering;
        ui.settle();
        // These shapes have no label, so the kind alone tells them apart.
        const ProbedItem* shape = in_list(ui, "", c.kind);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->colour, ui::colour(c.colour));
    }
    // The frame fills the central area: from 16 px inside the left edge to 16 px inside the right.
    const ProbedItem* frame = in_list(ui, "", "list frame");
    // The last case had an item, so the list frame is still the shape on screen.
    EXPECT_NEAR(frame->min.x, 16.0f, 0.01f);
    EXPECT_NEAR(frame->max.x, 720.0f - 16.0f, 0.01f);
}

TEST(ListRow, ShowsEachStatusInItsColour) {
    // Tall enough that every row is in view: rows scrolled away are not drawn.
    HeadlessUi ui(Language::En, {720, 900});
    auto& items = ui.app.batch.items;
    items = {
        {"/photos/a.heic", Waiting{}},
        {"/photos/b.jpg", Converting{}},
        {"/photos/c.png", Done{"/out/c.jpg"}},
        {"/photos/d.avif", Failed{NeedsExtension{CodecFamily::Avif}}},
        {"/photos/e.gif", Failed{Message{"Broken header\nat byte 12"}}},
        {"/photos/f.bmp", Failed{Panicked{}}},
        // Read but not written: the system's words, as a reader's would be.
        {"/photos/g.webp", Failed{OutputFailure{OutputFailureKind::WriteFailed, "Disk full"}}},
    };
    ui.settle();

    // What each item above should show, in the same order, because the index is also used to work
    // out the row's height on screen.
    const struct {
        std::string name, badge, state;
        Rgb colour;
    } rows[] = {
        {"a.heic", "HEIC", std::string(en.waiting), light.text_secondary},
        {"b.jpg", "JPG", std::string(en.converting), light.accent},
        {"c.png", "PNG", "c.jpg", light.success},
        {"d.avif", "AVIF", std::string(en.needs_extension), light.warning},
        {"e.gif", "GIF", "Broken header", light.error},
        {"f.bmp", "BMP", std::string(en.cannot_read), light.error},
        {"g.webp", "WEBP", "Disk full", light.error},
    };
    // The first row's state serves as the ruler: its top for the distance between rows and its
    // right edge for the alignment of all the states.
    const ProbedItem* first_state = in_list(ui, rows[0].state);
    ASSERT_NE(first_state, nullptr);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const ProbedItem* name = in_list(ui, rows[i].name);
        const ProbedItem* badge = in_list(ui, rows[i].badge, "badge");
        const ProbedItem* state = in_list(ui, rows[i].state);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(badge, nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->colour, ui::colour(rows[i].colour));
        EXPECT_EQ(badge->colour, ui::colour(light.accent));
        EXPECT_EQ(name->colour, ImGui::GetColorU32(ImGuiCol_Text));
        // Rows of 36 px; the badge, the name and the state left to right, states flush right.
        EXPECT_NEAR(name->min.y - first_state->min.y, 36.0f * static_cast<float>(i), 0.5f);
        EXPECT_NEAR(name->centre().y, state->centre().y, 0.5f);
        EXPECT_NEAR(badge->centre().y, name->centre().y, 1.0f);
        EXPECT_LT(badge->max.x, name->min.x);
        // The state must not touch the name, however the two share the width between them.
        EXPECT_LT(name->max.x, state->min.x);
        EXPECT_NEAR(state->max.x, first_state->max.x, 0.5f);
    }

    // Each row's ✖, a button named by what it does.
    std::size_t remove_count = 0;
    for (const ProbedItem* button : ui.find_all("button")) {
        // The probe lists the buttons of the whole window, so those that are not remove buttons
        // are passed over.
        if (button->label != en.remove_from_list) continue;
        ++remove_count;
        EXPECT_TRUE(button->enabled);
        EXPECT_GT(button->min.x, first_state->max.x);
        // The button's label is the text for readers, so the symbol is a separate text. It is
        // matched to its button by their common top edge, as every row draws the same symbol.
        const ProbedItem* symbol = nullptr;
        for (const ProbedItem* text : ui.find_all("text"))
            if (text->label == remove_symbol && text->min.y == button->min.y) symbol = text;
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->colour, ui::colour(light.text_secondary));
    }
    // Without this count the loop above would also pass if no remove button had been drawn at all.
    EXPECT_EQ(remove_count, items.size());

    // The markers stand left of their state texts.
    const ProbedItem* spinner = in_list(ui, "", "spinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->colour, ui::colour(light.accent));
    EXPECT_NEAR(spinner->max.x - spinner->min.x, 14.0f, 0.01f);
    EXPECT_LT(spinner->max.x, in_list(ui, std::string(en.converting))->min.x);
    const ProbedItem* check = in_list(ui, "\u2714");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->colour, ui::colour(light.success));
    EXPECT_LT(check->max.x, in_list(ui, "c.jpg")->min.x);
}

TEST(ListRow, TooltipsShowFullPathsAndTheWholeMessage) {
    HeadlessUi ui;
    ui.app.batch.items = {
        {"/photos/c.png", Done{"/out/c.jpg"}},
        {"/photos/e.gif", Failed{Message{"Broken header\nat byte 12"}}},
    };
    ui.settle();
    // The remove button does show a tooltip on screen, though it only repeats the button's name;
    // the tree leaves that description empty.
    const struct {
        std::string label, kind, tip;
    } cases[] = {
        {"c.png", "text", "/photos/c.png"},
        {"c.jpg", "text", "/out/c.jpg"},
        {"Broken header", "text", "Broken header\nat byte 12"},
        {std::string(en.remove_from_list), "button", std::string(en.remove_from_list)},
    };
    for (const auto& c : cases) {
        const ProbedItem* item = in_list(ui, c.label, c.kind);
        ASSERT_NE(item, nullptr) << c.label;
        // The pointer goes to the middle of the piece itself, since the name and the state of one
        // row have different tooltips.
        ui.move_mouse(item->centre());
        ui.frame();
        ui.frame();
        const auto tips = ui.find_all("tooltip");
        // Exactly one, so the tooltip of the case before must have gone when the mouse moved on.
        ASSERT_EQ(tips.size(), 1u) << c.label;
        EXPECT_EQ(tips[0]->label, c.tip);
    }
}

TEST(ListRow, BadgeIsAtLeastFortyPixelsWide) {
    HeadlessUi ui;
    ui.app.batch.items = {{"/photos/README", Waiting{}}, {"/photos/long.TIFFTIFFTIFF", Waiting{}}};
    ui.settle();
    // README has no extension, so its badge is found by its empty label. It is still drawn, at the
    // least width, which keeps the names of all rows in line.
    const ProbedItem* empty = in_list(ui, "", "badge");
    ASSERT_NE(empty, nullptr);
    EXPECT_NEAR(empty->max.x - empty->min.x, 40.0f, 0.01f);
    const ProbedItem* wide = in_list(ui, "TIFFTIFFTIFF", "badge");
    ASSERT_NE(wide, nullptr);
    const float text = ui::text_width("TIFFTIFFTIFF", ui.app.fonts.semibold_badge);
    // Makes sure that the long badge really is wider than the minimum; otherwise the width below
    // would say nothing about how it grows with its text.
    ASSERT_GT(text + 12.0f, 40.0f);
    EXPECT_NEAR(wide->max.x - wide->min.x, text + 12.0f, 0.01f);
    EXPECT_NEAR(wide->max.y - wide->min.y, ui.app.fonts.semibold_badge->FontSize + 6.0f, 0.01f);
}

TEST(ListRow, TheStateTakesTheWidthItNeedsAndTheNameIsCut) {
    HeadlessUi ui;
    // ImGui chooses its current font when a frame begins, so one is drawn before any text is
    // measured.
    ui.frame();
    const std::string input = repeat("holiday ", 40) + "photo.heic";
    // Well over half of the row (688 px inside the margins), and more than the whole row.
    std::string medium = "photo.jpg";
    // Adds words in front until the text is at least 0.6 * 688 = 412.8 px wide, whatever the font.
    // This is a state that needs over half of the row but still fits in it.
    while (ui::text_width(medium) < 0.6f * 688.0f)
        medium = "converted " + medium;
    const std::string output = repeat("converted ", 40) + "photo.jpg";
    // The letters b and c in front of the same long name let each row be found by its own label.
    ui.app.batch.items = {{"/photos/" + input, Waiting{}},
                          {"/photos/b" + input, Done{"/out/" + medium}},
                          {"/photos/c" + input, Done{"/out/" + output}}};
    ui.settle();

    const ProbedItem* waiting_name = in_list(ui, input);
    const ProbedItem* waiting = in_list(ui, en.waiting);
    ASSERT_NE(waiting_name, nullptr);
    ASSERT_NE(waiting, nullptr);
    // The name is cut at the state but keeps a useful part of the row, because a short state
    // leaves it the rest.
    EXPECT_GT(waiting_name->max.x, waiting_name->min.x + 100.0f);
    EXPECT_LT(waiting_name->max.x, waiting->min.x);

    // A state shorter than the row is shown whole, however long the name is; the name gets
    // what is left.
    const ProbedItem* medium_name = in_list(ui, medium);
    const ProbedItem* b_name = in_list(ui, "b" + input);
    ASSERT_NE(medium_name, nullptr);
    ASSERT_NE(b_name, nullptr);
    const ProbedItem* frame = ui.find("", "list frame");
    ASSERT_NE(frame, nullptr);
    const float row = frame->max.x - frame->min.x;
    // The width of 688, which is 720 less two margins of 16, was used above to size the text, so
    // the test stops if the layout no longer gives it.
    ASSERT_EQ(row, 688.0f);
    // As wide as the text measures, so nothing of the state was cut even though the name beside it
    // is far too long.
    EXPECT_NEAR(medium_name->max.x - medium_name->min.x, ui::text_width(medium), 0.5f);
    EXPECT_LT(b_name->max.x, medium_name->min.x);

    // A longer one takes the whole row but the badge, the check mark and the remove button.
    const ProbedItem* c_name = in_list(ui, "c" + input);
    const ProbedItem* out_name = in_list(ui, output);
    const std::vector<const ProbedItem*> badges = ui.find_all("badge");
    ASSERT_NE(c_name, nullptr);
    ASSERT_NE(out_name, nullptr);
    ASSERT_EQ(badges.size(), 3u);
    EXPECT_LT(out_name->max.x - out_name->min.x, ui::text_width(output));
    // The state has taken all the room, and the name shrinks to nothing instead of pushing the
    // state out of the row.
    EXPECT_LE(c_name->max.x - c_name->min.x, 1.0f);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float check = ui::text_width("\u2714");
    // The third badge belongs to this row. Only two gaps and the check mark lie between it and the
    // state, so the vanished name does not leave a gap of its own.
    EXPECT_NEAR(out_name->min.x, badges[2]->max.x + gap + check + gap, 1.0f);
    EXPECT_LT(out_name->max.x, in_list(ui, en.remove_from_list, "button")->min.x);
}

// The result is a half-open span, the first row in view and the one after the last. Spans without
// rows have two equal ends, which stay within 0 and the number of rows.
TEST(RowsInView, AreTheRowsThatMeetTheView) {
    struct Case {
        const char* what;
        float first_row_y, view_min_y, view_max_y;
        std::size_t count;
        RowSpan expected;
    };
    // With rows of 36 px, a view from 36 to 108 touches rows 0 and 3 only at their edges, so the
    // span is 1 to 3. One pixel more at each end brings both in. Scrolled by 3600, the view from
    // 10 to 46 reaches from 100.3 to 101.3 rows down, so rows 100 and 101 are in view. In the last
    // case the view reaches past the list, and the end is held to the 300'000 rows.
    const Case cases[] = {
        {"the view on row edges", 0, 36, 108, 100, {1, 3}},
        {"rows cut at both ends", 0, 35, 109, 100, {0, 4}},
        {"scrolled: the first row above the view", -3600, 10, 46, 1000, {100, 102}},
        {"fewer rows than the view holds", 10, 0, 500, 3, {0, 3}},
        {"the view below the list", 0, 400, 500, 5, {5, 5}},
        {"the view above the list", 600, 0, 500, 5, {0, 0}},
        {"an empty view", 0, 50, 50, 5, {0, 0}},
        {"the end of a list millions of pixels tall",
         -10'799'700,
         4,
         340,
         300'000,
         {299'991, 300'000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows_in_view(c.first_row_y, 36, c.view_min_y, c.view_max_y, c.count), c.expected)
            << c.what;
    }
}

// The rows drawn in the last frame, by the numbers in their names ("12.jpg"), with the tops of
// their names.
std::vector<std::pair<std::size_t, float>> drawn_rows(const HeadlessUi& ui) {
    std::vector<std::pair<std::size_t, float>> rows;
    for (const ProbedItem& item : ui.probe.items) {
        // Keeps the names and leaves out badges, states and other texts. The number is read from
        // the digits in front of the dot, so each name ending in .jpg has to begin with one.
        if (item.kind != "text" || !item.label.ends_with(".jpg")) continue;
        rows.emplace_back(std::stoul(item.label), item.min.y);
    }
    return rows;
}

// Only the rows in view are visited: wherever a long list is scrolled, the rows drawn are the ones
// that meet the view, each in its place, and the end of the list can be reached.
TEST(ListView, ALongListDrawsTheRowsThatMeetTheViewWhereverItIsScrolled) {
    // At 36 px each the rows make a list of 3'600'000 px, far taller than the window.
    constexpr std::size_t count = 100'000;
    HeadlessUi ui;
    for (std::size_t i = 0; i < count; ++i)
        ui.app.batch.items.push_back({"/photos/" + std::to_string(i) + ".jpg", Waiting{}});
    ui.settle();
    const ProbedItem* frame = in_list(ui, "", "list frame");
    ASSERT_NE(frame, nullptr);
    // The corners are copied because the frames drawn below bring new records.
    const ImVec2 frame_min = frame->min;
    const ImVec2 frame_max = frame->max;
    constexpr float row = 36;
    constexpr float margin = 4;
    // Where a row's name sits in it.
    const std::vector<std::pair<std::size_t, float>> top = drawn_rows(ui);
    ASSERT_FALSE(top.empty());
    ASSERT_EQ(top.front().first, 0u);
    // A name sits somewhat below the top of its row. Measuring this once at the top of the list
    // lets the row's own top be worked out from its name later on.
    const float name_offset = top.front().second - (frame_min.y + margin);

    struct Case {
        const char* what;
        float wheel;  // notches down
    };
    // The cases share one window, so each scrolls on from where the one before stopped. The last
    // asks for far more than the list is long and must come to rest at its end.
    for (const Case& c : {Case{"at the top", 0}, Case{"a few notches down", 7},
                          Case{"further down", 1234}, Case{"at the end", 1e7f}}) {
        SCOPED_TRACE(c.what);
        ui.move_mouse({(frame_min.x + frame_max.x) * 0.5f, (frame_min.y + frame_max.y) * 0.5f});
        // ImGui counts a turn up as positive, hence the minus for a turn down.
        ImGui::GetIO().MouseWheel = -c.wheel;
        ui.frame();
        ui.frame();
        const std::vector<std::pair<std::size_t, float>> rows = drawn_rows(ui);
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // The numbers must follow each other without a hole or a repeat, and each row must
            // stand 36 px below the one before.
            EXPECT_EQ(rows[i].first, rows[0].first + i);
            EXPECT_FLOAT_EQ(rows[i].second - rows[0].second, static_cast<float>(i) * row);
        }
        // The first row drawn meets the top of the view and the last its bottom (or is the
        // list's last); none beyond them.
        const float view_top = frame_min.y + margin;
        const float view_bottom = frame_max.y - margin;
        const float first_top = rows.front().second - name_offset;
        const float last_top = rows.back().second - name_offset;
        EXPECT_LE(first_top, view_top);
        // Together with the line above, this puts the top edge of the view inside the first row
        // drawn: no row is missing above it and none is drawn needlessly.
        EXPECT_GT(first_top + row, view_top);
        EXPECT_LT(last_top, view_bottom);
        // When the list's last row is drawn there may be empty space below it, so the check holds
        // only for the others.
        if (rows.back().first + 1 < count) {
            EXPECT_GE(last_top + row, view_bottom);
        }
        if (c.wheel > 1e6f) {
            EXPECT_EQ(rows.back().first, count - 1);
            // At the end of the list the last row stands exactly on the lower edge of the view,
            // neither cut off nor with a gap under it.
            EXPECT_FLOAT_EQ(last_top + row, view_bottom);
        }
    }

    // A reader counts every row, in list order, while only those in view have content.
    ui.want_tree();
    ui.settle();
    std::uint32_t expected = 1;
    for (const access::Node& node : ui.tree().nodes) {
        if (node.role != access::Role::ListItem) continue;
        EXPECT_EQ(node.position, expected);
        // Stops at the first row out of order, which would otherwise make each of the many rows
        // after it fail as well.
        if (node.position != expected) break;
        ++expected;
    }
    // Counting starts at 1 and goes up for each row found in order, so a complete list of 100'000
    // ends at 100'001. A missing row gives less.
    EXPECT_EQ(expected, count + 1);
}

TEST(ListRow, RemoveButtonsAreDisabledWhileABatchRuns) {
    HeadlessUi ui;
    ui.app.batch.items = {
        {"/photos/a.heic", Waiting{}}, {"/photos/b.jpg", Waiting{}}, {"/photos/c.png", Waiting{}}};
    HeldWorkers workers;
    // The 1 is not the number of items, of which there are three, but fits the single worker that
    // the runner allows.
    ASSERT_EQ(start_batch(ui.app.batch, convert_options_from_settings(ui.app.settings),
                          ui.app.services.repaint, workers.runner()),
              1u);
    ui.settle();
    // Looks the buttons up anew at each call, because the test compares them before, during and
    // after changes to the list.
    auto removes = [&ui] {
        std::vector<const ProbedItem*> found;
        for (const ProbedItem* button : ui.find_all("button")) {
            if (button->label == en.remove_from_list) found.push_back(button);
        }
        return found;
    };
    // Checked first, as the loop below would pass if the buttons were hidden instead of disabled.
    ASSERT_EQ(removes().size(), 3u);
    for (const ProbedItem* button : removes())
        EXPECT_FALSE(button->enabled);

    // Every result arrives before the next frame; that frame is idle again.
    workers.run();
    // This one frame must take in all the results, end the batch and draw the rows with their
    // buttons enabled.
    ui.frame();
    EXPECT_FALSE(ui.app.batch.running());
    ASSERT_EQ(removes().size(), 3u);
    for (const ProbedItem* button : removes())
        EXPECT_TRUE(button->enabled);

    // Clicks the middle row's button, so that taking out the first or the last row by mistake
    // would show in the paths below.
    ui.click_at(removes()[1]->centre());
    ASSERT_EQ(ui.app.batch.items.size(), 2u);
    EXPECT_EQ(ui.app.batch.items[0].path, "/photos/a.heic");
    EXPECT_EQ(ui.app.batch.items[1].path, "/photos/c.png");
    // The probe still holds the rows as they were last drawn, so another frame is drawn before the
    // buttons are counted.
    ui.frame();
    EXPECT_EQ(removes().size(), 2u);
}

// The flag has to follow the rows in each frame. If it stayed set after the last spinner the app
// would go on drawing an idle window, and if it were not set the spinner would stand still.
TEST(ListRow, AsksForFramesOnlyWhileASpinnerShows) {
    HeadlessUi ui;
    ui.app.batch.items = {{"/photos/a.heic", Waiting{}}, {"/photos/b.heic", Done{"/b.jpg"}}};
    ui.settle();
    EXPECT_FALSE(ui.app.animating);
    ui.app.batch.items.set_status(0, Converting{});
    ui.frame();
    EXPECT_TRUE(ui.app.animating);
    // A failed row ends the spinner just as a finished one would, and the next frame already
    // clears the flag.
    ui.app.batch.items.set_status(0, Failed{NeedsExtension{CodecFamily::Heif}});
    ui.frame();
    EXPECT_FALSE(ui.app.animating);
}

}  // namespace
}  // namespace vantrell::test
