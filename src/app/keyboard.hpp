#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gui/access_tree.hpp"

struct ImGuiWindow;

namespace vantrell::ui {

// A control that takes the keyboard focus, as the last frame placed it: the order of these is
// the order Tab follows, and a client's request finds its control among them.
struct FocusStop {
    std::uint32_t id;  // the toolkit's identity of the item
    ImGuiWindow* window;
    float min_x, min_y, max_x, max_y;
    float region_top;  // regions are read top to bottom, whatever order they are drawn in
    access::Role role;
    bool enabled;
};

const FocusStop* stop_of(std::span<const FocusStop> stops, std::uint32_t item);

// Makes the toolkit activate `item` in this frame as if Space were pressed on it.
void activate_item(std::uint32_t item);
// Gives `stop` the keyboard's focus, shown as such.
void move_focus(const FocusStop& stop);

// At a frame's start, the keys the toolkit lacks: Tab and Shift+Tab through `stops` (the last
// frame's, in reading order; the toolkit's own Tab is taken from it), Enter pressing the focused
// control, digits typed into a focused number field opening it. `carried` keeps such digits for
// the next frame, when the field takes them.
void apply_keyboard(std::span<const FocusStop> stops, std::vector<std::uint32_t>& carried);

}  // namespace vantrell::ui
