#include "app/keyboard.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

namespace vantrell::ui {
namespace {

using access::Role;

// The Tab key's place in the toolkit's key map, which the window takes over from it: kept for
// the process, since the map keeps the removal for every later frame.
int tab_key = -1;

// Controls that Enter presses; the toolkit presses them with Space only.
bool pressable(Role role) {
    return role == Role::Button || role == Role::CheckBox || role == Role::RadioButton ||
           role == Role::ComboBox || role == Role::MenuItem || role == Role::Link;
}

bool is_digit(std::uint32_t c) {
    return c >= '0' && c <= '9';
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

void move_focus(const FocusStop& stop) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = stop.window;
    if (g.ActiveId != 0 && g.ActiveId != stop.id) ImGui::ClearActiveID();
    ImGui::ClosePopupsOverWindow(window, false);
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(stop.id, window);
    // Arrow keys go on from here.
    window->NavRectRel[0] = ImRect(stop.min_x - window->Pos.x, stop.min_y - window->Pos.y,
                                   stop.max_x - window->Pos.x, stop.max_y - window->Pos.y);
    // Shown as the keyboard's focus, whatever the mouse did before.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

void apply_keyboard(std::span<const FocusStop> stops, std::vector<std::uint32_t>& carried) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    // The toolkit's Tab goes only between its number fields, and only inside one region.
    if (io.KeyMap[ImGuiKey_Tab] >= 0) {
        tab_key = io.KeyMap[ImGuiKey_Tab];
        io.KeyMap[ImGuiKey_Tab] = -1;
    }
    // Digits that started typing into a field last frame, which the field did not take then;
    // they came before anything typed since.
    for (auto c = carried.rbegin(); c != carried.rend(); ++c)
        io.InputQueueCharacters.push_front(static_cast<ImWchar>(*c));
    carried.clear();

    const FocusStop* focused = g.NavId != 0 ? stop_of(stops, g.NavId) : nullptr;

    if (tab_key >= 0 && ImGui::IsKeyPressed(tab_key) && !io.KeyCtrl && !io.KeyAlt) {
        // The entries of an open menu are gone through with the arrows, as in any menu.
        // From an entry of the open menu, Tab goes on from the menu itself.
        if (focused != nullptr && focused->role == Role::MenuItem) {
            while (focused != stops.data() && focused->role == Role::MenuItem)
                --focused;
        }
        std::vector<const FocusStop*> order;
        order.reserve(stops.size());
        for (const FocusStop& stop : stops)
            if (stop.enabled && stop.role != Role::MenuItem) order.push_back(&stop);
        if (order.empty()) return;
        const auto at = std::find(order.begin(), order.end(), focused);
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order.size());
        std::ptrdiff_t next = 0;
        if (at == order.end()) {
            next = io.KeyShift ? n - 1 : 0;
        } else {
            next = ((at - order.begin()) + (io.KeyShift ? n - 1 : 1)) % n;
        }
        move_focus(*order[static_cast<std::size_t>(next)]);
        return;
    }
    if (focused == nullptr || !focused->enabled || g.ActiveId != 0) return;
    if (pressable(focused->role) && (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                                     ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false))) {
        activate_item(focused->id);
        return;
    }
    // Typing into a focused number field starts editing it, as a double click does; the
    // characters reach the text field once it is open, in the next frame.
    if (focused->role == Role::NumberField && !io.InputQueueCharacters.empty() &&
        is_digit(io.InputQueueCharacters[0])) {
        g.NavActivateInputId = focused->id;
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
        carried.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
        io.InputQueueCharacters.resize(0);
    }
}

}  // namespace vantrell::ui
