#include "app/control_widgets.hpp"

#include <string>

#include <imgui_internal.h>

#include "app/ui_probe.hpp"
#include "app/widgets.hpp"

namespace vantrell::ui {
namespace {

constexpr float card_left = 14.0f;
constexpr float card_right = 14.0f;
constexpr float card_top = 12.0f;
constexpr float card_bottom = 12.0f;
constexpr float card_rounding = 12.0f;

// ui::checkbox and ui::radio draw an 18 px box whatever the frame height is.
constexpr float toggle_box = 18.0f;

}  // namespace

CardFrame begin_card() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    CardFrame frame;
    frame.start = ImGui::GetCursorScreenPos();
    frame.width = ImGui::GetContentRegionAvail().x;
    frame.saved_work_max_x = window->WorkRect.Max.x;
    frame.saved_content_max_x = window->ContentRegionRect.Max.x;

    // The content goes on top; the frame is painted underneath once its height is known.
    window->DrawList->ChannelsSplit(2);
    window->DrawList->ChannelsSetCurrent(1);

    // Narrowing the window's work area makes available widths, right edges and text wrapping
    // inside the card follow the card's right margin.
    const float right = frame.start.x + frame.width - card_right;
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
    ImGui::SetCursorScreenPos({frame.start.x + card_left, frame.start.y + card_top});
    ImGui::BeginGroup();
    return frame;
}

void end_card(const CardFrame& frame, Rgb fill, Rgb outline) {
    ImGui::EndGroup();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = frame.saved_work_max_x;
    window->ContentRegionRect.Max.x = frame.saved_content_max_x;

    const ImVec2 min = frame.start;
    const ImVec2 max{frame.start.x + frame.width, ImGui::GetItemRectMax().y + card_bottom};
    ImDrawList* draw = window->DrawList;
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(min, max, colour(fill), card_rounding);
    // A 1 px stroke is centred on its path: inset by half a pixel to keep it inside the card.
    draw->AddRect({min.x + 0.5f, min.y + 0.5f}, {max.x - 0.5f, max.y - 0.5f}, colour(outline),
                  card_rounding, 0, 1.0f);
    draw->ChannelsMerge();

    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy({frame.width, max.y - min.y});
}

bool filled_button(std::string_view label, Rgb fill, Rgb text_colour, ImVec2 size, bool selected) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(text_colour));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool clicked = ImGui::Button(std::string(label).c_str(), size);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    probe_last_item("button", label, selected, colour(text_colour));
    return clicked;
}

void continue_wrapping_row(float width) {
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    if (x + width <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine();
}

float toggle_width(std::string_view label) {
    const float text = text_width(label);
    return text > 0.0f ? toggle_box + ImGui::GetStyle().ItemInnerSpacing.x + text : toggle_box;
}

}  // namespace vantrell::ui
