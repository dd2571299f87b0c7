/*
 * Two ways to edit one small number: a rail slider drawn here by hand, and a compact box built on
 * number_field. The slider leaves the value arithmetic to Dear ImGui's SliderBehavior and replaces
 * only the drawing, so it has to register its item and take activation itself. In both controls
 * the user's input is applied first, then a value asked for by an accessibility client, and the
 * result is described last, so what is read out matches the value the caller gets back.
 */
#include "app/widgets/rail_slider.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/ui_probe.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/number_field.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell::ui {
namespace {

constexpr float rail_height = 6.0f;
constexpr float handle_diameter = 18.0f;
// Dear ImGui keeps its grab this far inside the slider's ends.
constexpr float grab_inset = 2.0f;

// Hashes exactly the view's bytes, which need no terminating null, within the window's current ID
// scope.
ImGuiID id_of(std::string_view id) {
    return ImGui::GetCurrentWindow()->GetID(id.data(), id.data() + id.size());
}

// Takes the pointer or the keyboard as Dear ImGui's own sliders do.
void activate_when_asked(ImGuiID id, bool hovered) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    const bool clicked = hovered && g.IO.MouseClicked[0];
    if (clicked || g.NavActivateId == id || g.NavActivateInputId == id) {
        ImGui::SetActiveID(id, window);
        ImGui::SetFocusID(id, window);
        ImGui::FocusWindow(window);
        // Claims left and right so that they step the value instead of moving the focus to a
        // neighbour. SetActiveID clears this mask, so the claim has to follow it.
        g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
    }
}

}  // namespace

bool rail_slider(std::string_view id_text, std::string_view name, std::uint8_t& value,
                 std::uint8_t min, std::uint8_t max, float width, UiScale scale) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A collapsed or otherwise skipped window gets no layout, no item and no description.
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiID id = id_of(id_text);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, {pos.x + width, pos.y + ImGui::GetFrameHeight()});
    ImGui::ItemSize(bb, g.Style.FramePadding.y);
    // Captures by reference, so each call reports the value as it stands at that moment; the call
    // at the end therefore includes this frame's change.
    const auto describe = [&] {
        describe_last_item({.role = access::Role::Slider,
                            .name = name,
                            .range = access::Range{double(value), double(min), double(max), 1.0}});
    };
    // Scrolled or pushed out of view it is not drawn, but it is there, as the toolkit's own
    // widgets are.
    if (!ImGui::ItemAdd(bb, id)) {
        describe();
        return false;
    }

    const bool hovered = ImGui::ItemHoverable(bb, id);
    activate_when_asked(id, hovered);
    const bool active = g.ActiveId == id;

    // Dear ImGui's slider logic with a grab as wide as the handle: its centre is the value's place.
    const float diameter = scale(handle_diameter);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, diameter);
    ImRect grab;
    bool changed = ImGui::SliderBehavior(bb, id, ImGuiDataType_U8, &value, &min, &max, "%d",
                                         ImGuiSliderFlags_AlwaysClamp, &grab);
    ImGui::PopStyleVar();
    // A client's value goes where a drag would have put it.
    if (take_requested_value(id, value, min, max)) changed = true;
    // SliderBehavior does not mark the item itself; without this, IsItemEdited and
    // IsItemDeactivatedAfterEdit would miss the change.
    if (changed) ImGui::MarkItemEdited(id);

    // Rounded so that a rail of even height has whole-pixel edges: a frame from 10 to 35 has its
    // middle at 22.5, which becomes 23, and a rail of 6 then runs from 20 to 26.
    const float centre_y = std::round((bb.Min.y + bb.Max.y) * 0.5f);
    const float rail = scale(rail_height);
    const float left = bb.Min.x + scale(grab_inset);
    const float right = bb.Max.x - scale(grab_inset);
    // A value outside the range leaves no grab; the handle then rests at the nearer end.
    const float handle_x = grab.Max.x > grab.Min.x ? (grab.Min.x + grab.Max.x) * 0.5f
                           : value < min           ? left + diameter * 0.5f
                                                   : right - diameter * 0.5f;
    const ImVec2 rail_min{left, centre_y - rail * 0.5f};
    const ImVec2 rail_max{right, centre_y + rail * 0.5f};
    // Only the stroke depends on this; the fill colour below is chosen from the hovered and active
    // states alone.
    const bool enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
    const bool engaged = enabled && (hovered || active);
    const ImU32 fill = ImGui::GetColorU32(active    ? ImGuiCol_FrameBgActive
                                          : hovered ? ImGuiCol_FrameBgHovered
                                                    : ImGuiCol_FrameBg);
    ImDrawList* draw_list = window->DrawList;
    ImGui::RenderNavHighlight(bb, id);
    draw_list->AddRectFilled(rail_min, rail_max, ImGui::GetColorU32(ImGuiCol_FrameBg), rail * 0.5f);
    // Ends at the handle's centre, so the handle, drawn afterwards, lies over the rounded end.
    draw_list->AddRectFilled(rail_min, {handle_x, rail_max.y},
                             ImGui::GetColorU32(ImGuiCol_SliderGrab), rail * 0.5f);
    const ImVec2 centre{handle_x, centre_y};
    const float stroke = scale(engaged ? engaged_stroke_width : idle_stroke_width);
    draw_list->AddCircleFilled(centre, diameter * 0.5f, fill, 32);
    // A stroke is centred on its radius, so it is pulled in by half its width: a stroke of 2 on a
    // handle of 18 has radius 8 and covers 7 to 9. The wider engaged stroke thus grows inwards and
    // the handle keeps its size.
    draw_list->AddCircle(centre, diameter * 0.5f - stroke * 0.5f, ImGui::GetColorU32(ImGuiCol_Text),
                         32, stroke);
    // The probe is given the same coordinates and colours as the drawing above, so the two must
    // change together.
    probe_shape("slider fill", {}, rail_min, {handle_x, rail_max.y},
                ImGui::GetColorU32(ImGuiCol_SliderGrab));
    probe_shape("slider handle", {}, {handle_x - diameter * 0.5f, centre_y - diameter * 0.5f},
                {handle_x + diameter * 0.5f, centre_y + diameter * 0.5f}, fill);
    describe();
    return changed;
}

// Depends on the current font and frame padding, so it must be asked under the same style as the
// box is drawn with.
float number_box_width() {
    return ImGui::CalcTextSize("100").x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

bool number_box(std::string_view id, std::string_view name, std::uint8_t& value, std::uint8_t min,
                std::uint8_t max) {
    ImGui::SetNextItemWidth(number_box_width());
    // The "##" keeps the label from being drawn beside the field. It also makes the ID differ from
    // that of a rail_slider given the same text, so the pair can share one.
    const std::string label = "##" + std::string(id);
    // The speed is in units per pixel dragged: 40 pixels change the value by 10.
    bool changed = number_field(label.c_str(), value, min, max, 0.25f, "%d");
    // Comes after the field, so a client's request has the last word over what was dragged or
    // typed in this frame.
    if (take_requested_value(ImGui::GetItemID(), value, min, max)) {
        ImGui::MarkItemEdited(ImGui::GetItemID());
        changed = true;
    }
    // The text of the value is built only when a description is wanted.
    if (describing()) {
        const std::string shown = std::to_string(value);
        describe_last_item({.role = access::Role::NumberField,
                            .name = name,
                            .value = shown,
                            .range = access::Range{double(value), double(min), double(max), 1.0}});
    }
    return changed;
}

}  // namespace vantrell::ui
