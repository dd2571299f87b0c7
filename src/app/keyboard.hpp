#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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
    // Controls inside a list's row are reached through their row, not by Tab, and a menu's
    // entries by the arrows.
    bool tab_stop = true;
    // The group of choices or the list the control is one of (0: none). Such a group is one Tab
    // stop: its chosen choice, or the list's current row, else its first.
    std::uint32_t group = 0;
    bool chosen = false;
    std::optional<access::Range> range = std::nullopt;  // sliders and number fields
    std::uint32_t position = 0;  // a row's place in its list, from 1, and the list's length
    std::uint32_t set_size = 0;
};

// A row the list is asked to bring into view (and to give the focus), when it may be out of view
// and so not drawn: by its place in the list (from 1) or by its identity.
struct RowRequest {
    std::uint32_t position = 0;
    std::uint32_t id = 0;
    bool focus = true;
};

const FocusStop* stop_of(std::span<const FocusStop> stops, std::uint32_t item);

// Makes the toolkit activate `item` in this frame as if Space were pressed on it.
void activate_item(std::uint32_t item);
// Gives `stop` the keyboard's focus, shown as such unless `quietly`.
void move_focus(const FocusStop& stop, bool quietly = false);

// What the keyboard keeps from one frame to the next.
struct KeyboardState {
    // Digits that opened a number field, for the field to take in the next frame.
    std::vector<std::uint32_t> carried;
    // After a row was removed with Delete: the place of the row to focus next (0: the first
    // control), taken at the next frame, once the row is gone.
    std::optional<std::uint32_t> refocus;
    bool started = false;  // the first control has been given the focus
    // For the list to take in this frame.
    std::optional<RowRequest> row;
    // An arrow key the toolkit moved the focus with, and the group the focus was in before.
    bool toolkit_moved = false;
    std::uint32_t group_before = 0;
};

// At a frame's start, the keys the toolkit lacks, from the last frame's `stops` (in reading
// order; the toolkit's own Tab is taken from it): Tab and Shift+Tab, a group of choices and a list
// as one stop each, the arrows choosing in a group and moving between rows, Delete removing the
// focused row, the arrows, Page Up, Page Down, Home and End setting a focused slider or number
// field, Enter pressing the focused control, digits typed into a focused number field opening it.
// Values set by keys are added to `values` as (item, value), taken as a client's are.
void apply_keyboard(std::span<const FocusStop> stops, KeyboardState& state,
                    std::vector<std::pair<std::uint32_t, double>>& values);

}  // namespace vantrell::ui
