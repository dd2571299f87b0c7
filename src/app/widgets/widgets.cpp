/*
 * Wraps Dear ImGui's items so that each is drawn and then described to the accessibility tree in
 * one call. The description, the outline and the tooltips all refer to the toolkit's last item, so
 * they have to follow their widget before another item is added. Text is passed as a begin and an
 * end, so views need no terminating null. Clickable widgets return whether they were clicked, and
 * only the check box changes the caller's value itself.
 */
#include "app/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "app/ui_probe.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/literal_widgets.hpp"

namespace vantrell::ui {

// Dear ImGui has one border colour for every state; the theme's accent outline of hovered,
// pressed and open widgets is drawn over it.
void outline_when_engaged() {
    // Reads the last item's flags and rectangle, so it belongs directly after the widget it
    // outlines.
    const ImGuiContext& context = *GImGui;
    if ((context.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0) return;
    if (!ImGui::IsItemHovered() && !ImGui::IsItemActive()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The outline is as thick as the frame border it covers; where the style has no border, there
    // is none.
    if (style.FrameBorderSize <= 0.0f) return;
    ImGui::GetWindowDrawList()->AddRect(
        context.LastItemData.Rect.Min, context.LastItemData.Rect.Max,
        ImGui::GetColorU32(ImGuiCol_SliderGrab), style.FrameRounding, 0, style.FrameBorderSize);
}

ImU32 colour(Rgb rgb) {
    return rgb.packed();
}

ImVec4 colour_vec(Rgb rgb) {
    return ImGui::ColorConvertU32ToFloat4(rgb.packed());
}

bool button(std::string_view label, ImVec2 size) {
    const bool clicked = literal_button(label, size);
    // Only draws and adds no item, so the description that follows still refers to the button.
    outline_when_engaged();
    describe_last_item({access::Role::Button, label});
    return clicked;
}

namespace {
// Shared by the button and its width function, so that a button placed from a right edge fits the
// space reserved for it.
constexpr float frameless_padding = 4.0f;
}

float frameless_button_width(std::string_view label, UiScale scale) {
    // At a scale of 1, a label 10 pixels wide gives 10 + 2 * 4 = 18.
    return text_width(label) + 2.0f * scale(frameless_padding);
}

bool frameless_button(std::string_view label, std::string_view spoken, Rgb text_colour,
                      UiScale scale) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(text_colour));
    // The frame is transparent at rest, hovered and pressed alike, so only the label is seen.
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // Only the horizontal padding is replaced; keeping the vertical one leaves the button as tall
    // as the framed widgets in its row.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {scale(frameless_padding), ImGui::GetStyle().FramePadding.y});
    const bool clicked = literal_button(label);
    // The counts match the two variables and four colours pushed above; adding a push means
    // raising the count, or the style leaks into later widgets.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
    // Read by what it does; the symbol it shows is drawn for looks alone.
    describe_last_item({access::Role::Button, spoken});
    probe_text(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), colour(text_colour));
    return clicked;
}

float toggle_box_size(UiScale scale) {
    return scale(18.0f);
}

bool checkbox(std::string_view label, bool& value, UiScale scale) {
    const bool clicked =
        literal_toggle(ToggleKind::Check, label, value, toggle_box_size(scale), scale);
    // The mark was drawn from the value before the click, so the new state is seen from the next
    // frame on, while the description below already reports it.
    if (clicked) {
        value = !value;
        ImGui::MarkItemEdited(GImGui->LastItemData.ID);
    }
    describe_last_item(
        {.role = access::Role::CheckBox, .name = label, .states = value ? access::checked : 0u});
    return clicked;
}

// Never changes the selection: the caller acts on the returned click and passes the new `selected`
// next time, so the state described here is the one from before the click.
bool radio(std::string_view label, bool selected, UiScale scale, std::string_view identity) {
    const bool clicked =
        literal_toggle(ToggleKind::Radio, label, selected, toggle_box_size(scale), scale, identity);
    describe_last_item({.role = access::Role::RadioButton,
                        .name = label,
                        .states = selected ? access::checked : 0u});
    return clicked;
}

bool link(std::string_view text, Rgb hyperlink) {
    // Taken before the button, which moves the cursor on; the text is drawn at this position
    // afterwards.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size = text_size(text);
    // The whole text is the identity, so different links in one scope stay apart, but two with
    // equal text need an ID scope of their own. The text must not be empty, since InvisibleButton
    // asserts on a zero width.
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::InvisibleButton("link", size);
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    // Goes through GetColorU32 to pick up the style's alpha: at an alpha of 0.6 an opaque 255
    // becomes 153. The description gets the colour without that fading.
    const ImU32 ink = ImGui::GetColorU32(colour_vec(hyperlink));
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // Drawn straight into the draw list, which adds no item, so the button stays the last item for
    // the description.
    draw_list->AddText(pos, ink, text.data(), text.data() + text.size());
    describe_last_item({.role = access::Role::Link, .name = text, .colour = colour(hyperlink)});
    if (hovered) {
        const float underline = std::floor(pos.y + size.y) - 0.5f;
        draw_list->AddLine({pos.x, underline}, {pos.x + size.x, underline}, ink, 1.0f);
        probe_shape("underline", {}, {pos.x, underline - 0.5f}, {pos.x + size.x, underline + 0.5f},
                    ink);
        // Dear ImGui resets the cursor every frame, so it is asked for anew while the pointer
        // stays.
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return clicked;
}

void text(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // This colour includes the style's alpha, whereas text_coloured reports the colour it was
    // given.
    describe_last_item(
        {.role = access::Role::Text, .name = text, .colour = ImGui::GetColorU32(ImGuiCol_Text)});
}

void text_coloured(std::string_view text, Rgb rgb) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(rgb));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    describe_last_item({.role = access::Role::Text, .name = text, .colour = colour(rgb)});
}

void text_wrapped(std::string_view text) {
    // A position of 0 wraps at the right edge of the window's content; a negative one would turn
    // wrapping off.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    describe_last_item(
        {.role = access::Role::Text, .name = text, .colour = ImGui::GetColorU32(ImGuiCol_Text)});
}

void tooltip(std::string_view tip) {
    // Comes before the hover test, so the tip is described even when the pointer is elsewhere.
    describe_tooltip(tip);
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
    probe_tooltip(tip);
}

void tooltip_wrapped(std::string_view tip) {
    describe_tooltip(tip);
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    // The wrap position belongs to the window being filled, so it is pushed and popped inside the
    // tooltip. With a font 13 pixels high, it is 455 pixels.
    ImGui::BeginTooltip();
    // Dear ImGui's own wrapped tooltips use 35 font heights as their width.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    probe_tooltip(tip);
}

ImVec2 text_size(std::string_view text, ImFont* font) {
    ImFont* used = font != nullptr ? font : ImGui::GetFont();
    // Measured at the font's own size with no wrapping. The width can be fractional, unlike that
    // of ImGui::CalcTextSize, which rounds it up to a whole pixel.
    return used->CalcTextSizeA(used->FontSize, FLT_MAX, 0.0f, text.data(),
                               text.data() + text.size());
}

float text_width(std::string_view text, ImFont* font) {
    return text_size(text, font).x;
}

}  // namespace vantrell::ui
