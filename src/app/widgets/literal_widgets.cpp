/*
 * Draws buttons and toggles whose labels are shown and hashed byte for byte, so a "##" in a file
 * name stays visible. Both widgets follow ImGui's own order: identity, size, ItemSize to advance
 * the layout, ItemAdd to register the rectangle, ButtonBehavior for the input, and drawing last.
 * They keep no state of their own; colours, padding and rounding come from the current style,
 * which callers may push beforehand.
 */
#include "app/widgets/literal_widgets.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "fonts_theme/theme.hpp"

namespace vantrell::ui {
namespace {

// The text's hash within the current scope. ImGui's own hashing of labels would treat "###" in
// the text specially; here every byte counts alike.
ImGuiID literal_id(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Seeded with the top of the ID stack, so equal texts in different scopes differ. Within one
    // scope equal texts collide, which is what the widgets' `identity` argument avoids.
    const ImGuiID id = ImHashData(text.data(), text.size(), window->IDStack.back());
    // Tells ImGui that an active item with this identity is still present in this frame, so a
    // press being held is not dropped.
    ImGui::KeepAliveID(id);
    return id;
}

ImVec2 literal_text_size(std::string_view text) {
    // The false keeps ImGui from ending the text at "##".
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
}

// A check mark as three points on a polyline inside `min`..`max`.
void draw_check_mark(ImDrawList* draw_list, ImVec2 min, ImVec2 max, ImU32 colour, float width) {
    const ImVec2 points[] = {
        {min.x, (min.y + max.y) * 0.5f},
        {(min.x + max.x) * 0.5f, max.y},
        {max.x, min.y},
    };
    draw_list->AddPolyline(points, 3, colour, 0, width);
}

}  // namespace

bool literal_button(std::string_view label, ImVec2 size_arg, std::string_view identity) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = literal_id(identity.empty() ? label : identity);
    const ImVec2 label_size = literal_text_size(label);
    const ImVec2 pos = window->DC.CursorPos;
    // A zero in size_arg takes the size that fits the label: a text 40 wide with a padding of 8
    // gives 56.
    const ImVec2 size = ImGui::CalcItemSize(size_arg, label_size.x + style.FramePadding.x * 2.0f,
                                            label_size.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
    ImGui::ItemSize(size, style.FramePadding.y);
    // False when the item is clipped. ItemSize has already run, so scrolled-out buttons still take
    // up their room.
    if (!ImGui::ItemAdd(bb, id)) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 fill = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive
                                          : hovered       ? ImGuiCol_ButtonHovered
                                                          : ImGuiCol_Button);
    ImGui::RenderNavHighlight(bb, id);
    ImGui::RenderFrame(bb.Min, bb.Max, fill, true, style.FrameRounding);
    const ImVec2 text_min{bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y};
    const ImVec2 text_max{bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y};
    // This variant draws up to the end pointer it is given, without looking for "##", and clips to
    // the button when the label is too long.
    ImGui::RenderTextClippedEx(window->DrawList, text_min, text_max, label.data(),
                               label.data() + label.size(), &label_size, style.ButtonTextAlign,
                               &bb);
    return pressed;
}

// `on` is only drawn, never changed: a true result tells the caller to switch its own value.
bool literal_toggle(ToggleKind kind, std::string_view label, bool on, float box, UiScale scale,
                    std::string_view identity) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = literal_id(identity.empty() ? label : identity);
    const float line = ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    // A label that would pass the right edge (a long folder) wraps onto further lines.
    const float text_left = pos.x + box + style.ItemInnerSpacing.x;
    const float room = ImGui::GetContentRegionMaxAbs().x - text_left;
    const ImVec2 one_line = literal_text_size(label);
    // Zero means no wrapping. With a room of 200, a label 260 wide wraps at 200 and one of 150
    // stays on one line; with no room left at all it is not wrapped either.
    const float wrap_width = one_line.x > room && room > 0.0f ? room : 0.0f;
    const ImVec2 label_size =
        wrap_width > 0.0f
            ? ImGui::CalcTextSize(label.data(), label.data() + label.size(), false, wrap_width)
            : one_line;
    const float width = box + (label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0);
    // A wrapped label makes the item taller: two lines of 16 with a padding of 4 need 40, more
    // than a frame of 24.
    const float height = std::max(std::max(line, box), label_size.y + 2.0f * style.FramePadding.y);
    const ImRect bb(pos, {pos.x + width, pos.y + height});
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const bool engaged = hovered || held;
    // The box stays on the first line.
    const float top = std::round(pos.y + (std::max(line, box) - box) * 0.5f);
    const ImRect box_rect({pos.x, top}, {pos.x + box, top + box});
    const ImU32 fill = ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive
                                          : hovered       ? ImGuiCol_FrameBgHovered
                                                          : ImGuiCol_FrameBg);
    // The outline turns to the accent while the widget is engaged, around the box alone.
    const bool enabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
    const ImU32 outline =
        ImGui::GetColorU32(engaged && enabled ? ImGuiCol_SliderGrab : ImGuiCol_Border);
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    const float stroke = scale(engaged && enabled ? engaged_stroke_width : idle_stroke_width);
    const float border = style.FrameBorderSize;
    ImDrawList* draw_list = window->DrawList;
    ImGui::RenderNavHighlight(bb, id);
    if (kind == ToggleKind::Check) {
        draw_list->AddRectFilled(box_rect.Min, box_rect.Max, fill, style.FrameRounding);
        if (border > 0.0f) {
            draw_list->AddRect(box_rect.Min, box_rect.Max, outline, style.FrameRounding, 0, border);
        }
        if (on) {
            // A box of 18 gives an inset of 4, which leaves a square of 10 for the mark.
            const float inset = std::floor(box / 4.0f);
            draw_check_mark(draw_list, {box_rect.Min.x + inset, box_rect.Min.y + inset},
                            {box_rect.Max.x - inset, box_rect.Max.y - inset}, mark, stroke);
        }
    } else {
        const ImVec2 centre = box_rect.GetCenter();
        const float radius = box * 0.5f;
        draw_list->AddCircleFilled(centre, radius, fill, 24);
        // The stroke is centred on its radius, so half of it is taken off to stay inside the box:
        // a radius of 9 with a border of 1 is drawn at 8.5.
        if (border > 0.0f)
            draw_list->AddCircle(centre, radius - border * 0.5f, outline, 24, border);
        if (on) draw_list->AddCircleFilled(centre, box * 0.22f, mark, 16);
    }
    // The label on the text baseline every frame on the line shares.
    ImGui::GetWindowDrawList()->AddText(
        nullptr, 0.0f, {box_rect.Max.x + style.ItemInnerSpacing.x, pos.y + style.FramePadding.y},
        ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size(), wrap_width);
    return pressed;
}

}  // namespace vantrell::ui
