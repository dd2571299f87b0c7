#pragma once

#include <string_view>

#include <imgui.h>

#include "fonts_theme/palette.hpp"
#include "fonts_theme/ui_scale.hpp"

namespace vantrell::ui {

// The framed block of the controls region: 14/14/12/12 inner margins, `surface` fill, a 1 px
// outline, 12 px corners, as wide as the space it starts in.
struct CardFrame {
    UiScale scale;
    ImVec2 start;
    float width = 0.0f;
    float saved_work_max_x = 0.0f;
    float saved_content_max_x = 0.0f;
};

CardFrame begin_card(UiScale scale);
void end_card(const CardFrame& frame, Rgb fill, Rgb outline);

// Draws `content` inside a card; there the available width is the card's inner width.
template <typename Content>
void card(const Palette& palette, Rgb outline, UiScale scale, Content&& content) {
    const CardFrame frame = begin_card(scale);
    content();
    end_card(frame, palette.surface, outline);
}

// A button filled with `fill`, without outline, its text in `text_colour` (the Convert button).
// Recorded by the probe with the text colour. `identity` as for literal_button.
bool filled_button(std::string_view label, Rgb fill, Rgb text_colour, ImVec2 size = {0, 0},
                   std::string_view identity = {});

// One of a row of choices that look like buttons (the output formats): the selected one filled
// with the accent, the others plain. Described as a radio button.
bool choice_button(std::string_view label, bool selected, const Palette& palette);

// Rows that wrap: call before a widget `width` wide that follows another in the row. It stays on
// the row when all of it fits there, else it starts the next line.
void continue_wrapping_row(float width);

// Width of ui::checkbox or ui::radio with `label`.
float toggle_width(std::string_view label, UiScale scale);

}  // namespace vantrell::ui
