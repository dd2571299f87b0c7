#include "app/footer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/describe.hpp"
#include "app/widgets/widgets.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell {
namespace {

constexpr float footer_rounding = 5.0f;
constexpr const char* language_combo_id = "##language";

float centred(float row_top, float row_height, float item_height) {
    return row_top + std::max(0.0f, (row_height - item_height) * 0.5f);
}

bool language_popup_open() {
    // The popup identity Dear ImGui's BeginCombo gives the combo's list.
    const ImGuiID combo = ImGui::GetID(language_combo_id);
    return ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, combo), ImGuiPopupFlags_None);
}

}  // namespace

void draw_footer(App& app, const Palette& palette) {
    const UiText& text = *app.text;
    const ImVec2 start = ImGui::GetCursorScreenPos();

    // The check box centres its 18 px box in the row by itself.
    bool auto_update = app.settings.auto_update;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, app.scale(footer_rounding));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::colour(palette.text_secondary));
    const bool changed = ui::checkbox(text.auto_update_label, auto_update, app.scale);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ui::tooltip_wrapped(text.auto_update_hint);
    if (changed) {
        // Read at the next start; no update check starts now.
        app.settings.auto_update = auto_update;
        app.save_settings();
    }

    // The right-hand part of the row, from just after the checkbox to the right edge.
    ImGui::SetCursorScreenPos(
        {ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x, start.y});
    draw_language_menu(app, palette);
}

void draw_language_menu(App& app, const Palette& palette) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_top = ImGui::GetCursorScreenPos().y;
    const float row_height = ImGui::GetFrameHeight();
    // Dear ImGui lays out left to right only: place each item from the measured widths.
    float right = ImGui::GetContentRegionMaxAbs().x;

    const std::string version = "v" + app.version_text;
    // Whole pixels, as Dear ImGui sizes the text's item, so nothing passes the right edge.
    right -= std::ceil(ui::text_width(version));
    const float version_left = right;

    // The default width is a minimum: the face grows to show the whole name of the language.
    const std::string_view current = display_name(app.language);
    const float width = std::max(
        app.scale(combo_width), ui::text_width(current) + 2.0f * style.FramePadding.x + row_height);
    right -= style.ItemSpacing.x + width;
    ImGui::SetCursorScreenPos({right, row_top});
    ImGui::SetNextItemWidth(width);

    // The face takes the light fill of buttons like its arrow, and the open state's fill while
    // its list is shown.
    const bool was_open = language_popup_open();
    // The menu is named by its tooltip, as it has no caption; its open list is its children.
    ui::open_group({.role = access::Role::ComboBox,
                    .name = app.text->language_label,
                    .value = current,
                    .states = was_open ? access::expanded : 0u},
                   {right, row_top}, {right + width, row_top + row_height},
                   ImGui::GetID(language_combo_id));
    ImGui::PushStyleColor(ImGuiCol_FrameBg,
                          style.Colors[was_open ? ImGuiCol_Header : ImGuiCol_Button]);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, style.Colors[ImGuiCol_ButtonHovered]);
    std::optional<Language> chosen;
    if (ImGui::BeginCombo(language_combo_id, std::string(current).c_str())) {
        for (Language language : all_languages) {
            const std::string_view name = display_name(language);
            const bool selected = language == app.language;
            // The language in force is the chosen entry: the theme's selection colours.
            const ThemeAccents accents = accents_of(palette);
            if (selected) {
                ImGui::PushStyleColor(ImGuiCol_Text, ui::colour(accents.selection_text));
                for (const ImGuiCol slot :
                     {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
                    ImGui::PushStyleColor(slot, ui::colour(accents.selection_fill));
            }
            if (ImGui::Selectable(std::string(name).c_str(), selected) && !selected)
                chosen = language;
            if (selected) ImGui::PopStyleColor(4);
            ui::describe_last_item(
                {.role = access::Role::MenuItem,
                 .name = name,
                 .states = selected ? access::selected : 0u,
                 .position = static_cast<std::uint32_t>(language) + 1,
                 .set_size = all_languages.size(),
                 .colour = selected ? ui::colour(accents_of(palette).selection_text) : 0});
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleColor(2);
    ui::close_group();

    // Ending the list's window gave the combo back its place as the last item.
    if (was_open || ImGui::IsItemHovered()) {
        const ImRect& frame = GImGui->LastItemData.Rect;
        ImGui::GetWindowDrawList()->AddRect(frame.Min, frame.Max,
                                            ImGui::GetColorU32(ImGuiCol_SliderGrab),
                                            style.FrameRounding, 0, style.FrameBorderSize);
    }

    // Every text from here on, and the whole next frame, is in the new language.
    if (chosen) app.change_language(*chosen);
    ui::tooltip(app.text->language_label);

    // Placed first, drawn after the menu: it is read after it, as it stands.
    ImGui::SetCursorScreenPos(
        {version_left, centred(row_top, row_height, ImGui::GetTextLineHeight())});
    ui::text_coloured(version, palette.text_secondary);
}

}  // namespace vantrell
