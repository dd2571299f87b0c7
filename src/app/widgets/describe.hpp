#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/keyboard.hpp"
#include "platform/gui/access_tree.hpp"

namespace vantrell::ui {

// How a control or a text describes itself, in the call that draws it: to the accessibility tree,
// and to the test probe when one is installed (as its role's kind, with this name and value).
// Disabled and focused are read from the toolkit; the actions follow from the role.
struct Description {
    access::Role role;
    std::string_view name = {};
    std::string_view value = {};
    std::uint32_t states = 0;  // checked, selected, expanded
    std::optional<access::Range> range = std::nullopt;
    std::uint32_t position = 0;
    std::uint32_t set_size = 0;
    std::string_view description = {};  // what its tooltip tells
    ImU32 colour = 0;  // for the probe: its text's colour, where the program chose one
};

// Whether this frame's descriptions are read, by the tree or by a probe: texts only they need are
// made only then.
bool describing();
// Whether this frame builds the tree: what is described without being drawn (rows out of view)
// only then.
bool building_tree();
// The item just submitted to the toolkit (its identity, rectangle and disabled state).
void describe_last_item(const Description& description);
// The tooltip of the item just submitted, as its description; nothing when it only repeats the
// name.
void describe_tooltip(std::string_view tip);
// Something drawn by hand at `min`..`max`.
void describe_area(const Description& description, ImVec2 min, ImVec2 max);
// A node whose children are the ones described until `close_group`. `item` is the toolkit's
// identity when the group is itself a control (the language menu, a row drawn), which the probe
// then records too; `id` a stable identity of the program's (a list row).
void open_group(const Description& description, ImVec2 min, ImVec2 max, ImGuiID item = 0,
                access::NodeId id = 0);
void close_group();
// A value a client asked the control `item` to take, once.
std::optional<double> requested_value(ImGuiID item);
// A row the keyboard or a client asked the list for, once: it may be out of view.
std::optional<RowRequest> requested_row();

// Sets `value` to what a client asked of the control `item`, rounded into `min`..`max`;
// whether it asked.
template <typename Number>
bool take_requested_value(ImGuiID item, Number& value, Number min, Number max) {
    const std::optional<double> asked = requested_value(item);
    if (!asked || std::isnan(*asked)) return false;
    const double low = static_cast<double>(min);
    const double high = static_cast<double>(max);
    value = static_cast<Number>(std::clamp(std::round(*asked), low, high));
    return true;
}

class AccessFrame;
// The frame the widgets describe themselves into; null outside App::update.
void install_access_frame(AccessFrame* frame);

}  // namespace vantrell::ui
