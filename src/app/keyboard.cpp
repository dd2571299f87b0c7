#include "app/keyboard.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace vantrell::ui {
namespace {

using access::Role;

// The Tab key's place in the toolkit's key map, which the window takes over from it: kept for
// the process, since the map keeps the removal for every later frame.
int tab_key = -1;

constexpr std::size_t none = static_cast<std::size_t>(-1);
// Page Up and Page Down move a slider or a number field by this many steps.
constexpr double page_steps = 10.0;

// Controls that Enter presses; the toolkit presses them with Space only.
bool pressable(Role role) {
    return access::role_facts(role).press == access::Press::Activates;
}

bool is_digit(std::uint32_t c) {
    return c >= '0' && c <= '9';
}

bool pressed(ImGuiKey key) {
    return ImGui::IsKeyPressedMap(key, true);
}

std::size_t index_of(std::span<const FocusStop> stops, const FocusStop* stop) {
    return stop == nullptr ? none : static_cast<std::size_t>(stop - stops.data());
}

// The stops Tab goes through, as indices: a group of choices or a list counts once, by its
// chosen member or else its first.
std::vector<std::size_t> tab_order(std::span<const FocusStop> stops) {
    struct GroupStop {
        std::uint32_t group;
        std::size_t at;
    };
    std::vector<GroupStop> representative;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const FocusStop& stop = stops[i];
        if (stop.group == 0 || !stop.enabled) continue;
        const auto known = std::find_if(representative.begin(), representative.end(),
                                        [&](const GroupStop& g) { return g.group == stop.group; });
        if (known == representative.end())
            representative.push_back({stop.group, i});
        else if (stop.chosen && !stops[known->at].chosen)
            known->at = i;
    }
    std::vector<std::size_t> order;
    order.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const FocusStop& stop = stops[i];
        if (!stop.enabled || !stop.tab_stop) continue;
        if (stop.group != 0 && std::none_of(representative.begin(), representative.end(),
                                            [&](const GroupStop& g) { return g.at == i; }))
            continue;
        order.push_back(i);
    }
    return order;
}

// The enabled members of `stop`'s group, in order, as indices.
std::vector<std::size_t> members(std::span<const FocusStop> stops, const FocusStop& stop) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].group == stop.group && stops[i].role == stop.role && stops[i].enabled)
            found.push_back(i);
    return found;
}

// The toolkit's own move for the same key would follow ours: it is dropped.
void handled() {
    ImGui::NavMoveRequestCancel();
}

// Left and Right, Up and Down go round a group of choices and choose, as a group of radio
// buttons does.
bool choose_in_group(std::span<const FocusStop> stops, const FocusStop& focused) {
    const int step = pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_UpArrow)      ? -1
                     : pressed(ImGuiKey_RightArrow) || pressed(ImGuiKey_DownArrow) ? 1
                                                                                   : 0;
    if (step == 0) return false;
    const std::vector<std::size_t> group = members(stops, focused);
    const auto at = std::find(group.begin(), group.end(), index_of(stops, &focused));
    if (group.size() < 2 || at == group.end()) return false;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(group.size());
    const std::ptrdiff_t next = ((at - group.begin()) + step + n) % n;
    const FocusStop& target = stops[group[static_cast<std::size_t>(next)]];
    move_focus(target);
    activate_item(target.id);
    handled();
    return true;
}

// The rows' own keys: the arrows, Page Up, Page Down, Home and End move between rows (the row
// comes into view), Delete presses the row's remove button. Only the rows in view are stops; a
// row beyond them is asked of the list.
bool move_in_list(std::span<const FocusStop> stops, const FocusStop& focused,
                  KeyboardState& state) {
    if (focused.position == 0 || focused.set_size == 0) return false;
    const std::ptrdiff_t here = focused.position;
    const std::ptrdiff_t last = focused.set_size;

    if (ImGui::IsKeyPressedMap(ImGuiKey_Delete, false)) {
        // The row's remove button follows it, inside its rectangle.
        for (std::size_t i = index_of(stops, &focused) + 1; i < stops.size(); ++i) {
            const FocusStop& inner = stops[i];
            if (inner.tab_stop || inner.min_y >= focused.max_y || inner.max_y <= focused.min_y)
                break;
            if (inner.role != Role::Button) continue;
            if (!inner.enabled) return true;
            activate_item(inner.id);
            // The focus goes on to the row that takes its place, or the one before it.
            state.refocus = static_cast<std::uint32_t>(last == 1 ? 0 : std::min(here, last - 1));
            return true;
        }
        return true;
    }

    const float row_height = std::max(focused.max_y - focused.min_y, 1.0f);
    const float view = focused.window != nullptr ? focused.window->InnerRect.GetHeight() : 0.0f;
    const std::ptrdiff_t page =
        std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(view / row_height) - 1);
    std::ptrdiff_t to = here;
    if (pressed(ImGuiKey_UpArrow))
        to = here - 1;
    else if (pressed(ImGuiKey_DownArrow))
        to = here + 1;
    else if (pressed(ImGuiKey_PageUp))
        to = here - page;
    else if (pressed(ImGuiKey_PageDown))
        to = here + page;
    else if (pressed(ImGuiKey_Home))
        to = 1;
    else if (pressed(ImGuiKey_End))
        to = last;
    else
        return false;
    to = std::clamp<std::ptrdiff_t>(to, 1, last);
    handled();
    if (to == here) return true;
    const auto target = std::find_if(stops.begin(), stops.end(), [&](const FocusStop& stop) {
        return stop.group == focused.group && stop.role == Role::ListItem &&
               stop.position == static_cast<std::uint32_t>(to);
    });
    if (target != stops.end())
        move_focus(*target);
    else
        state.row = RowRequest{.position = static_cast<std::uint32_t>(to)};
    return true;
}

// A focused slider or number field steps with the arrows (a slider also with Left and Right),
// ten steps with Page Up and Page Down, and goes to its ends with Home and End.
bool step_value(const FocusStop& focused, std::vector<std::pair<std::uint32_t, double>>& values) {
    const access::Range& range = *focused.range;
    const bool slider = focused.role == Role::Slider;
    double to = range.value;
    if (pressed(ImGuiKey_UpArrow) || (slider && pressed(ImGuiKey_RightArrow)))
        to += range.step;
    else if (pressed(ImGuiKey_DownArrow) || (slider && pressed(ImGuiKey_LeftArrow)))
        to -= range.step;
    else if (pressed(ImGuiKey_PageUp))
        to += page_steps * range.step;
    else if (pressed(ImGuiKey_PageDown))
        to -= page_steps * range.step;
    else if (pressed(ImGuiKey_Home))
        to = range.min;
    else if (pressed(ImGuiKey_End))
        to = range.max;
    else
        return false;
    values.emplace_back(focused.id, std::clamp(to, range.min, range.max));
    handled();
    return true;
}

}  // namespace

const FocusStop* stop_of(std::span<const FocusStop> stops, std::uint32_t item) {
    for (const FocusStop& stop : stops)
        if (stop.id == item) return &stop;
    return nullptr;
}

void activate_item(std::uint32_t item) {
    ImGuiContext& g = *GImGui;
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = item;
    g.NavActivateFlags = ImGuiActivateFlags_None;
}

void move_focus(const FocusStop& stop, bool quietly) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = stop.window;
    if (g.ActiveId != 0 && g.ActiveId != stop.id) ImGui::ClearActiveID();
    ImGui::ClosePopupsOverWindow(window, false);
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(stop.id, window);
    // Arrow keys go on from here.
    const ImRect rect(stop.min_x, stop.min_y, stop.max_x, stop.max_y);
    window->NavRectRel[0] = ImRect(rect.Min.x - window->Pos.x, rect.Min.y - window->Pos.y,
                                   rect.Max.x - window->Pos.x, rect.Max.y - window->Pos.y);
    // A row may lie outside the list's view; the toolkit scrolls only to what it moved to itself.
    if (stop.role == Role::ListItem) ImGui::ScrollToBringRectIntoView(window, rect);
    if (quietly) return;
    // Shown as the keyboard's focus, whatever the mouse did before.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

void apply_keyboard(std::span<const FocusStop> stops, KeyboardState& state,
                    std::vector<std::pair<std::uint32_t, double>>& values) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    // The toolkit's Tab goes only between its number fields, and only inside one region.
    if (io.KeyMap[ImGuiKey_Tab] >= 0) {
        tab_key = io.KeyMap[ImGuiKey_Tab];
        io.KeyMap[ImGuiKey_Tab] = -1;
    }
    // Digits that started typing into a field last frame, which the field did not take then;
    // they came before anything typed since.
    for (auto c = state.carried.rbegin(); c != state.carried.rend(); ++c)
        io.InputQueueCharacters.push_front(static_cast<ImWchar>(*c));
    state.carried.clear();

    if (stops.empty()) return;
    const std::vector<std::size_t> order = tab_order(stops);
    // As a desktop window does, the first control has the focus from the start; its ring shows
    // once the keyboard is used.
    if (!state.started) {
        state.started = true;
        if (g.NavId == 0 && !order.empty()) move_focus(stops[order.front()], true);
    }
    // After a removal, the row that took the removed one's place (gone with the list: the first
    // control).
    if (state.refocus) {
        if (*state.refocus != 0)
            state.row = RowRequest{.position = *state.refocus};
        else if (!order.empty())
            move_focus(stops[order.front()]);
        state.refocus.reset();
    }

    const FocusStop* focused = g.NavId != 0 ? stop_of(stops, g.NavId) : nullptr;
    // The toolkit's arrows, going from one control to the next by their places, may come into a
    // group of choices or the list at any of its members: as with Tab, the focus comes to the
    // chosen one.
    if (state.toolkit_moved && focused != nullptr && focused->group != 0 &&
        focused->group != state.group_before && !focused->chosen) {
        const auto chosen = std::find_if(stops.begin(), stops.end(), [&](const FocusStop& stop) {
            return stop.group == focused->group && stop.chosen && stop.enabled;
        });
        if (chosen != stops.end()) {
            move_focus(*chosen);
            focused = &*chosen;
        }
    }
    state.toolkit_moved = false;
    state.group_before = focused != nullptr ? focused->group : 0;

    if (tab_key >= 0 && ImGui::IsKeyPressed(tab_key) && !io.KeyCtrl && !io.KeyAlt) {
        // The entries of an open menu are gone through with the arrows, as in any menu.
        // From an entry of the open menu, Tab goes on from the menu itself.
        const auto in_menu = [](const FocusStop& stop) {
            return access::role_facts(stop.role).focus == access::Focus::Arrows;
        };
        if (focused != nullptr && in_menu(*focused)) {
            while (focused != stops.data() && in_menu(*focused))
                --focused;
        }
        if (order.empty()) return;
        // Also from a control that is disabled now (Convert while a batch runs and after it),
        // Tab goes on from where the focus is.
        const std::size_t here = index_of(stops, focused);
        std::size_t next = io.KeyShift ? order.back() : order.front();
        if (here != none) {
            if (io.KeyShift) {
                const auto before = std::find_if(order.rbegin(), order.rend(),
                                                 [&](std::size_t i) { return i < here; });
                if (before != order.rend()) next = *before;
            } else {
                const auto after = std::upper_bound(order.begin(), order.end(), here);
                if (after != order.end()) next = *after;
            }
        }
        move_focus(stops[next]);
        return;
    }
    if (focused == nullptr || !focused->enabled || g.ActiveId != 0) return;
    if (io.KeyCtrl || io.KeyAlt) return;
    if (focused->role == Role::RadioButton && focused->group != 0 &&
        choose_in_group(stops, *focused))
        return;
    if (focused->role == Role::ListItem && move_in_list(stops, *focused, state)) return;
    if (focused->range && access::role_facts(focused->role).value == access::ValueRead::Range &&
        step_value(*focused, values))
        return;
    // The arrows not taken above are the toolkit's.
    state.toolkit_moved = pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_RightArrow) ||
                          pressed(ImGuiKey_UpArrow) || pressed(ImGuiKey_DownArrow);
    // The toolkit takes Space only while the focus ring shows; the focus is the focus, shown or
    // not (the first control's at the start, one the mouse was used beside).
    const bool space = g.NavDisableHighlight && ImGui::IsKeyPressedMap(ImGuiKey_Space, false);
    if (pressable(focused->role) && (space || ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                                     ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false))) {
        activate_item(focused->id);
        g.NavDisableHighlight = false;
        return;
    }
    // Typing into a focused number field starts editing it, as a double click does; the
    // characters reach the text field once it is open, in the next frame.
    if (focused->role == Role::NumberField && !io.InputQueueCharacters.empty() &&
        is_digit(io.InputQueueCharacters[0])) {
        g.NavActivateInputId = focused->id;
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
        state.carried.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
        io.InputQueueCharacters.resize(0);
    }
}

}  // namespace vantrell::ui
