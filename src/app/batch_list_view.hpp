#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/app.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// The central area: the drop zone while the list is empty, else one row per item. `hovering`:
// files are dragged over the window and no batch runs.
void draw_batch_list(App& app, const Palette& palette, bool hovering);

// What every row of one frame shares, and what a row may hand back: the frame's pending removal
// and the request for another frame while a spinner turns.
struct RowContext {
    bool idle = true;
    const UiText& text;
    const Palette& palette;
    const FontSet& fonts;
    UiScale scale;
    bool& animating;
    std::optional<std::size_t>& pending_removal;
    std::size_t row_count = 0;  // of the whole list, also the rows out of view
    ImGuiID current_row = 0;    // the row that has the focus, or had it last
};

// The rows `first`..`end` (excluded).
struct RowSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    bool operator==(const RowSpan&) const = default;
};

// The rows of a list of `count` rows `row` tall, the first at `first_row_y`, that meet the band
// `view_min_y`..`view_max_y`, in the same units.
RowSpan rows_in_view(float first_row_y, float row, float view_min_y, float view_max_y,
                     std::size_t count);

// The toolkit's identity of the row of `item` in the current window (the list): it stays while
// rows before it come and go.
ImGuiID row_id(const BatchItem& item);

// A row as a screen reader reads it: its file's name and its state, "beach.jpg, Waiting",
// "beach.jpg, converted to beach.png".
std::string spoken_row(const BatchItem& item, const UiText& text);

// One row inside `min`..`max`, placed from the right edge towards the left. A click on its
// remove button stores `index` in the context's pending removal.
void draw_row(ImVec2 min, ImVec2 max, const BatchItem& item, std::size_t index,
              RowContext& context);

// The text a failure with a detail of its own shows in its row: the first line, trimmed, at most 60
// characters and "…"; `cannot_read` for an empty line.
std::string shorten_message(std::string_view message, std::string_view cannot_read);

// The badge of a row: the path's extension as given, upper-cased ("photo.heic" -> "HEIC").
std::string badge_text(const std::filesystem::path& path);

}  // namespace vantrell
