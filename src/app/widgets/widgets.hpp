#pragma once

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "fonts_theme/palette.hpp"
#include "fonts_theme/ui_scale.hpp"

namespace vantrell::ui {

// Thin wrappers over Dear ImGui's widgets: they take UTF-8 views, report themselves to the probe
// and the accessibility tree, and give the widgets the outline the theme asks for when hovered,
// pressed or open.

ImU32 colour(Rgb rgb);
ImVec4 colour_vec(Rgb rgb);

bool button(std::string_view label, ImVec2 size = {0, 0});
// The theme's accent outline over the last item while it is hovered or pressed.
void outline_when_engaged();
// A button with no frame (the list rows' remove button), read out as `spoken`.
bool frameless_button(std::string_view label, std::string_view spoken, Rgb text_colour,
                      UiScale scale);
// The width `frameless_button` takes for `label`, for placing it from a right edge.
float frameless_button_width(std::string_view label, UiScale scale);
bool checkbox(std::string_view label, bool& value, UiScale scale);
// `identity` as for literal_button: a choice whose text changes (the chosen folder) stays the same
// control for the keyboard focus.
bool radio(std::string_view label, bool selected, UiScale scale, std::string_view identity = {});
// The side of the box of `checkbox` and `radio`, whatever the frame height is.
float toggle_box_size(UiScale scale);

// A text in the theme's hyperlink colour, underlined while the pointer is over it, with the hand
// cursor; returns whether it was clicked.
bool link(std::string_view text, Rgb hyperlink);

void text(std::string_view text);
void text_coloured(std::string_view text, Rgb colour);
void text_wrapped(std::string_view text);

// Shows `tip` when the last item is hovered (also when the item is disabled).
void tooltip(std::string_view tip);
// A tooltip no wider than the toolkit's tooltip width, wrapping the text inside.
void tooltip_wrapped(std::string_view tip);

// Size of one line of `text` in `font` (the current font when null), and its width.
ImVec2 text_size(std::string_view text, ImFont* font = nullptr);
float text_width(std::string_view text, ImFont* font = nullptr);

}  // namespace vantrell::ui
