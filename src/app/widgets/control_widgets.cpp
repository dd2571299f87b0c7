/*
 * Builds cards, filled buttons and choice buttons on top of the literal widgets, and measures rows
 * that wrap. begin_card and end_card work as a pair around the content: the first redirects
 * drawing and narrows the work area, the second restores both from the CardFrame and paints the
 * frame. The buttons push their colours, draw, pop them and then describe the item just submitted.
 */
#include "app/widgets/control_widgets.hpp"

#include <string>

#include <imgui_internal.h>

#include "app/widgets/describe.hpp"
#include "app/widgets/literal_widgets.hpp"
#include "app/widgets/widgets.hpp"

namespace vantrell::ui {
namespace {

constexpr float card_left = 14.0f;
constexpr float card_right = 14.0f;
constexpr float card_top = 12.0f;
constexpr float card_bottom = 12.0f;
constexpr float card_rounding = 12.0f;
constexpr float card_outline = 1.0f;

}  // namespace

// Each call needs its end_card in the same window. A draw list cannot be split again while it is
// split, so cards do not nest within one window.
CardFrame begin_card(UiScale scale) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    CardFrame frame;
    frame.scale = scale;
    frame.start = ImGui::GetCursorScreenPos();
    frame.width = ImGui::GetContentRegionAvail().x;
    frame.saved_work_max_x = window->WorkRect.Max.x;
    frame.saved_content_max_x = window->ContentRegionRect.Max.x;

    // The content goes on top; the frame is painted underneath once its height is known.
    window->DrawList->ChannelsSplit(2);
    window->DrawList->ChannelsSetCurrent(1);

    // Narrowing the window's work area makes available widths, right edges and text wrapping
    // inside the card follow the card's right margin.
    const float right = frame.start.x + frame.width - scale(card_right);
    // With a start of 20, a width of 400 and margins of 14, the right edge becomes 406 and the
    // content starts at 34, which leaves 372 for it.
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
    ImGui::SetCursorScreenPos({frame.start.x + scale(card_left), frame.start.y + scale(card_top)});
    ImGui::BeginGroup();
    return frame;
}

void end_card(const CardFrame& frame, Rgb fill, Rgb outline) {
    ImGui::EndGroup();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = frame.saved_work_max_x;
    window->ContentRegionRect.Max.x = frame.saved_content_max_x;

    const UiScale scale = frame.scale;
    const ImVec2 min = frame.start;
    // The group just ended is the last item, so its lower edge is the content's; this must be read
    // before another item is submitted.
    const ImVec2 max{frame.start.x + frame.width, ImGui::GetItemRectMax().y + scale(card_bottom)};
    ImDrawList* draw = window->DrawList;
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(min, max, colour(fill), scale(card_rounding));
    // A stroke is centred on its path: inset by half its width to keep it inside the card.
    const float stroke = scale(card_outline);
    const float half = stroke * 0.5f;
    draw->AddRect({min.x + half, min.y + half}, {max.x - half, max.y - half}, colour(outline),
                  scale(card_rounding), 0, stroke);
    draw->ChannelsMerge();

    // The whole card is submitted as one item from its corner, so the layout continues below the
    // bottom margin and not right under the content.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy({frame.width, max.y - min.y});
}

namespace {

// All three button states get the same fill, so hovering or pressing does not change it. The four
// colours pushed must match the count popped.
bool filled(std::string_view label, Rgb fill, Rgb text_colour, ImVec2 size,
            std::string_view identity = {}) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(text_colour));
    ImGui::PushStyleColor(ImGuiCol_Button, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool clicked = literal_button(label, size, identity);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    return clicked;
}

}  // namespace

bool filled_button(std::string_view label, Rgb fill, Rgb text_colour, ImVec2 size,
                   std::string_view identity) {
    const bool clicked = filled(label, fill, text_colour, size, identity);
    describe_last_item(
        {.role = access::Role::Button, .name = label, .colour = colour(text_colour)});
    return clicked;
}

// Returns the click only: the caller changes the selection, and a click on the selected choice is
// reported too.
bool choice_button(std::string_view label, bool selected, const Palette& palette) {
    bool clicked = false;
    if (selected) {
        clicked = filled(label, palette.accent, palette.text_on_accent, {0, 0});
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(palette.text_primary));
        clicked = literal_button(label);
        ImGui::PopStyleColor();
        outline_when_engaged();
    }
    describe_last_item({.role = access::Role::RadioButton,
                        .name = label,
                        .states = selected ? access::checked : 0u,
                        .colour = selected ? colour(palette.text_on_accent) : ImU32{0}});
    return clicked;
}

// Doing nothing is the wrap, since ImGui starts each item on a new line. With the last item ending
// at 300, a spacing of 8 and a limit of 406, a width of 90 stays (398) and one of 100 wraps (408).
void continue_wrapping_row(float width) {
    const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    if (x + width <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine();
}

float toggle_width(std::string_view label, UiScale scale) {
    const float box = toggle_box_size(scale);
    const float text = text_width(label);
    // Matches the width literal_toggle gives a label on one line: without text the inner spacing
    // is left out as well.
    return text > 0.0f ? box + ImGui::GetStyle().ItemInnerSpacing.x + text : box;
}

}  // namespace vantrell::ui
