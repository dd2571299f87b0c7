#pragma once

#include <cstdint>
#include <string_view>

#include "fonts_theme/ui_scale.hpp"

namespace vantrell::ui {

// A slider as the theme draws one: a thin rail across the height of a frame, filled from its
// start to a circular handle. A press anywhere on it moves the handle there and dragging follows
// the pointer; with the focus, the arrow keys step it. The value stays within `min`..`max` once
// the user has moved it; one loaded outside is shown at the nearer end until then.
// Returns whether the value changed. Read out as `name`.
bool rail_slider(std::string_view id, std::string_view name, std::uint8_t& value, std::uint8_t min,
                 std::uint8_t max, float width, UiScale scale);

// The editable number box beside a slider: typed into after a double click (or, once focused,
// at once), or dragged. Read out as `name`.
bool number_box(std::string_view id, std::string_view name, std::uint8_t& value, std::uint8_t min,
                std::uint8_t max);

// The width of `number_box` for values of up to three digits.
float number_box_width();

}  // namespace vantrell::ui
